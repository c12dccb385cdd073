/*
 * Builds and shrinks straight-line S-box programs and turns each into a printed record plus a note
 * line for standard error. construct_records asks constructive_program for one program per S-box,
 * checks on the search's machine that it computes the promised variant, and passes the record to
 * the callback. shrink_program_file parses a bare instruction file and finds its output registers
 * by running it. Both it and shrink_records go through shrunk_record, which shrinks a copy and
 * refuses any result whose computed S-box has changed. The two option tables map option names onto
 * setters of the settings structs.
 */
#include "analysis/construct_tools.h"

#include <iomanip>
#include <sstream>

#include "construct/construct.h"
#include "formats/input_file.h"
#include "formats/names.h"
#include "formats/program_record.h"
#include "formats/tool.h"

namespace {

// Each row gives an option's name, the placeholder for its value, its help text and a setter that
// parses the text into construct_settings through read_variants or duration_value.
const std::vector<option_row<construct_settings>> construct_table = {
    {"variants", "LIST",
     "what may be computed instead of the S-box: none, or some of inverse,\n"
     "perms, in-xor and out-xor separated by commas; default\n"
     "inverse,perms. Only inverse changes anything: reading the input bits\n"
     "in another order is free (a renaming of registers, so the program\n"
     "computes the S-box itself), and no constants are used. sbtool emit\n"
     "--sbox SBOX [--inverse] turns the record into C for SBOX.",
     [](construct_settings& o, const std::string& t) { o.variants = read_variants(t); }},
    {"time", "DURATION",
     "a guard on each S-box's side of the search: 45s, 2m or plain seconds,\n"
     "default 45; the shrinker takes at most 10 s more. The searches stop at\n"
     "their state limits long before on any usual machine, and the same\n"
     "S-box gives the same program on every run.",
     [](construct_settings& o, const std::string& t) { o.seconds = duration_value("time", t); }},
};

// Options of the shrink command. --sbox is kept as raw text here and is parsed only when
// shrink_program_file runs.
const std::vector<option_row<shrink_settings>> shrink_table = {
    {"time", "DURATION", "time for each program: 10s, 1m or plain seconds, default 10",
     [](shrink_settings& o, const std::string& t) { o.seconds = duration_value("time", t); }},
    {"sbox", "SBOX", "the S-box that the file of instructions PROGRAM computes",
     [](shrink_settings& o, const std::string& t) { o.sbox = t; }},
};

std::string variant_text(const constructed_program& c) {
    // c.inverse picks the wording, and c.computes is the table shown in hex, so the note says
    // which of the two functions the program computes.
    return (c.inverse ? "its inverse " : "the S-box ") + hex_text(c.computes);
}

// Maps the construction's method onto the wording of the note; any method not listed falls back to
// plain "transformation".
const char* method_text(construct_method m) {
    switch (m) {
    case construct_method::meet_in_the_middle: return "meet in the middle";
    case construct_method::waypoints: return "transformation shortened between waypoints";
    default: return "transformation";
    }
}

// Shrinks program (locks: the registers of the output bits) into its record.
made_record shrunk_record(long number, long row, const machine::program& before, const std::array<int, 4>& original_locks,
                          const std::string& inverse_line, const std::string& perm_line, const std::string& where,
                          double seconds) {
    // Copies are shrunk so that before and original_locks stay intact for the comparison below.
    std::array<int, 4> locks = original_locks;
    machine::program program = before;
    shrink_options o;
    o.seconds = seconds;
    // A tool_error from the shrinker becomes a data_error prefixed with where, so the message
    // names the file or record it came from.
    try {
        shrink_program(program, locks, o);
    } catch (const tool_error& e) {
        data_error(where + ": " + e.what());
    }
    // Locks are passed by reference to the shrinker, so the output registers can move. Comparing
    // the shrunk program under its new locks with the original under the old locks rejects any
    // change of function.
    if (computed_sbox(program, locks) != computed_sbox(before, original_locks))
        data_error(where + ": the shrunk program computes another S-box");
    std::ostringstream note;
    note << "sbtool shrink: " << where << ": " << before.size() << " -> " << program.size() << " instructions\n";
    // The note counts instructions before and after, for example "30 -> 24"; the program is
    // converted back to search instructions for the record.
    return {program_record(number, row, search_program(program), locks, inverse_line, perm_line), note.str()};
}

}  // namespace

