// sbtool construct: a program for every bijective S-box named, by construction, as a record of
// a search output.
#include <iomanip>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "construct/construct.h"
#include "formats/args.h"
#include "formats/names.h"
#include "find/find_plan.h"
#include "formats/program_record.h"
#include "formats/sbox_text.h"
#include "cli/commands.h"

namespace {

const char* const help_text =
    "usage: sbtool construct [--variants LIST] [--time SECONDS] SBOX... | @FILE\n"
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
    "\n"
    "  --variants LIST   what may be computed instead of the S-box: none, or some of inverse,\n"
    "                    perms, in-xor and out-xor separated by commas; default\n"
    "                    inverse,perms. Only inverse changes anything: reading the input bits\n"
    "                    in another order is free (a renaming of registers, so the program\n"
    "                    computes the S-box itself), and no constants are used. sbtool emit\n"
    "                    --sbox SBOX [--inverse] turns the record into C for SBOX.\n"
    "  --time SECONDS    a guard on each S-box's side of the search, default 45; the shrinker\n"
    "                    takes at most 10 more. The searches stop at their state limits long\n"
    "                    before on any usual machine, and the same S-box gives the same\n"
    "                    program on every run.\n"
    "\n"
    "It uses one core and about 300 MB; the side from the identity takes about 11 s once.\n";

const std::vector<option_spec> options = {{"variants", "LIST"}, {"time", "SECONDS"}};

std::string variant_text(const constructed_program& c) {
    return (c.inverse ? "its inverse " : "the S-box ") + hex_text(c.computes);
}

const char* method_text(construct_method m) {
    switch (m) {
    case construct_method::meet_in_the_middle: return "meet in the middle";
    case construct_method::waypoints: return "transformation shortened between waypoints";
    default: return "transformation";
    }
}

}  // namespace

int construct_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const command_line line = parse_command_line(args, options);
    if (line.help) {
        out << help_text;
        return 0;
    }
    const variant_options variants = read_variants(line.value_or("variants", "inverse,perms"));
    construct_budget budget;
    budget.seconds = seconds_option(line, "45");
    require_operands(line, 1, static_cast<size_t>(-1), {"SBOX"});
    const std::vector<sourced_sbox> sboxes = expand_sbox_args(line.operands, true);
    for (size_t k = 0; k < sboxes.size(); ++k) {
        const sourced_sbox& s = sboxes[k];
        const constructed_program c = constructive_program(s.values, {variants.inverse}, budget);
        const std::vector<ot> program = search_program(c.program);
        const long number = static_cast<long>(k) + 1;
        // The record prints the S-box its program computes on the search's machine; it must be
        // the variant the construction promised.
        record check;
        check.program = program;
        check.locks = c.locks;
        if (sbox_computed(check) != c.computes)
            data_error(s.where + ": the constructed program does not compute " + hex_text(c.computes));
        out << program_record(number, static_cast<long>(k), program, c.locks, "", "");
        out.flush();
        std::ostringstream note;
        note << "sbtool construct: " << (s.name.empty() ? hex_text(s.values) : shown_name(s.name)) << ": record " << number << ", "
             << program.size() << " instructions (" << c.unshrunk_length << " before shrinking), "
             << method_text(c.method)
             << ", computes " << variant_text(c) << ", " << std::fixed << std::setprecision(1) << c.seconds << " s\n";
        err << note.str();
    }
    return 0;
}
