// sbtool shrink: the programs of search-output records, or of a file of instructions, made
// shorter without changing what they compute.
#include <iomanip>
#include <ostream>
#include <sstream>

#include "construct/construct.h"
#include "formats/args.h"
#include "formats/input_file.h"
#include "formats/program_record.h"
#include "formats/record.h"
#include "formats/sbox_text.h"
#include "cli/commands.h"

namespace {

const char* const help_text =
    "usage: sbtool shrink [--time SECONDS] [FILE]\n"
    "       sbtool shrink --sbox SBOX [--time SECONDS] PROGRAM\n"
    "\n"
    "Shortens the program of every record of the search output FILE (default prgs1b.txt, - for\n"
    "standard input; sbtool construct's output too) and prints each record again with its\n"
    "shrunk program, as a search output that sbtool check and emit read: the same number,\n"
    "S-box and rows; the \" t \" totals are left out, as the lengths change. Standard error gets\n"
    "one line per record with its length before and after.\n"
    "\n"
    "With --sbox, PROGRAM is a file of instructions alone, one a line (\"xor 0,1\", \"not 1\",\n"
    "\"mov 4,1\"), that computes SBOX: at its end, some register holds output bit i of SBOX for\n"
    "each i. It is printed as record 1.\n"
    "\n"
    "The shrinker drops instructions whose results are not needed, folds register copies away,\n"
    "and replaces windows of up to 8 instructions by sequences of up to 4 found by exhaustive\n"
    "search that leave the registers read afterwards (and the output words at the end) as they\n"
    "were, until nothing shrinks. Every program is run on all 16 inputs before it is printed.\n"
    "\n"
    "  --time SECONDS   time for each program, default 10\n"
    "\n"
    "A program that is not one of the five-register machine (a constant load, a register above\n"
    "4, reading register 4 before a mov into it) is bad data (status 1).\n";

const std::vector<option_spec> options = {{"time", "SECONDS"}, {"sbox", "SBOX"}};

// Shrinks program (locks: the registers of the output bits) and returns its record.
std::string shrunk_record(long number, long row, const machine::program& before, const std::array<int, 4>& original_locks,
                          const std::string& inverse_line, const std::string& perm_line, const std::string& where,
                          double seconds, std::ostream& err) {
    std::array<int, 4> locks = original_locks;
    machine::program program = before;
    shrink_options o;
    o.seconds = seconds;
    try {
        shrink_program(program, locks, o);
    } catch (const tool_error& e) {
        data_error(where + ": " + e.what());
    }
    if (computed_sbox(program, locks) != computed_sbox(before, original_locks))
        data_error(where + ": the shrunk program computes another S-box");
    std::ostringstream note;
    note << "sbtool shrink: " << where << ": " << before.size() << " -> " << program.size() << " instructions\n";
    err << note.str();
    return program_record(number, row, search_program(program), locks, inverse_line, perm_line);
}

}  // namespace

int shrink_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const command_line line = parse_command_line(args, options);
    if (line.help) {
        out << help_text;
        return 0;
    }
    const double seconds = seconds_option(line, "10");
    if (line.has("sbox")) {
        require_operands(line, 1, 1, {"PROGRAM"});
        const std::string path = line.operands[0];
        const sbox_values sbox = parse_sbox_text(line.value_or("sbox", ""), "--sbox", true);
        std::vector<ot> program;
        std::istringstream text(read_input(path, program_file));
        std::string instruction;
        for (size_t number = 1; std::getline(text, instruction); ++number) {
            if (instruction.find_first_not_of(" \t\r") == std::string::npos) continue;
            ot x{};
            if (!parse_instruction(instruction, x))
                data_error(printable(path) + ":" + std::to_string(number) + ": not an instruction: \"" +
                           printable(instruction) + "\"");
            program.push_back(x);
        }
        const machine::program before = five_register_program(program, printable(path));
        // The output bits' registers: the first register holding each coordinate word.
        const machine::registers regs = machine::run(before);
        std::array<int, 4> locks{-1, -1, -1, -1};
        for (int i = 0; i < 4; ++i) {
            uint16_t word = 0;
            for (int x = 0; x < 16; ++x) word = uint16_t(word | (sbox[x] >> i & 1) << x);
            for (int r = 0; r < machine::register_count && locks[i] < 0; ++r)
                if (regs[r] == word) locks[i] = r;
            if (locks[i] < 0)
                data_error(printable(path) + ": no register holds output bit " + std::to_string(i) + " of " +
                           hex_text(sbox) + " at the end of the program");
        }
        out << shrunk_record(1, 0, before, locks, "", "", printable(path), seconds, err);
        return 0;
    }
    const std::vector<located_record> records = read_records(output_operands(line), "shrink", true, err);
    for (const located_record& located : records) {
        const record& r = located.fields;
        const std::string where = printable(located.file) + " record " + std::to_string(r.number);
        std::string inverse_line, perm_line;
        for (const inverse_entry& e : r.inverses) inverse_line += " in " + std::to_string(e.row);
        for (int p : r.perms) perm_line += " p " + std::to_string(p);
        out << shrunk_record(r.number, r.row, five_register_program(r.program, where), r.locks, inverse_line,
                             perm_line, where, seconds, err);
        out.flush();
    }
    return 0;
}
