// sbtool emit --lang python: the program as a Python function on integers of any width, each
// bit a lane, with a self-test run as the file's main.
#include <algorithm>

#include "analysis/emit_parts.h"

// Writes the header comment and then a def that starts the named registers, runs one statement per
// instruction and returns the four output words. With harness it adds a main that runs the
// function on all 16 inputs in 64 lanes and exits with status 1 at the first wrong lane.
void emit_python(const record& r, const wiring& w, const std::string& name, bool harness, std::ostream& out) {
    out << "# S-box " << sbox_comment(w.computes) << ": " << w.source << ", " << instruction_count(r)
        << " instructions, one statement each"
        << (wired_nots(w) ? ", and " + std::to_string(wired_nots(w)) + " nots of its inputs or outputs" : "") << ".\n"
        << wiring_comment(r, w, "# ") << "\n\n"
        << "def " << name << "(x, mask=(1 << 64) - 1):\n"
        << "    \"\"\"Bitsliced: x[j] holds input bit j of every lane (each bit of mask a lane); returns\n"
        << "    the four words out[i], output bit i of every lane.\"\"\"\n";
    // In Python, ~v is -v-1, a negative integer, so the and with mask keeps just the lane bits:
    // with mask 0b1111 and v 0b0101, ~v & mask is 0b1010.
    auto complement = [](const std::string& v) { return "~" + v + " & mask"; };
    const std::set<int> named = registers_named(r);
    const std::set<int> read_first = registers_read_first(r);
    // Registers 0..3 start from input words. A higher register gets a start line only when its
    // start value is read before anything is written to it, and then starts at 0. The program's
    // first write names any other register.
    for (int reg_index : named) {
        if (reg_index >= 4 && !read_first.count(reg_index)) continue;
        out << "    r" << reg_index << " = ";
        if (reg_index < 4) {
            const std::string word = "x[" + std::to_string(w.reads[reg_index]) + "]";
            // The word is complemented when bit reads[r] of in_not is set: reads[2] = 1 and in_not
            // = 0b0010 give r2 = ~x[1] & mask.
            out << ((w.in_not >> w.reads[reg_index]) & 1 ? complement(word) : word) << "\n";
        } else {
            out << "0\n";
        }
    }
    for (const ot& x : r.program) {
        if (x.o == op_nop) continue;
        const std::string d = "r" + std::to_string(x.r1);
        // Only the low three bits of r2 name the source, so it is one of r0..r7.
        const std::string s = "r" + std::to_string(x.r2 & 7);
        out << "    ";
        switch (x.o) {
        case op_or: out << d << " |= " << s; break;
        case op_and: out << d << " &= " << s; break;
        case op_xor: out << d << " ^= " << s; break;
        case op_mov: out << d << " = " << s; break;
        case op_not: out << d << " = " << complement(d); break;
        // Every other opcode goes through require_bitsliced_constant, which per its declaration
        // accepts only the two constant truth tables. The zero table becomes 0, the other becomes
        // mask, with every lane set.
        default:
            require_bitsliced_constant(x, r.number);
            out << d << (constant_is_zero(x) ? " = 0" : " = mask");
            break;
        }
        // Each statement carries the instruction it stands for, as the instruction's stream
        // operator writes it.
        out << "  # " << x << "\n";
    }
    out << "    return [";
    for (int i = 0; i < 4; ++i) {
        const std::string reg = "r" + std::to_string(w.writers[i]);
        // out[i] is register writers[i], complemented when bit i of out_not is set.
        out << (i ? ", " : "") << ((w.out_not >> i) & 1 ? complement(reg) : reg);
    }
    out << "]\n";
    if (!harness) return;
    // The self-test's names are its own function's, which takes the function under test as a
    // default value (evaluated before its own name is bound) and the builtins it calls by an
    // import: the function may have any of their names.
    out << "\n\nif __name__ == \"__main__\":\n"
        << "    def self_test(sbox=" << name << "):\n"
        << "        # Self-test: 16 rounds in which lane l holds input (round + l) mod 16.\n"
        << "        import sys\n"
        << "        from builtins import print, range, sum\n"
        << "        expected = [" << expected_table(w.computes) << "]\n"
        << "        lanes = 64\n"
        << "        for round_ in range(16):\n"
        << "            words = [0, 0, 0, 0]\n"
        << "            for lane in range(lanes):\n"
        << "                for j in range(4):\n"
        << "                    words[j] |= (((round_ + lane) % 16) >> j & 1) << lane\n"
        << "            out = sbox(words)\n"
        << "            for lane in range(lanes):\n"
        << "                x = (round_ + lane) % 16\n"
        << "                y = sum((out[i] >> lane & 1) << i for i in range(4))\n"
        << "                if y != expected[x]:\n"
        << "                    print(\"" << name << ": input %d in lane %d gives %d, not %d\" % (x, lane, y, expected[x]))\n"
        << "                    sys.exit(1)\n"
        << "        print(\"" << name << ": all 16 inputs give the S-box in all %d lanes\" % lanes)\n"
        << "\n"
        << "    self_test()\n";
}
