// The register machine every program of the tool runs on: registers of 16-bit truth tables
// (bit x of a word is its value at input x), registers 0..3 starting as the input words, and
// in-place instructions d = d OP s (mov: d = s; not: d = ~d, s unused). This is the one
// description of an instruction, its text and its effect; the search keeps a faster form of
// the same machine for its own walk, checked against this one.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace machine {

// Registers: the four inputs and the spare, which comes into use by a mov into it.
constexpr int register_count = 5;
constexpr int spare_register = 4;
// The input words: bit x of word j is bit j of x.
constexpr std::array<uint16_t, 4> input_words = {0xaaaa, 0xcccc, 0xf0f0, 0xff00};

enum class opcode : uint8_t { or_op, and_op, xor_op, mov_op, not_op };
constexpr int opcode_count = 5;

struct instruction {
    opcode op;
    uint8_t d;
    uint8_t s;  // 0 for not
};

inline bool operator==(const instruction& a, const instruction& b) {
    return a.op == b.op && a.d == b.d && a.s == b.s;
}
inline bool operator!=(const instruction& a, const instruction& b) { return !(a == b); }

using program = std::vector<instruction>;
using registers = std::array<uint16_t, register_count>;

// The word d OP s leaves in d.
inline uint16_t apply(opcode op, uint16_t d, uint16_t s) {
    switch (op) {
        case opcode::or_op: return static_cast<uint16_t>(d | s);
        case opcode::and_op: return static_cast<uint16_t>(d & s);
        case opcode::xor_op: return static_cast<uint16_t>(d ^ s);
        case opcode::mov_op: return s;
        case opcode::not_op: return static_cast<uint16_t>(~d);
    }
    return d;
}

// Runs x in place on the registers; its registers must be in range.
inline void execute(const instruction& x, registers& r) { r[x.d] = apply(x.op, r[x.d], r[x.s]); }

// The registers at the start: the input words, the spare 0.
registers start_registers();
// The registers after the program, run from the start; throws the library's error (bad data)
// for an instruction naming a register outside 0..4.
registers run(const program& p);

// "or", "and", "xor", "mov", "not".
const char* opcode_name(opcode op);
// "xor 0,1", "not 1", "mov 4,1".
std::string text(const instruction& x);
// The instruction of such a text; false when the text is none (an unknown operation, a
// register out of range, d = s, or anything more).
bool parse(const std::string& text, instruction& x);

}  // namespace machine
