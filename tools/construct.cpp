// sbtool construct: a program for every bijective S-box named, by construction, as a record of
// a search output.
#include <iomanip>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "construct/construct.h"
#include "tools/args.h"
#include "tools/find_plan.h"
#include "tools/program_record.h"
#include "tools/sbox_text.h"
#include "tools/tool.h"

namespace {

const char* const help_text =
    "usage: sbtool construct [--variants LIST] [--time SECONDS] SBOX... | @FILE\n"
    "\n"
    "Builds a program of the register machine for every bijective S-box named, whatever its\n"
    "structure, and prints it on standard output as a record of a search output (numbered from\n"
    "1 in the order named; \"n\" is the S-box's place from 0, the \" in \" and \" p \" lines are\n"
    "empty), which sbtool check, best, report and emit read. Every program is run on all 16\n"
    "inputs before it is printed. Standard error gets one line per S-box: its length, its\n"
    "length before shrinking, how it was made and which variant it computes.\n"
    "\n"
    "While four registers hold a bijection of the inputs, the fifth serves as scratch for\n"
    "reversible steps (a word XORed with another, complemented, or XORed with an and/or chain\n"
    "of others). A bidirectional search over these steps, from the identity and from every\n"
    "allowed variant of the S-box, finds the cheapest chain of steps; when it does not meet\n"
    "within its time and memory, a transformation-based synthesis (inputs mapped to themselves\n"
    "one at a time by multi-controlled steps) always does. Either program is then shrunk:\n"
    "windows of instructions replaced by shorter ones found by exhaustive search.\n"
    "\n"
    "  --variants LIST   what may be computed instead of the S-box: none, or some of inverse\n"
    "                    and perms (its input bits in any of the 24 orders) separated by\n"
    "                    commas; default inverse,perms. in-xor and out-xor are accepted and not\n"
    "                    used: the programs compute a variant without constants. Output bits\n"
    "                    may always come in any order (the record's locks say which register\n"
    "                    holds which bit). sbtool emit --sbox SBOX [--inverse] wires the record\n"
    "                    to compute SBOX itself.\n"
    "  --time SECONDS    the bidirectional search's time per S-box, default 45; the shrinker\n"
    "                    takes at most 10 more\n"
    "\n"
    "It uses one core and, at most, about 2 GiB.\n";

const std::vector<option_spec> options = {{"variants", "LIST"}, {"time", "SECONDS"}};

// Accepts only text that stod consumes whole: "45s" stops after 2 of its 3 characters, and a parse
// exception sets used to 0, so both lead to the usage error. The negated range test also rejects
// NaN, since every comparison with NaN is false.
double seconds_option(const command_line& line) {
    const std::string text = line.value_or("time", "45");
    size_t used = 0;
    double value = -1;
    try {
        value = std::stod(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size() || !(value >= 0 && value <= 86400))
        usage_error("--time takes seconds from 0 to 86400, not \"" + printable(text) + "\"");
    return value;
}

std::string variant_text(const constructed_program& c) {
    return (c.inverse ? "its inverse " : "the S-box ") + hex_text(c.computes);
}

// Any method besides the two named ones is reported as a plain transformation.
const char* method_text(construct_method m) {
    switch (m) {
    case construct_method::meet_in_the_middle: return "meet in the middle";
    case construct_method::waypoints: return "transformation shortened between waypoints";
    default: return "transformation";
    }
}

}  // namespace

// Each operand S-box is constructed, converted to the search's instruction form, checked against
// the variant it claims, and then printed as a record numbered k + 1 whose n field is k. A note
// per S-box goes to err. After parsing, the default variants are inverse,perms and the default
// time is 45 seconds. When --help is given, only the help text is printed, and the command returns
// 0 without reading any operand.
int construct_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const command_line line = parse_command_line(args, options);
    if (line.help) {
        out << help_text;
        return 0;
    }
    const variant_options variants = read_variants(line.value_or("variants", "inverse,perms"));
    construct_budget budget;
    budget.seconds = seconds_option(line);
    // At least one operand is required, with no upper bound.
    require_operands(line, 1, static_cast<size_t>(-1), {"SBOX"});
    const std::vector<sourced_sbox> sboxes = expand_sbox_args(line.operands, true);
    for (size_t k = 0; k < sboxes.size(); ++k) {
        const sourced_sbox& s = sboxes[k];
        // Only the inverse flag of the parsed variants is passed to the construction, together
        // with the time budget.
        const constructed_program c = constructive_program(s.values, {variants.inverse}, budget);
        const std::vector<ot> program = search_program(c.program);
        const long number = static_cast<long>(k) + 1;
        // The record prints the S-box its program computes on the search's machine; it must be
        // the variant the construction promised.
        record check;
        // The check runs on the converted program with the construction's locks, the same pair the
        // record prints.
        check.program = program;
        check.locks = c.locks;
        if (sbox_computed(check) != c.computes)
            data_error(s.where + ": the constructed program does not compute " + hex_text(c.computes));
        out << program_record(number, static_cast<long>(k), program, c.locks, "", "");
        // Flushing after each record puts it on the output before the next construction starts.
        // That construction may take up to its time budget plus the shrinking.
        out.flush();
        // The note is formatted in its own stream, so std::fixed and the precision of 1 do not
        // stay set on err; 2.34 seconds prints as 2.3. An unnamed S-box is shown by its hex text.
        std::ostringstream note;
        note << "sbtool construct: " << (s.name.empty() ? hex_text(s.values) : s.name) << ": record " << number << ", "
             << program.size() << " instructions (" << c.unshrunk_length << " before shrinking), "
             << method_text(c.method)
             << ", computes " << variant_text(c) << ", " << std::fixed << std::setprecision(1) << c.seconds << " s\n";
        err << note.str();
    }
    return 0;
}
