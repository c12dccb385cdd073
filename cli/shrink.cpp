// sbtool shrink: the programs of search-output records, or of a file of instructions, made
// shorter without changing what they compute.
#include <ostream>

#include "analysis/construct_tools.h"
#include "cli/commands.h"

namespace {

// The --help text is help_head, then the option lines that options_help builds from
// shrink_option_table, then help_tail. The option descriptions therefore live in that table, not
// in these strings.
const char* const help_head =
    "usage: sbtool shrink [--time DURATION] [FILE]\n"
    "       sbtool shrink --sbox SBOX [--time DURATION] PROGRAM\n"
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
    "\n";

const char* const help_tail =
    "\n"
    "A program that is not one of the five-register machine (a constant load, a register above\n"
    "4, reading register 4 before a mov into it) is bad data (status 1).\n";

}  // namespace

int shrink_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Parsing uses specs built from the same table that read_options fills the settings from, so
    // accepted options and stored settings stay in step.
    const command_line line = parse_command_line(args, option_specs(shrink_option_table()));
    if (line.help) {
        out << help_head << options_help(shrink_option_table()) << help_tail;
        return 0;
    }
    shrink_settings settings;
    read_options(line, shrink_option_table(), settings);
    // Each record's note goes to standard error and its text to out. Out is flushed after every
    // record, so shrunk records appear one by one as they are done rather than all at the end.
    const auto print = [&](const made_record& r) {
        err << r.note;
        out << r.text;
        out.flush();
    };
    // With --sbox exactly one operand, the PROGRAM file, is required; its shrunk program is
    // printed once and the command ends.
    if (line.has("sbox")) {
        require_operands(line, 1, 1, {"PROGRAM"});
        print(shrink_program_file(line.operands[0], settings));
        return 0;
    }
    // Otherwise the records come from the output operands, and each result is handed to print as
    // it is produced.
    shrink_records(read_records(output_operands(line), "shrink", true, err), settings, print);
    return 0;
}
