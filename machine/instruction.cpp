/*
 * Turns instructions into text and back, and runs them from the start registers. Opcode names sit
 * in an array in enum order, which parse() searches; text() and parse() round-trip, with not
 * printing and parsing one register and storing s as 0 so that compared instructions match.
 */
#include "machine/instruction.h"

#include "include/sboxsearch.h"

namespace machine {

registers start_registers() { return {input_words[0], input_words[1], input_words[2], input_words[3], 0}; }

registers run(const program& p) {
    registers r = start_registers();
    for (const instruction& x : p) {
        // execute indexes the registers unchecked, so each instruction is checked before it runs.
        if (x.d >= register_count || x.s >= register_count)
            throw sboxsearch::error(1, "instruction \"" + text(x) + "\" names a register outside 0..4");
        execute(x, r);
    }
    return r;
}

const char* opcode_name(opcode op) {
    static const char* const names[opcode_count] = {"or", "and", "xor", "mov", "not"};
    const int k = static_cast<int>(op);
    // An opcode value outside the enum prints as "?" instead of reading past the table.
    return k < opcode_count ? names[k] : "?";
}

std::string text(const instruction& x) {
    std::string t = std::string(opcode_name(x.op)) + " " + std::to_string(x.d);
    if (x.op != opcode::not_op) t += "," + std::to_string(x.s);
    return t;
}

bool parse(const std::string& t, instruction& x) {
    const size_t blank = t.find(' ');
    if (blank == std::string::npos) return false;
    const std::string name = t.substr(0, blank);
    int op = -1;
    for (int k = 0; k < opcode_count; k++)
        if (name == opcode_name(static_cast<opcode>(k))) op = k;
    if (op < 0) return false;
    x.op = static_cast<opcode>(op);
    const std::string operands = t.substr(blank + 1);
    const auto digit = [&](size_t at) {
        return at < operands.size() && operands[at] >= '0' && operands[at] < '0' + register_count;
    };
    if (x.op == opcode::not_op) {
        if (operands.size() != 1 || !digit(0)) return false;
        x.d = static_cast<uint8_t>(operands[0] - '0');
        x.s = 0;
        return true;
    }
    // Only "d,s" with single digits 0..4 is accepted: "xor 0,12" and "xor 0, 1" are refused.
    if (operands.size() != 3 || !digit(0) || operands[1] != ',' || !digit(2)) return false;
    x.d = static_cast<uint8_t>(operands[0] - '0');
    x.s = static_cast<uint8_t>(operands[2] - '0');
    // For "xor 1,1" this returns false although x has already been filled in.
    return x.d != x.s;
}

}  // namespace machine
