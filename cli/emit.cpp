// sbtool emit: the program of one record as code in one of the languages of analysis/emit.h.
#include <ostream>
#include <string>
#include <vector>

#include "analysis/emit.h"
#include "cli/commands.h"
#include "formats/args.h"
#include "formats/record.h"
#include "formats/tool.h"

namespace {

// The help text is a single fixed block, not built from the options table as in construct; it is
// printed whole for --help and nothing else is done.
const char* const help_text =
    "usage: sbtool emit [--lang LANG] [--harness] [--type TYPE] [--name NAME]\n"
    "                   [--sbox SBOX [--inverse]] FILE RECORD\n"
    "\n"
    "Turns the program of the record with report number RECORD (the number after \"found\") in\n"
    "the search output FILE (- for standard input) into code. The program is first run on the\n"
    "register machine and must compute the S-box the record prints. The code is bitsliced:\n"
    "in[j] holds input bit j of every lane and out[i] receives output bit i, bit i of the values\n"
    "on the record's \"s\" line. Its first comment names the S-box it computes, in decimal and\n"
    "in hexadecimal (\"(0xc56b90ad3ef84712)\"), and says how many instructions or gates it has.\n"
    "\n"
    "  --lang c       (default) a self-contained C function\n"
    "                   void NAME(const TYPE in[4], TYPE out[4])\n"
    "                 one statement per instruction (not is ~), for C99 or later\n"
    "  --lang sse2    the same on __m128i with SSE2 intrinsics (128 lanes; <emmintrin.h>)\n"
    "  --lang avx2    the same on __m256i with AVX2 intrinsics (256 lanes; -mavx2)\n"
    "  --lang neon    the same on uint64x2_t with NEON intrinsics (128 lanes; <arm_neon.h>)\n"
    "  --lang asm     x86-64 assembly for the GNU assembler, AT&T syntax, System V calling\n"
    "                 convention: void NAME(const uint64_t in[4], uint64_t out[4]), 64 lanes;\n"
    "                 machine registers 0..7 live in rax, rcx, rdx, r8, r9, r10, r11, rdi; one\n"
    "                 mov, or, and, xor or not per instruction\n"
    "  --lang arm64   AArch64 assembly (AAPCS64), the same function; three-operand, each value\n"
    "  --lang riscv64 RISC-V 64 assembly (LP64), the same function; three-operand, each value\n"
    "                 in a register of its own until its last use, so that no mov remains\n"
    "  --lang verilog a combinational Verilog module NAME(input [3:0] in, output [3:0] out) of\n"
    "                 one lane, a gate per instruction (a mov is a wire)\n"
    "  --lang vhdl    the same as a VHDL entity NAME with ports x and y\n"
    "  --lang python  a Python function NAME(x, mask) on integers, each bit of mask a lane\n"
    "  --lang dot     a Graphviz digraph of the data flow: inputs in[0..3], one node per\n"
    "                 instruction but nop (labelled with it), outputs out[0..3]\n"
    "  --lang svg     the program as a circuit picture (SVG): one wire per register, inputs\n"
    "                 named on the left, a gate symbol per or, and, xor and not, a mov as a\n"
    "                 wire splitting off its source, outputs named on the right\n"
    "  --harness      add a self-test that checks all 16 inputs (in every lane) and says whether\n"
    "                 they are right, ending with status 0 or not: a main for C and assembly,\n"
    "                 a testbench NAME_harness (Verilog, failing with $fatal; VHDL, failing\n"
    "                 with severity failure), the file's __main__ in Python; not for dot\n"
    "                 or svg\n"
    "  --type TYPE    the C word type of --lang c, default uint64_t (any C type name: uint32_t,\n"
    "                 unsigned long long, ...); the other languages have their own\n"
    "  --name NAME    the function, module or graph name, a C identifier; default sbox (and no\n"
    "                 keyword or reserved word of the language)\n"
    "  --sbox SBOX    code for exactly SBOX (in any form sbtool --help gives but @FILE), which\n"
    "                 the record must compute up to the order of its input bits and of its\n"
    "                 output bits: each register reads the in[] word and each out[] word takes\n"
    "                 the register that make the program compute SBOX itself, with the same\n"
    "                 instructions (sbtool report shows this wiring); when several fit, the\n"
    "                 first in lexicographic order of the inputs read, then the outputs taken\n"
    "  --inverse      with --sbox: code for the inverse of SBOX instead\n"
    "\n"
    "An unknown --lang, --type with another --lang than c, or --harness with --lang dot is a\n"
    "usage error (status 2); a malformed RECORD, TYPE, NAME or SBOX, a missing record, a program\n"
    "that does not compute its S-box and a record that does not compute SBOX (or its inverse)\n"
    "up to that relabelling are bad data (status 1).\n";

// A null value name marks a flag that takes no value (--harness, --inverse, read with line.flag);
// the others take one value, named as in the help.
const std::vector<option_spec> options = {
    {"lang", "LANG"}, {"harness", nullptr}, {"type", "TYPE"}, {"name", "NAME"}, {"sbox", "SBOX"}, {"inverse", nullptr}};

// RECORD: the report number after "found".
long report_number(const std::string& text) {
    // Accepts only one to nine decimal digits, so no sign, blank or exponent gets through and the
    // value stays below 10^9, which fits in a long on any platform, so stol cannot fail. Example:
    // "12" gives 12 and "007" gives 7, while "", "-1", "+3" and "1234567890" are refused.
    const bool digits = !text.empty() && text.size() <= 9 &&
                        text.find_first_not_of("0123456789") == std::string::npos;
    // A malformed RECORD is bad data (status 1 in the help), not a usage error.
    if (!digits)
        data_error("RECORD \"" + printable(text) + "\" is not a report number");
    return std::stol(text);
}

}  // namespace

