/*
 * Steps the prover's register machine: the start state, whether an instruction may run, the word
 * it writes, running it in place, and whether the registers in use hold a coordinate set. is_valid
 * and execute share the register 4 rule: it stays unreadable until something writes it, and
 * execute marks it in use.
 */
#include "prove/machine.h"

#include <algorithm>

namespace prove {

machine_state start_state() {
    return {{input_words[0], input_words[1], input_words[2], input_words[3], 0}, false};
}

bool is_valid(const instruction& x, const machine_state& s) {
    const auto usable = [&](int r) { return r >= 0 && r < register_count && (r != spare_register || s.spare_in_use); };
    if (x.op == opcode::not_op) return usable(x.d);
    if (x.d == x.s || !usable(x.s)) return false;
    // A mov may write register 4 while it is still unused.
    return x.op == opcode::mov_op ? x.d < register_count : usable(x.d);
}

uint16_t result_of(const instruction& x, const machine_state& s) {
    return machine::apply(x.op, s.words[x.d], x.op == opcode::not_op ? 0 : s.words[x.s]);
}

void execute(const instruction& x, machine_state& s) {
    s.words[x.d] = result_of(x, s);
    if (x.d == spare_register) s.spare_in_use = true;
}

bool holds(const machine_state& s, const coordinate_set& words) {
    const int used = s.spare_in_use ? register_count : register_count - 1;
    return std::all_of(words.begin(), words.end(), [&](uint16_t w) {
        return std::find(s.words.begin(), s.words.begin() + used, w) != s.words.begin() + used;
    });
}

}  // namespace prove
