// The register machine as the prover walks it: the machine's registers, with register 4
// unused (and unreadable) until a mov writes it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/instruction.h"

namespace prove {

using machine::input_words;
using machine::opcode;
using machine::instruction;
constexpr int register_count = machine::register_count;
// The spare register: unused (and unreadable) until a mov writes it.
constexpr int spare_register = machine::spare_register;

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
inline std::string instruction_text(const instruction& x) { return machine::text(x); }
// The instruction of such a text; false when the text is none.
inline bool parse_instruction(const std::string& text, instruction& x) { return machine::parse(text, x); }

// Four coordinate words of an S-box, ascending.
using coordinate_set = std::array<uint16_t, 4>;
// Whether the registers in use hold every word of the set.
bool holds(const machine_state& s, const coordinate_set& words);

}  // namespace prove
