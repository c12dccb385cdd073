/*
 * Turns a program given as instructions into the text record a search writes, and converts
 * programs between the search's instruction form and the five-register machine's. program_record
 * reruns the program through registers_after, reads its four locked registers as truth tables and
 * ANFs, refuses outputs that are no bijection, then prints the head lines, the S-box, its inverse
 * and the instructions. search_program and five_register_program map opcodes by their offset from
 * op_or, so both machines must list or, and, xor, mov and not in the same order.
 */
#include "formats/program_record.h"

#include <algorithm>
#include <sstream>

#include "foundation/anf.h"
#include "sbox/sbox.h"
#include "formats/sbox_text.h"
#include "formats/tool.h"

std::string program_record(long number, long row, const std::vector<ot>& program, const std::array<int, 4>& locks,
                           const std::string& inverse_line, const std::string& perm_line) {
    const std::array<unsigned short, 8> regs = registers_after(program);
    std::vector<Bits> tables;
    std::vector<ANF> forms;
    int degree[4];
    // The " o " field is the least degree of the four outputs; starting at 3, it never prints more
    // than 3.
    int lowest = 3;
    sbox_values values{};
    for (int i = 0; i < 4; ++i) {
        unsigned short word = regs[locks[i]];
        tables.push_back(Bits(&word, 16));
        forms.push_back(get_ANF(tables[i]));
        degree[i] = forms[i].get_order();
        lowest = std::min(lowest, degree[i]);
        // Bit x of locked register i becomes bit i of S(x): if the register for i = 2 has bit 5
        // set, values[5] gains 4.
        for (int x = 0; x < 16; ++x) values[x] |= (word >> x & 1) << i;
    }
    // Every value is built from four bits, so it lies in 0..15, which repeated_value asserts.
    if (repeated_value(values) >= 0)
        data_error("record " + std::to_string(number) + ": the program's outputs " + values_text(values) +
                   " are not a bijection");
    std::ostringstream r;
    r << "found " << number << " r " << program.size() << " o " << lowest << " n " << row << "\n";
    r << inverse_line << "\n" << perm_line << "\n";
    for (int i = 0; i < 4; ++i) r << locks[i] << "  " << degree[i] << "  " << tables[i] << "  " << forms[i] << "\n";
    const Sbox s(tables[0], tables[1], tables[2], tables[3]);
    r << "s " << s << "\n";
    r << "i " << s.inverse() << "\n";
    for (const ot& x : program) r << x << "\n";
    return r.str();
}

// The search numbers its operations from or = 1 in the machine's order (or, and, xor, mov, not).
std::vector<ot> search_program(const machine::program& program) {
    std::vector<ot> out;
    for (const machine::instruction& x : program)
        out.push_back({static_cast<int>(x.op) + op_or, x.d, x.op == machine::opcode::not_op ? 0 : x.s});
    return out;
}

machine::program five_register_program(const std::vector<ot>& program, const std::string& where) {
    machine::program out;
    for (const ot& x : program) {
        if (x.o == op_nop) continue;
        // Treating or through mov as the two-operand group relies on their codes lying next to
        // each other from op_or on.
        const bool two = x.o >= op_or && x.o <= op_mov;
        // movc and any other opcode outside or..not are refused, as is a register number not below
        // register_count.
        if ((x.o != op_not && !two) || x.r1 < 0 || x.r1 >= machine::register_count ||
            (two && (x.r2 < 0 || x.r2 >= machine::register_count)))
            data_error(where + ": \"" + instruction_text(x) + "\" is no instruction of the five-register machine");
        // Subtracting op_or undoes the mapping in search_program; a one-operand not gets 0 as its
        // second register.
        out.push_back({static_cast<machine::opcode>(x.o - op_or), static_cast<uint8_t>(x.r1),
                       static_cast<uint8_t>(two ? x.r2 : 0)});
    }
    return out;
}
