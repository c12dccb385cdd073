// What sbtool emit's languages share: how the program's registers meet in[] and out[], the
// comments every file begins with, and the program as a net of gates for the languages that
// name each value once (three-operand assembly, Verilog, VHDL).
#pragma once

#include <array>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "formats/record.h"
#include "formats/sbox_text.h"

// What the emitted code computes and how the program's registers meet in[] and out[].
struct wiring {
    std::array<int, 4> reads;    // register r (0..3) starts with in[reads[r]]
    std::array<int, 4> writers;  // out[i] receives register writers[i]
    sbox_values computes;        // the S-box of the code
    std::string relabelled;      // empty, or the wiring of a relabelled record as match_wiring_text gives it
    int in_not = 0;              // bit j set: in[j] is complemented as it is read
    int out_not = 0;             // bit i set: out[i] receives the complement of its register
    std::string source;          // how the code's first comment names the record: "record 3"
};

// The number of inputs and outputs the wiring complements.
int wired_nots(const wiring& w);

// The S-box as a comment names it: its values in decimal, then in hexadecimal as --sbox takes it.
std::string sbox_comment(const sbox_values& values);
// The line that says how a relabelled record's registers are wired, after the comment marker;
// empty for a record wired as it is.
std::string wiring_comment(const record& r, const wiring& w, const char* marker);

// Registers the program or its outputs name, in ascending order.
std::set<int> registers_named(const record& r);
// Registers whose value the program reads or hands out; the others are only written.
std::set<int> registers_read(const record& r);
// Registers whose start value counts: read (or handed out) before anything is written to them.
std::set<int> registers_read_first(const record& r);

// movc loads a truth table; only the two constant ones have a bitsliced form (bad data naming
// the record otherwise).
bool constant_is_zero(const ot& x);
void require_bitsliced_constant(const ot& x, long number);

// One value of the program as a net: an input word, a constant, or a gate on earlier values.
enum class gate_kind { input, zero, one, gate_or, gate_and, gate_xor, gate_not };
struct gate {
    gate_kind kind;
    int a = -1;        // gates: the first operand's index; input: the in[] word it reads
    int b = -1;        // or, and, xor: the second operand's index
    std::string note;  // the instruction it stands for, or what a wiring not does
};

// The program as a net: each value once, in the order the program makes them. A mov makes no
// value (its destination names the source's), a not or a logic instruction one gate, an input
// read or a constant one value where first needed, a complemented input or output one not gate.
struct net {
    std::vector<gate> values;
    std::array<int, 4> outputs{};  // out[i] receives values[outputs[i]]
    std::vector<int> last_use;     // per value: the index of the last value that reads it,
                                   // values.size() for an output, -1 for none
    long movs = 0;                 // the program's movs, which name values and make none
    long gates() const;            // or, and, xor and not gates
};
net net_of(const record& r, const wiring& w);

// The C word loops of the self-tests: lane l of round t holds input (t + l) mod 16, so that
// every lane sees all 16 inputs in 16 rounds.
std::string expected_table(const sbox_values& values);

// The languages beyond C, x86-64 assembly and the graph, each in its own file.
// SIMD C: lang "sse2", "avx2" or "neon".
void emit_simd(const record& r, const wiring& w, const std::string& lang, const std::string& name, bool harness,
               std::ostream& out);
// Three-operand assembly: lang "arm64" or "riscv64"; and the self-test of the x86-64 assembly.
void emit_three_operand(const record& r, const wiring& w, const std::string& lang, const std::string& name,
                        bool harness, std::ostream& out);
void x86_harness(const wiring& w, const std::string& name, std::ostream& out);
// Hardware: lang "verilog" or "vhdl".
void emit_hdl(const record& r, const wiring& w, const std::string& lang, const std::string& name, bool harness,
              std::ostream& out);
void emit_python(const record& r, const wiring& w, const std::string& name, bool harness, std::ostream& out);

// The self-test of the plain C function on words of type `type`.
void c_harness(const wiring& w, const std::string& name, const std::string& type, std::ostream& out);

