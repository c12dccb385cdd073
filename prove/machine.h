// The register machine whose programs the prover counts: five 16-bit registers, registers
// 0..3 start as the input words, register 4 comes into use by a mov into it, and every
// instruction writes its first operand in place. Bit x of a word is its value at input x.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace prove {

constexpr int register_count = 5;
// The spare register: unused (and unreadable) until a mov writes it.
constexpr int spare_register = 4;
// The input words: bit x of word j is bit j of x.
constexpr std::array<uint16_t, 4> input_words = {0xaaaa, 0xcccc, 0xf0f0, 0xff00};

enum class opcode : uint8_t { or_op, and_op, xor_op, mov_op, not_op };

// One instruction: d = d OP s (mov: d = s; not: d = ~d, s unused).
struct instruction {
    opcode op;
    uint8_t d;
    uint8_t s;
};

// Registers 0..3 are always in use; words[4] means something only when spare_in_use.
struct machine_state {
    std::array<uint16_t, register_count> words;
    bool spare_in_use;
};

// The start: the input words, register 4 unused.
machine_state start_state();
// Whether the instruction may run in state s: registers in range, d != s, register 4 read or
// written in place only once it is in use.
bool is_valid(const instruction& x, const machine_state& s);
// The word the instruction writes into x.d.
uint16_t result_of(const instruction& x, const machine_state& s);
// Runs x in place; x must be valid in s.
void execute(const instruction& x, machine_state& s);
// "xor 0,1", "not 1", "mov 4,1".
std::string instruction_text(const instruction& x);
// The instruction of such a text; false when the text is none (an unknown operation, a
// register out of range, d = s, or anything more).
bool parse_instruction(const std::string& text, instruction& x);

// Four coordinate words of an S-box, ascending.
using coordinate_set = std::array<uint16_t, 4>;
// Whether the registers in use hold every word of the set.
bool holds(const machine_state& s, const coordinate_set& words);

}  // namespace prove