// Both variant flags start on, which matches the default of the variants option.
construct_settings::construct_settings() {
    variants.inverse = true;
    variants.perms = true;
}

const std::vector<option_row<construct_settings>>& construct_option_table() {
    return construct_table;
}

const std::vector<option_row<shrink_settings>>& shrink_option_table() {
    return shrink_table;
}

void construct_records(const std::vector<sourced_sbox>& sboxes, const construct_settings& settings,
                       const std::function<void(const made_record&)>& on_record) {
    // A single budget holding the time guard is given to the construction of every S-box.
    construct_budget budget;
    budget.seconds = settings.seconds;
    for (size_t k = 0; k < sboxes.size(); ++k) {
        const sourced_sbox& s = sboxes[k];
        // Of the variant flags, only inverse reaches the construction; perms is not passed.
        const constructed_program c = constructive_program(s.values, {settings.variants.inverse}, budget);
        const std::vector<ot> program = search_program(c.program);
        // Records are numbered from 1, while the row given to program_record is the zero-based
        // index k.
        const long number = static_cast<long>(k) + 1;
        // The record prints the S-box its program computes on the search's machine; it must be
        // the variant the construction promised.
        record check;
        check.program = program;
        check.locks = c.locks;
        if (sbox_computed(check) != c.computes)
            data_error(s.where + ": the constructed program does not compute " + hex_text(c.computes));
        std::ostringstream note;
        // The S-box is named by its given name, or by its hex values when it has none; the time is
        // shown with one decimal.
        note << "sbtool construct: " << (s.name.empty() ? hex_text(s.values) : shown_name(s.name)) << ": record "
             << number << ", " << program.size() << " instructions (" << c.unshrunk_length << " before shrinking), "
             << method_text(c.method) << ", computes " << variant_text(c) << ", " << std::fixed << std::setprecision(1)
             << c.seconds << " s\n";
        // Constructed records get empty inverse and perm lines.
        on_record({program_record(number, static_cast<long>(k), program, c.locks, "", ""), note.str()});
    }
}

made_record shrink_program_file(const std::string& path, const shrink_settings& settings) {
    // The S-box is parsed first, because its coordinate words are what locate the output registers
    // below.
    const sbox_values sbox = parse_sbox_text(settings.sbox, "--sbox", true);
    std::vector<ot> program;
    std::istringstream text(read_input(path, program_file));
    std::string instruction;
    // number counts every line from 1, blank ones included, so an error names the real line of the
    // file.
    for (size_t number = 1; std::getline(text, instruction); ++number) {
        // Lines holding only blanks, tabs or carriage returns are skipped.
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
        // Bit x of word is bit i of sbox[x]. For example, if sbox[3] is 5, bit 3 is set in the
        // words for i = 0 and i = 2.
        for (int x = 0; x < 16; ++x) word = uint16_t(word | (sbox[x] >> i & 1) << x);
        // The lowest-numbered register that holds the word wins; the loop stops as soon as
        // locks[i] is set.
        for (int r = 0; r < machine::register_count && locks[i] < 0; ++r)
            if (regs[r] == word) locks[i] = r;
        if (locks[i] < 0)
            data_error(printable(path) + ": no register holds output bit " + std::to_string(i) + " of " +
                       hex_text(sbox) + " at the end of the program");
    }
    // A bare file becomes record 1 at row 0, with no inverse or perm lines.
    return shrunk_record(1, 0, before, locks, "", "", printable(path), settings.seconds);
}

void shrink_records(const std::vector<located_record>& records, const shrink_settings& settings,
                    const std::function<void(const made_record&)>& on_record) {
    for (const located_record& located : records) {
        const record& r = located.fields;
        const std::string where = printable(located.file) + " record " + std::to_string(r.number);
        std::string inverse_line, perm_line;
        // Each inverse entry becomes " in ROW" and each perm becomes " p P", so that the shrunk
        // record keeps the original's lines.
        for (const inverse_entry& e : r.inverses) inverse_line += " in " + std::to_string(e.row);
        for (int p : r.perms) perm_line += " p " + std::to_string(p);
        on_record(shrunk_record(r.number, r.row, five_register_program(r.program, where), r.locks, inverse_line,
                                perm_line, where, settings.seconds));
    }
}
