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
    return x.op == opcode::mov_op ? x.d < register_count : usable(x.d);
}

uint16_t result_of(const instruction& x, const machine_state& s) {
    const uint16_t d = s.words[x.d];
    const uint16_t v = x.op == opcode::not_op ? 0 : s.words[x.s];
    switch (x.op) {
        case opcode::or_op: return static_cast<uint16_t>(d | v);
        case opcode::and_op: return static_cast<uint16_t>(d & v);
        case opcode::xor_op: return static_cast<uint16_t>(d ^ v);
        case opcode::mov_op: return v;
        case opcode::not_op: return static_cast<uint16_t>(~d);
    }
    return d;
}

void execute(const instruction& x, machine_state& s) {
    s.words[x.d] = result_of(x, s);
    if (x.d == spare_register) s.spare_in_use = true;
}

std::string instruction_text(const instruction& x) {
    static const char* const names[] = {"or", "and", "xor", "mov", "not"};
    std::string text = std::string(names[static_cast<int>(x.op)]) + " " + std::to_string(x.d);
    if (x.op != opcode::not_op) text += "," + std::to_string(x.s);
    return text;
}

bool parse_instruction(const std::string& text, instruction& x) {
    static const char* const names[] = {"or", "and", "xor", "mov", "not"};
    const size_t blank = text.find(' ');
    if (blank == std::string::npos) return false;
    const std::string name = text.substr(0, blank);
    int op = -1;
    for (int k = 0; k < 5; k++)
        if (name == names[k]) op = k;
    if (op < 0) return false;
    x.op = static_cast<opcode>(op);
    const std::string operands = text.substr(blank + 1);
    const auto digit = [&](size_t at) { return at < operands.size() && operands[at] >= '0' && operands[at] < '0' + register_count; };
    if (x.op == opcode::not_op) {
        if (operands.size() != 1 || !digit(0)) return false;
        x.d = static_cast<uint8_t>(operands[0] - '0');
        x.s = 0;
        return true;
    }
    if (operands.size() != 3 || !digit(0) || operands[1] != ',' || !digit(2)) return false;
    x.d = static_cast<uint8_t>(operands[0] - '0');
    x.s = static_cast<uint8_t>(operands[2] - '0');
    return x.d != x.s;
}

bool holds(const machine_state& s, const coordinate_set& words) {
    const int used = s.spare_in_use ? register_count : register_count - 1;
    return std::all_of(words.begin(), words.end(), [&](uint16_t w) {
        return std::find(s.words.begin(), s.words.begin() + used, w) != s.words.begin() + used;
    });
}

}  // namespace prove
