// sbtool emit --lang sse2, avx2 and neon: the program as C on SIMD registers through the
// compilers' intrinsics, and the self-tests of the C languages.
#include <algorithm>
#include <cassert>

#include "analysis/emit_parts.h"

namespace {

// How one SIMD extension spells what the code needs.
struct simd_dialect {
    const char* lang;
    const char* header;     // the intrinsics' header
    const char* type;       // the vector type
    int words;              // 64-bit words per vector
    const char* or_op;      // binary intrinsics: OP(a, b)
    const char* and_op;
    const char* xor_op;
    const char* zero;       // the all-zero vector
    const char* ones;       // the all-ones vector
    const char* not_of;     // the complement of a vector, %s standing for it
    const char* load;       // vector from const uint64_t*, %s standing for the pointer
    const char* store;      // store vector %2 to uint64_t* %1
    const char* build_note; // how to compile it
};

const simd_dialect dialects[] = {
    {"sse2", "emmintrin.h", "__m128i", 2, "_mm_or_si128", "_mm_and_si128", "_mm_xor_si128", "_mm_setzero_si128()",
     "_mm_set1_epi32(-1)", "_mm_xor_si128(%s, ones)", "_mm_loadu_si128((const __m128i*)%s)",
     "_mm_storeu_si128((__m128i*)%1, %2)", "x86-64 with SSE2 (every x86-64 has it)"},
    {"avx2", "immintrin.h", "__m256i", 4, "_mm256_or_si256", "_mm256_and_si256", "_mm256_xor_si256",
     "_mm256_setzero_si256()", "_mm256_set1_epi32(-1)", "_mm256_xor_si256(%s, ones)",
     "_mm256_loadu_si256((const __m256i*)%s)", "_mm256_storeu_si256((__m256i*)%1, %2)",
     "x86-64 with AVX2: compile with -mavx2"},
    {"neon", "arm_neon.h", "uint64x2_t", 2, "vorrq_u64", "vandq_u64", "veorq_u64", "vdupq_n_u64(0)",
     "vdupq_n_u64(~(uint64_t)0)", "vreinterpretq_u64_u8(vmvnq_u8(vreinterpretq_u8_u64(%s)))", "vld1q_u64(%s)",
     "vst1q_u64(%1, %2)", "AArch64, or 32-bit ARM with NEON"},
};

const simd_dialect& dialect_of(const std::string& lang) {
    for (const simd_dialect& d : dialects)
        if (lang == d.lang) return d;
    assert(false);
    return dialects[0];
}

// The pattern with each %s (or %1, %2) replaced by the given texts.
std::string filled(const std::string& pattern, const std::string& first, const std::string& second = "") {
    std::string text;
    for (size_t k = 0; k < pattern.size(); ++k) {
        if (pattern[k] == '%' && k + 1 < pattern.size()) {
            const char c = pattern[++k];
            text += c == '2' ? second : first;
        } else {
            text += pattern[k];
        }
    }
    return text;
}

// Whether the code needs the all-ones vector: for a not, a complemented input or output, or a
// constant all-ones register (the NEON not needs none).
bool needs_ones(const record& r, const wiring& w, const simd_dialect& d) {
    bool ones = false;
    for (const ot& x : r.program) {
        if (x.o == op_movc && !constant_is_zero(x)) ones = true;
        if (x.o == op_not) ones = ones || std::string(d.not_of).find("ones") != std::string::npos;
    }
    if (w.in_not || w.out_not) ones = ones || std::string(d.not_of).find("ones") != std::string::npos;
    return ones;
}

// The start of a C self-test's main: printf declared alone (<stdio.h> would declare many more
// names, which the function could not take), then the function under test taken by a name of
// its own, so that main's own names may be the function's.
std::string c_main_head(const std::string& name, const std::string& type) {
    return "\n/* Self-test: 16 rounds in which lane l holds input (round + l) mod 16. */\n"
           "int printf(const char *, ...);\n\nint main(void)\n{\n"
           "    void (*const " + name + "_tested)(const " + type + " in[4], " + type + " out[4]) = " + name + ";\n";
}

// The main of a C self-test: 16 rounds over every lane, each lane seeing every input; words of
// `words` 64-bit words go in and out through `load` and `store`. Prints what is wrong and ends
// with status 1 at the first wrong lane, or prints that all are right.
void vector_main(const wiring& w, const std::string& name, const std::string& type, int words, const std::string& load,
                 const std::string& store, const std::string& precheck, std::ostream& out) {
    out << c_main_head(name, type)
        << "    static const int expected[16] = {" << expected_table(w.computes) << "};\n"
        << "    enum { words = " << words << ", lanes = 64 * words };\n"
        << precheck
        << "    for (int round = 0; round < 16; ++round) {\n"
        << "        uint64_t in_words[4][words] = {{0}}, out_words[4][words];\n"
        << "        " << type << " in[4], out[4];\n"
        << "        for (int lane = 0; lane < lanes; ++lane)\n"
        << "            for (int j = 0; j < 4; ++j)\n"
        << "                if ((((round + lane) % 16) >> j) & 1) in_words[j][lane / 64] |= (uint64_t)1 << (lane % 64);\n"
        << "        for (int j = 0; j < 4; ++j) in[j] = " << filled(load, "in_words[j]") << ";\n"
        << "        " << name << "_tested(in, out);\n"
        << "        for (int i = 0; i < 4; ++i) " << filled(store, "out_words[i]", "out[i]") << ";\n"
        << "        for (int lane = 0; lane < lanes; ++lane) {\n"
        << "            const int x = (round + lane) % 16;\n"
        << "            int y = 0;\n"
        << "            for (int i = 0; i < 4; ++i) y |= (int)((out_words[i][lane / 64] >> (lane % 64)) & 1) << i;\n"
        << "            if (y != expected[x]) {\n"
        << "                printf(\"" << name << ": input %d in lane %d gives %d, not %d\\n\", x, lane, y, expected[x]);\n"
        << "                return 1;\n"
        << "            }\n"
        << "        }\n"
        << "    }\n"
        << "    printf(\"" << name << ": all 16 inputs give the S-box in all %d lanes\\n\", (int)lanes);\n"
        << "    return 0;\n}\n";
}

}  // namespace