// The error stream is unnamed because this command writes nothing to it; its errors are thrown and
// turned into a line on err by run_sbtool.
int emit_command(const std::vector<std::string>& args, std::ostream& out, std::ostream&) {
    const command_line line = parse_command_line(args, options);
    if (line.help) {
        out << help_text;
        return 0;
    }
    emit_request q;
    // Defaults for --lang, --type and --name are the ones the help lists; check_emit_usage and
    // check_emit_names decide whether the values given are allowed.
    q.lang = line.value_or("lang", "c");
    q.type = line.value_or("type", "uint64_t");
    q.name = line.value_or("name", "sbox");
    // q.sbox is left empty when --sbox is absent, so the code is for the S-box the record itself
    // prints; an empty value given with --sbox still sets it.
    if (line.has("sbox")) q.sbox = line.value_or("sbox", "");
    q.inverse = line.flag("inverse");
    q.harness = line.flag("harness");
    check_emit_usage(q);
    // value_or returns only one of several --sbox values, so giving more than one is refused here
    // rather than silently dropping the others.
    if (line.values_of("sbox").size() > 1) usage_error("--sbox names one S-box; give it once");
    // compare(0, 1, "@") is zero only when the value starts with "@"; an empty value does not
    // match and is left to the later checks.
    if (q.sbox && q.sbox->compare(0, 1, "@") == 0)
        usage_error("--sbox takes one S-box (sixteen decimal values or sixteen hexadecimal digits), not @FILE");
    // Exactly two operands, FILE then RECORD; this comes after the option checks, so a wrong
    // option is reported before a missing operand.
    require_operands(line, 2, 2, {"FILE", "RECORD"});
    check_emit_names(q);
    // report_number runs before find_record is called, so a malformed RECORD is reported before
    // FILE is opened or read.
    const record r = find_record(line.operands[0], report_number(line.operands[1]));
    // The file name is passed along as given ("-" included) for use in the emitted code.
    out << emit_code(r, q, line.operands[0]);
    return 0;
}
