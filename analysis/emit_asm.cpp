// sbtool emit --lang arm64 and riscv64: three-operand assembly of the program's net, each
// value in a register of its own until its last use, so that a mov costs nothing; and the
// self-tests (a main in assembly) of these and of the x86-64 assembly.
#include <cassert>
#include <cstdint>
#include <sstream>
#include <vector>

#include "analysis/emit_parts.h"

namespace {

// How one instruction set spells what the code needs.
struct isa {
    // The --lang value that isa_of matches; load and store also compare it with "arm64" to choose
    // between ARM's [base, #offset] and RISC-V's offset(base) addressing.
    const char* lang;
    const char* title;                 // "AArch64", "RISC-V 64"
    const char* comment;               // the comment marker
    // The first and second argument registers, which carry the in[] and out[] pointers of the
    // emitted function.
    const char* in_pointer;            // the argument registers
    const char* out_pointer;
    // Handed out lowest-first by take in emit_three_operand: 14 registers on arm64 and 13 on
    // riscv64; take asserts when every one is in use.
    std::vector<const char*> scratch;  // registers free to hold values (caller-saved)
    // A value of kind zero is given this register directly, so it costs no scratch register and no
    // instruction, and it can be stored as an output as it is.
    const char* zero;                  // the register that reads zero
    const char* or_op;
    const char* and_op;
    const char* xor_op;
    // Copied as it stands into the function's header comment.
    const char* convention;
};

const isa isas[] = {
    {"arm64", "AArch64", "//", "x0", "x1",
     {"x2", "x3", "x4", "x5", "x6", "x7", "x8", "x9", "x10", "x11", "x12", "x13", "x14", "x15"}, "xzr", "orr", "and",
     "eor", "AAPCS64: in in x0, out in x1"},
    {"riscv64", "RISC-V 64", "#", "a0", "a1",
     {"t0", "t1", "t2", "t3", "t4", "t5", "t6", "a2", "a3", "a4", "a5", "a6", "a7"}, "zero", "or", "and", "xor",
     "LP64: in in a0, out in a1"},
};

// Linear search of isas; lang must be "arm64" or "riscv64". Any other value fails the assert, and
// without asserts it falls back to the arm64 entry.
const isa& isa_of(const std::string& lang) {
    for (const isa& s : isas)
        if (lang == s.lang) return s;
    assert(false);
    return isas[0];
}

// Offsets are in bytes, 8 * j for word j: for example "ldr x2, [x0, #8]" on arm64 and "ld t0,
// 8(a0)" on riscv64.
std::string load(const isa& s, const std::string& reg, const std::string& base, int offset) {
    return s.lang == std::string("arm64") ? "ldr\t" + reg + ", [" + base + ", #" + std::to_string(offset) + "]"
                                          : "ld\t" + reg + ", " + std::to_string(offset) + "(" + base + ")";
}

// The store counterpart of load: for example "str x2, [x1, #16]" or "sd t0, 16(a1)".
std::string store(const isa& s, const std::string& reg, const std::string& base, int offset) {
    return s.lang == std::string("arm64") ? "str\t" + reg + ", [" + base + ", #" + std::to_string(offset) + "]"
                                          : "sd\t" + reg + ", " + std::to_string(offset) + "(" + base + ")";
}

// The bitsliced truth table of output bit i of s over 64 lanes, lane x holding input x mod 16.
uint64_t output_word(const sbox_values& s, int i) {
    uint64_t word = 0;
    // Bit `lane` of the word is bit i of s[lane % 16], so the 16-entry table repeats four times
    // across the word.
    for (int lane = 0; lane < 64; ++lane) word |= static_cast<uint64_t>((s[lane % 16] >> i) & 1) << lane;
    return word;
}

// The words in[j] of the self-tests: lane x holds input x mod 16.
uint64_t input_word(int j) {
    // Bit x of in[j] is bit j of x: 0xaa… sets the odd lanes (bit 0), 0xcc… lanes with bit 1,
    // 0xf0… bit 2 and 0xff00… bit 3. For example, lane 5 is set in in[0] and in[2] only.
    static const uint64_t words[4] = {0xaaaaaaaaaaaaaaaaULL, 0xccccccccccccccccULL, 0xf0f0f0f0f0f0f0f0ULL,
                                      0xff00ff00ff00ff00ULL};
    return words[j];
}

std::string signed_text(uint64_t word) {
    // The 64-bit pattern written as its two's-complement signed decimal, for example
    // 0xffffffffffffffff as -1, for the li, movabs and ldr = operands of the self-tests.
    return std::to_string(static_cast<int64_t>(word));
}

// The messages a self-test prints, as .string directives.
std::string messages(const std::string& name) {
    // Two NUL-terminated strings in .rodata, labelled <name>_passed and <name>_failed, which the
    // self-tests pass to puts.
    return "\t.section\t.rodata\n" + name + "_passed:\n\t.string\t\"" + name +
           ": all 16 inputs give the S-box in all 64 lanes\"\n" + name + "_failed:\n\t.string\t\"" + name +
           ": some input gives a wrong output\"\n";
}

// The 80-byte frame holds x29/x30 at sp, in[] at sp+16..47 and out[] at sp+48..79. Each out word
// is compared with the expected word, and the first mismatch branches to label 1. main returns 0
// when every word matches and 1 otherwise.
void arm64_harness(const wiring& w, const std::string& name, std::ostream& out) {
    out << "\n// Self-test: in[j] holds input x mod 16 in lane x; out[] must hold the S-box's values.\n"
        << "\t.text\n\t.globl\tmain\n\t.type\tmain, %function\nmain:\n"
        << "\tstp\tx29, x30, [sp, #-80]!\n\tmov\tx29, sp\n";
    // ldr x2, =constant takes its 64-bit value from a literal pool, which the .ltorg after both
    // returns places where it is never executed.
    for (int j = 0; j < 4; ++j) out << "\tldr\tx2, =" << signed_text(input_word(j)) << "\n\tstr\tx2, [sp, #" << 16 + 8 * j << "]\n";
    out << "\tadd\tx0, sp, #16\n\tadd\tx1, sp, #48\n\tbl\t" << name << "\n";
    for (int i = 0; i < 4; ++i)
        out << "\tldr\tx2, [sp, #" << 48 + 8 * i << "]\n\tldr\tx3, =" << signed_text(output_word(w.computes, i))
            << "\n\tcmp\tx2, x3\n\tb.ne\t1f\n";
    out << "\tadrp\tx0, " << name << "_passed\n\tadd\tx0, x0, :lo12:" << name << "_passed\n\tbl\tputs\n"
        << "\tmov\tw0, #0\n\tldp\tx29, x30, [sp], #80\n\tret\n"
        << "1:\tadrp\tx0, " << name << "_failed\n\tadd\tx0, x0, :lo12:" << name << "_failed\n\tbl\tputs\n"
        << "\tmov\tw0, #1\n\tldp\tx29, x30, [sp], #80\n\tret\n\t.ltorg\n"
        << "\t.size\tmain, .-main\n" << messages(name);
}

// The 80-byte frame holds in[] at sp+0..31, out[] at sp+32..63 and the saved ra at sp+72. Both
// paths join at label 2, which restores ra and the stack.
void riscv64_harness(const wiring& w, const std::string& name, std::ostream& out) {
    out << "\n# Self-test: in[j] holds input x mod 16 in lane x; out[] must hold the S-box's values.\n"
        << "\t.text\n\t.globl\tmain\n\t.type\tmain, @function\nmain:\n"
        << "\taddi\tsp, sp, -80\n\tsd\tra, 72(sp)\n";
    // li expands to as many instructions as the 64-bit constant needs. t0 and t1 are caller-saved,
    // so main may use them freely.
    for (int j = 0; j < 4; ++j) out << "\tli\tt0, " << signed_text(input_word(j)) << "\n\tsd\tt0, " << 8 * j << "(sp)\n";
    out << "\tmv\ta0, sp\n\taddi\ta1, sp, 32\n\tcall\t" << name << "\n";
    for (int i = 0; i < 4; ++i)
        out << "\tld\tt0, " << 32 + 8 * i << "(sp)\n\tli\tt1, " << signed_text(output_word(w.computes, i))
            << "\n\tbne\tt0, t1, 1f\n";
    out << "\tla\ta0, " << name << "_passed\n\tcall\tputs\n\tli\ta0, 0\n\tj\t2f\n"
        << "1:\tla\ta0, " << name << "_failed\n\tcall\tputs\n\tli\ta0, 1\n"
        << "2:\tld\tra, 72(sp)\n\taddi\tsp, sp, 80\n\tret\n"
        << "\t.size\tmain, .-main\n" << messages(name);
}

}  // namespace