// The self-test of the plain C function on words of any unsigned type: the bits of each word
// are its lanes.
void c_harness(const wiring& w, const std::string& name, const std::string& type, std::ostream& out) {
    out << c_main_head(name, type)
        << "    static const int expected[16] = {" << expected_table(w.computes) << "};\n"
        << "    const int lanes = (int)(8 * sizeof(" << type << "));\n"
        << "    for (int round = 0; round < 16; ++round) {\n"
        << "        " << type << " in[4] = {0, 0, 0, 0}, out[4];\n"
        << "        for (int lane = 0; lane < lanes; ++lane)\n"
        << "            for (int j = 0; j < 4; ++j)\n"
        << "                if ((((round + lane) % 16) >> j) & 1) in[j] |= (" << type << ")((" << type << ")1 << lane);\n"
        << "        " << name << "_tested(in, out);\n"
        << "        for (int lane = 0; lane < lanes; ++lane) {\n"
        << "            const int x = (round + lane) % 16;\n"
        << "            int y = 0;\n"
        << "            for (int i = 0; i < 4; ++i) y |= (int)((out[i] >> lane) & 1) << i;\n"
        << "            if (y != expected[x]) {\n"
        << "                printf(\"" << name << ": input %d in lane %d gives %d, not %d\\n\", x, lane, y, expected[x]);\n"
        << "                return 1;\n"
        << "            }\n"
        << "        }\n"
        << "    }\n"
        << "    printf(\"" << name << ": all 16 inputs give the S-box in all %d lanes\\n\", lanes);\n"
        << "    return 0;\n}\n";
}

void emit_simd(const record& r, const wiring& w, const std::string& lang, const std::string& name, bool harness,
               std::ostream& out) {
    const simd_dialect& d = dialect_of(lang);
    const long movs = std::count_if(r.program.begin(), r.program.end(), [](const ot& x) { return x.o == op_mov; });
    const long intrinsics = instruction_count(r) - movs + wired_nots(w);
    out << "/* S-box " << sbox_comment(w.computes) << ": " << w.source << ", " << instruction_count(r)
        << " instructions: " << intrinsics << " intrinsics (one per or, and, xor and not"
        << (wired_nots(w) ? ", and per complemented input or output" : "") << ")"
        << (movs ? " and " + std::to_string(movs) + " mov" + (movs > 1 ? "s" : "") + " as plain copies, which the compiler renames away" : "")
        << ".\n"
        << wiring_comment(r, w, "   ")
        << "   Bitsliced on " << d.type << ": in[j] holds input bit j of " << 64 * d.words
        << " lanes, out[i] receives output bit i.\n   For " << d.build_note << ". */\n"
        << "#include <stdint.h>\n#include <" << d.header << ">\n\n"
        << "void " << name << "(const " << d.type << " in[4], " << d.type << " out[4])\n{\n";
    if (needs_ones(r, w, d)) out << "    const " << d.type << " ones = " << d.ones << ";\n";
    const std::set<int> named = registers_named(r);
    const std::set<int> read_first = registers_read_first(r);
    for (int reg_index : named) {
        out << "    " << d.type << " r" << reg_index;
        if (reg_index < 4) {
            const std::string word = "in[" + std::to_string(w.reads[reg_index]) + "]";
            out << " = " << ((w.in_not >> w.reads[reg_index]) & 1 ? filled(d.not_of, word) : word);
        } else if (read_first.count(reg_index)) {
            out << " = " << d.zero;
        }
        out << ";\n";
    }
    out << "\n";
    for (const ot& x : r.program) {
        if (x.o == op_nop) continue;
        const std::string dst = "r" + std::to_string(x.r1);
        const std::string src = "r" + std::to_string(x.r2 & 7);
        out << "    " << dst << " = ";
        switch (x.o) {
        case op_or: out << d.or_op << "(" << dst << ", " << src << ")"; break;
        case op_and: out << d.and_op << "(" << dst << ", " << src << ")"; break;
        case op_xor: out << d.xor_op << "(" << dst << ", " << src << ")"; break;
        case op_mov: out << src; break;
        case op_not: out << filled(d.not_of, dst); break;
        default:
            require_bitsliced_constant(x, r.number);
            out << (constant_is_zero(x) ? d.zero : "ones");
            break;
        }
        out << ";  /* " << x << " */\n";
    }
    out << "\n";
    const std::set<int> read_regs = registers_read(r);
    for (int reg_index : named)
        if (!read_regs.count(reg_index)) out << "    (void)r" << reg_index << ";\n";
    for (int i = 0; i < 4; ++i) {
        const std::string reg = "r" + std::to_string(w.writers[i]);
        out << "    out[" << i << "] = " << ((w.out_not >> i) & 1 ? filled(d.not_of, reg) : reg) << ";\n";
    }
    out << "}\n";
    if (!harness) return;
    const std::string precheck =
        lang == "avx2" ? "    if (!__builtin_cpu_supports(\"avx2\")) {\n"
                         "        printf(\"" + name + ": this CPU has no AVX2\\n\");\n"
                         "        return 2;\n    }\n"
                       : "";
    vector_main(w, name, d.type, d.words, d.load, d.store, precheck, out);
}
