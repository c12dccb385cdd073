// sbtool construct: a program for every bijective S-box named, by construction, as a record of
// a search output.
#include <ostream>

#include "analysis/construct_tools.h"
#include "cli/commands.h"

namespace {

const char* const help_head =
    "usage: sbtool construct [--variants LIST] [--time DURATION] SBOX... | @FILE\n"
    "\n"
    "Builds a program of the register machine for every bijective S-box named, whatever its\n"
    "structure, and prints it on standard output as a record of a search output (numbered from\n"
    "1 in the order named; \"n\" is the S-box's place from 0, the \" in \" and \" p \" lines are\n"
    "empty), which sbtool check, best, report and emit read. The program computes the S-box\n"
    "itself, or its inverse where allowed, with the output bits in the registers the record's\n"
    "locks name; it is run on all 16 inputs before it is printed. Standard error gets one line\n"
    "per S-box: the length, the length before shrinking, how it was made, what it computes and\n"
    "the time.\n"
    "\n"
    "While four registers hold a bijection of the inputs, the fifth serves as scratch for\n"
    "reversible steps (a word XORed with another, complemented, or XORed with an and/or chain\n"
    "of others). A bidirectional search over these steps, from the identity and from the S-box\n"
    "(and its inverse), meets them level by level in cost; the side from the identity is built\n"
    "once and serves every S-box named. Transformation-based syntheses (inputs mapped to\n"
    "themselves one at a time by multi-controlled steps) always reach the S-box, and their\n"
    "paths are shortened by the cheapest chain of jumps through that side between states along\n"
    "them. The shortest path is written out and shrunk: windows of instructions replaced by\n"
    "shorter ones found by exhaustive search.\n"
    "\n";

const char* const help_tail =
    "\n"
    "It uses one core and about 300 MB; the side from the identity takes about 11 s once.\n";

}  // namespace

// Parses the arguments against the same option table that read_options and options_help use below,
// so parsing, settings and the help text agree on the options; with --help it prints only
// help_head, the options listing and help_tail, and returns 0 before any S-box is read.
int construct_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const command_line line = parse_command_line(args, option_specs(construct_option_table()));
    if (line.help) {
        out << help_head << options_help(construct_option_table()) << help_tail;
        return 0;
    }
    construct_settings settings;
    read_options(line, construct_option_table(), settings);
    // Casting -1 to size_t gives the largest size_t, so any count of operands from one upward is
    // accepted; with none, require_operands rejects the command before anything is built.
    require_operands(line, 1, static_cast<size_t>(-1), {"SBOX"});
    // The callback gets each made record: its text goes to out and is flushed at once, so a reader
    // of out sees every record as soon as the callback receives it, and its note (the one-line
    // summary the help describes) goes to err.
    construct_records(expand_sbox_args(line.operands, true), settings, [&](const made_record& r) {
        out << r.text;
        out.flush();
        err << r.note;
    });
    // Failures are not reported through this value: anything thrown passes up to run_sbtool, which
    // writes one line on err and returns its status.
    return 0;
}