// Declared outside the anonymous namespace, so other files can call it. On entry rsp is 8 mod 16,
// and subtracting 72 realigns it to 16 for the calls. in[] is at rsp+0..31 and out[] at
// rsp+32..63.
void x86_harness(const wiring& w, const std::string& name, std::ostream& out) {
    out << "\n# Self-test: in[j] holds input x mod 16 in lane x; out[] must hold the S-box's values.\n"
        << "\t.text\n\t.globl\tmain\n\t.type\tmain, @function\nmain:\n"
        << "\tsub\t$72, %rsp\n";
    for (int j = 0; j < 4; ++j) out << "\tmovabs\t$" << signed_text(input_word(j)) << ", %rax\n\tmov\t%rax, " << 8 * j << "(%rsp)\n";
    out << "\tlea\t0(%rsp), %rdi\n\tlea\t32(%rsp), %rsi\n\tcall\t" << name << "\n";
    // cmp cannot take a 64-bit immediate, so each expected word is first loaded into rax with
    // movabs and then compared with the stored output.
    for (int i = 0; i < 4; ++i)
        out << "\tmovabs\t$" << signed_text(output_word(w.computes, i)) << ", %rax\n\tcmp\t%rax, " << 32 + 8 * i
            << "(%rsp)\n\tjne\t1f\n";
    out << "\tlea\t" << name << "_passed(%rip), %rdi\n\tcall\tputs@PLT\n\txor\t%eax, %eax\n\tjmp\t2f\n"
        << "1:\tlea\t" << name << "_failed(%rip), %rdi\n\tcall\tputs@PLT\n\tmov\t$1, %eax\n"
        << "2:\tadd\t$72, %rsp\n\tret\n\t.size\tmain, .-main\n" << messages(name);
}

// The net is walked in value order, giving each value a register when it is made and freeing it
// after its last use. Each value that is not zero and not an unread input produces one
// instruction, and four stores and ret follow. The header comment reports counts gathered during
// the walk.
void emit_three_operand(const record& r, const wiring& w, const std::string& lang, const std::string& name,
                        bool harness, std::ostream& out) {
    const isa& s = isa_of(lang);
    const bool arm = lang == "arm64";
    // net_of raises bad data for a constant with no bitsliced form, before any text is written to
    // out.
    const net n = net_of(r, w);
    // Each value's register, given at its making and handed back after its last use; a value
    // never read gives its register back at once.
    std::vector<std::string> reg(n.values.size());
    std::vector<bool> in_use(s.scratch.size(), false);
    auto take = [&]() -> std::string {
        for (size_t k = 0; k < in_use.size(); ++k)
            if (!in_use[k]) {
                in_use[k] = true;
                return s.scratch[k];
            }
        assert(false && "at most 8 values live at once, fewer than the scratch registers");
        return "";
    };
    // Frees a register by name. The zero register is not among the scratch registers, so handing
    // it back does nothing.
    auto give_back = [&](const std::string& name_of_reg) {
        for (size_t k = 0; k < in_use.size(); ++k)
            if (name_of_reg == s.scratch[k]) in_use[k] = false;
    };
    std::ostringstream body;
    long loads = 0, logic = 0, others = 0;
    for (size_t k = 0; k < n.values.size(); ++k) {
        const gate& g = n.values[k];
        const int here = static_cast<int>(k);
        if (g.kind == gate_kind::zero) {
            reg[k] = s.zero;
            continue;
        }
        // An input that no gate reads and no output uses is never loaded. Outputs have last_use
        // set past every index, so they always are.
        if (g.kind == gate_kind::input && n.last_use[k] < 0) continue;
        // Operands read for the last time here give their registers back first, so that the
        // result may take one of them: in place where the machine would have written in place.
        for (int operand : {g.a, g.b})
            if (g.kind != gate_kind::input && operand >= 0 && n.last_use[operand] == here) give_back(reg[operand]);
        reg[k] = take();
        std::string line;
        switch (g.kind) {
        case gate_kind::input:
            line = load(s, reg[k], s.in_pointer, 8 * g.a);
            ++loads;
            break;
        case gate_kind::one:
            line = arm ? "mov\t" + reg[k] + ", #-1" : "li\t" + reg[k] + ", -1";
            ++others;
            break;
        case gate_kind::gate_not:
            line = (arm ? "mvn\t" : "not\t") + reg[k] + ", " + reg[g.a];
            ++logic;
            break;
        default: {
            // net_of makes no gate kinds other than input, zero, one, not, or, and and xor, so
            // this default case handles or, and and xor.
            const char* op = g.kind == gate_kind::gate_or ? s.or_op : g.kind == gate_kind::gate_and ? s.and_op : s.xor_op;
            line = std::string(op) + "\t" + reg[k] + ", " + reg[g.a] + ", " + reg[g.b];
            ++logic;
        }
        }
        body << "\t" << line;
        if (g.kind != gate_kind::input) body << "\t\t" << s.comment << " " << g.note;
        body << "\n";
        // A value that is never read and is not an output still gets its instruction, but its
        // register is freed at once.
        if (n.last_use[k] < 0) give_back(reg[k]);
    }
    // An output that is the zero value is stored straight from the zero register, for example "str
    // xzr, [x1, #0]".
    for (int i = 0; i < 4; ++i) body << "\t" << store(s, reg[n.outputs[i]], s.out_pointer, 8 * i) << "\n";
    // The four stores and the ret are added to the counted instructions: for example 4 loads, 20
    // logic and 1 constant give 30.
    const long total = loads + logic + others + 4 + 1;
    const std::string c = s.comment;
    out << c << " S-box " << sbox_comment(w.computes) << ": " << w.source << ", " << instruction_count(r)
        << " instructions.\n"
        << wiring_comment(r, w, (c + " ").c_str())
        << c << " " << total << " machine instructions: " << loads << " loads, " << logic << " logic ("
        << (n.movs ? std::to_string(n.movs) + " mov" + (n.movs > 1 ? "s" : "") + " renamed away" : "no mov")
        << (wired_nots(w) ? ", " + std::to_string(wired_nots(w)) + " for complemented inputs or outputs" : "") << ")"
        << (others ? ", " + std::to_string(others) + " constant" : "") << ", 4 stores and ret.\n"
        << c << " void " << name << "(const uint64_t in[4], uint64_t out[4]): in[j] holds input bit j of\n"
        << c << " 64 lanes, out[i] receives output bit i. " << s.title << ", " << s.convention << ".\n"
        << "\t.text\n\t.globl\t" << name << "\n\t.type\t" << name << (arm ? ", %function\n" : ", @function\n")
        << name << ":\n"
        << body.str() << "\tret\n\t.size\t" << name << ", .-" << name << "\n";
    if (harness) {
        if (arm) arm64_harness(w, name, out);
        else riscv64_harness(w, name, out);
    }
    // This section marks the object's stack as non-executable. arm64 spells the section type with
    // %, just as it does for %function.
    out << "\t.section\t.note.GNU-stack,\"\"," << (arm ? "%" : "@") << "progbits\n";
}
