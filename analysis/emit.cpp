// Code from a record: bitsliced C, x86-64 assembly or a Graphviz graph of its data flow, and
// the other languages (emit_simd.cpp, emit_asm.cpp, emit_hdl.cpp, emit_python.cpp) dispatched
// after the same checks.
#include <algorithm>
#include <cctype>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>

#include "analysis/emit.h"

#include "machine/instruction.h"
#include "analysis/emit_parts.h"
#include "formats/names.h"
#include "formats/record.h"
#include "analysis/relabel.h"
#include "formats/sbox_text.h"
#include "analysis/shortest.h"
#include "analysis/svg.h"
#include "formats/tool.h"

namespace {

// Stands in for the machine's eight registers. Indexes 0 to 3 receive the inputs, and %rsi is left
// out because it carries the out pointer. %rdi is register 7 and can be overwritten once the
// inputs have been loaded from it.
const char* const asm_registers[8] = {"%rax", "%rcx", "%rdx", "%r8", "%r9", "%r10", "%r11", "%rdi"};

// The record's own S-box: register r reads in[r], out[i] is the i-th locked register.
wiring own_wiring(const record& r) {
    // Gives the identity input order, outputs from the locked registers, no complements and an
    // empty relabelling text, so wiring_comment prints nothing for it.
    return {{0, 1, 2, 3}, r.locks, r.sbox, "", 0, 0, "record " + std::to_string(r.number)};
}

// The wiring under which the record's program computes `target` by the match.
wiring matched_wiring(const record& r, const program_match& m, const sbox_values& target) {
    // The match supplies the input order and the two complement masks; output_registers maps the
    // locked registers through the match's output order.
    return {m.how.reads, output_registers(m.how, r.locks), target, match_wiring_text(m, r.locks), m.in_xor, m.out_xor,
            "record " + std::to_string(r.number)};
}

// Whether the code computes its S-box: the program run as the code runs it, on 16-lane words
// (lane x holds input x), with its inputs and outputs wired and complemented as the code does.
bool wired_code_computes(const record& r, const wiring& w) {
    // Holds eight 16-bit words, one per register, with lane x in bit x. Registers 4 to 7 start at
    // zero, as the emitted code's registers do.
    uint16_t reg[8] = {};
    // Register k holds input word reads[k], complemented in all lanes when in_not has bit reads[k]
    // set.
    for (int k = 0; k < 4; ++k)
        reg[k] = static_cast<uint16_t>(machine::input_words[w.reads[k]] ^ ((w.in_not >> w.reads[k]) & 1 ? 0xffff : 0));
    for (const ot& x : r.program) {
        // Opcodes op_or to op_not map onto machine::opcode by subtracting op_or, so the two orders
        // must agree. movc stores the low 16 bits of r2 as a truth table across the lanes, and nop
        // leaves every register as it is.
        uint16_t& d = reg[x.r1 & 7];
        if (x.o == op_movc)
            d = static_cast<uint16_t>(x.r2);
        else if (x.o >= op_or && x.o <= op_not)
            d = machine::apply(static_cast<machine::opcode>(x.o - op_or), d, reg[x.r2 & 7]);
    }
    for (int x = 0; x < 16; ++x) {
        int value = 0;
        // Bit i of lane x's output is bit x of writers[i], flipped when out_not has bit i set. For
        // example, a writer word of 0x0020 gives 1 in lane 5 and 0 elsewhere.
        for (int i = 0; i < 4; ++i) value |= (((reg[w.writers[i]] >> x) ^ (w.out_not >> i)) & 1) << i;
        if (value != w.computes[x]) return false;
    }
    return true;
}

// The comment above a C function: what it computes, from which record, and how it is wired.
void c_comment(const record& r, const wiring& w, const std::string& source, std::ostream& out) {
    // Counts complemented inputs and outputs so the comment can mention them, using "nots" when
    // there is more than one.
    const int nots = wired_nots(w);
    out << "/* S-box " << sbox_comment(w.computes) << ": " << source << ", " << instruction_count(r) << " instructions"
        << (nots ? " and " + std::to_string(nots) + " not" + (nots > 1 ? "s" : "") + " of its inputs or outputs" : "")
        << ".\n"
        << wiring_comment(r, w, "   ")
        << "   Bitsliced: in[j] holds input bit j of every lane, out[i] receives output bit i. */\n";
}

// The C function alone, from its signature on.
void c_function(const record& r, const wiring& w, const std::string& type, const std::string& name, std::ostream& out) {
    out << "void " << name << "(const " << type << " in[4], " << type << " out[4])\n{\n";
    // named decides which variables are declared. read_regs decides which ones need a (void) cast
    // so compilers do not warn about a variable that is set but never used.
    const std::set<int> named = registers_named(r);
    const std::set<int> read_regs = registers_read(r);
    for (int reg_index : named) {
        out << "    " << type << " r" << reg_index << " = ";
        // Registers 0 to 3 take their input through the wiring's order and complement; higher
        // registers start at 0, which matches wired_code_computes.
        if (reg_index < 4)
            out << ((w.in_not >> w.reads[reg_index]) & 1 ? "~" : "") << "in[" << w.reads[reg_index] << "];\n";
        else
            out << "0;\n";
    }
    out << "\n";
    for (const ot& x : r.program) {
        const std::string d = "r" + std::to_string(x.r1);
        const std::string s = "r" + std::to_string(x.r2);
        out << "    ";
        switch (x.o) {
        case op_or: out << d << " |= " << s << ";"; break;
        case op_and: out << d << " &= " << s << ";"; break;
        case op_xor: out << d << " ^= " << s << ";"; break;
        case op_mov: out << d << " = " << s << ";"; break;
        case op_not: out << d << " = ~" << d << ";"; break;
        case op_movc:
            // Only the all-zero and all-one truth tables can be a bitsliced word; any other
            // constant stops the emission with a data_error.
            require_bitsliced_constant(x, r.number);
            // All ones is written as ~(type)0 so it fills a word of any width.
            out << d << (constant_is_zero(x) ? " = 0;" : " = ~(" + type + ")0;");
            break;
        default: out << "/* nop */"; break;
        }
        // Each line carries the machine instruction as a trailing comment; a nop gets only its
        // placeholder.
        if (x.o != op_nop) out << "  /* " << x << " */";
        out << "\n";
    }
    out << "\n";
    for (int reg_index : named)
        if (!read_regs.count(reg_index)) out << "    (void)r" << reg_index << ";\n";
    // Outputs are copied from the writer registers, complemented where out_not says so.
    for (int i = 0; i < 4; ++i) out << "    out[" << i << "] = " << ((w.out_not >> i) & 1 ? "~" : "") << "r" << w.writers[i] << ";\n";
    out << "}\n";
}

void emit_c(const record& r, const wiring& w, const std::string& type, const std::string& name, bool harness,
            std::ostream& out) {
    // Output order is the comment, then the include for the fixed-width integer types, then the
    // function and an optional self-test.
    c_comment(r, w, w.source, out);
    out << "#include <stdint.h>\n\n";
    c_function(r, w, type, name, out);
    if (harness) c_harness(w, name, type, out);
}

void emit_asm(const record& r, const wiring& w, const std::string& name, bool harness, std::ostream& out) {
    out << "# S-box " << sbox_comment(w.computes) << ": " << w.source << ", " << instruction_count(r) << " instructions"
        << (wired_nots(w) ? " and " + std::to_string(wired_nots(w)) + " nots of its inputs or outputs" : "") << ".\n"
        << wiring_comment(r, w, "# ")
        << "# void " << name << "(const uint64_t in[4], uint64_t out[4]): in[j] holds input bit j of\n"
        << "# 64 lanes, out[i] receives output bit i. System V AMD64: in in %rdi, out in %rsi.\n"
        << "\t.text\n\t.globl\t" << name << "\n\t.type\t" << name << ", @function\n"
        << name << ":\n";
    const std::set<int> named = registers_named(r);
    // Loads go only into the named registers 0 to 3; in[j] sits at byte offset 8 * reads[j]
    // because each word is 8 bytes.
    for (int j = 0; j < 4; ++j)
        if (named.count(j)) out << "\tmov\t" << 8 * w.reads[j] << "(%rdi), " << asm_registers[j] << "\n";
    for (int j = 0; j < 4; ++j)
        if (named.count(j) && ((w.in_not >> w.reads[j]) & 1))
            out << "\tnot\t" << asm_registers[j] << "\t\t# in[" << w.reads[j] << "] complemented\n";
    // A register above 3 is zeroed only when its start value is read before it is written, which
    // saves a mov for every other register.
    const std::set<int> zeroed = registers_read_first(r);
    for (int reg_index : named)
        if (reg_index >= 4 && zeroed.count(reg_index)) out << "\tmov\t$0, " << asm_registers[reg_index] << "\n";
    for (const ot& x : r.program) {
        // The destination indexes the table as it stands. The source is masked to 0..7 because for
        // movc r2 carries the constant rather than a register.
        const char* d = asm_registers[x.r1];
        const char* s = asm_registers[x.r2 & 7];
        switch (x.o) {
        // AT&T operand order puts the source first and the destination second, so each line
        // matches the machine's "d op= s".
        case op_or: out << "\tor\t" << s << ", " << d; break;
        case op_and: out << "\tand\t" << s << ", " << d; break;
        case op_xor: out << "\txor\t" << s << ", " << d; break;
        case op_mov: out << "\tmov\t" << s << ", " << d; break;
        case op_not: out << "\tnot\t" << d; break;
        case op_movc:
            require_bitsliced_constant(x, r.number);
            out << "\tmov\t" << (constant_is_zero(x) ? "$0, " : "$-1, ") << d;
            break;
        // A nop, or any other opcode not listed, emits no line at all, not even its comment.
        default: continue;
        }
        out << "\t\t# " << x << "\n";
    }
    // Output complements are applied in place on the writer registers before each out[i] is stored
    // at offset 8 * i from %rsi.
    for (int i = 0; i < 4; ++i)
        if ((w.out_not >> i) & 1) out << "\tnot\t" << asm_registers[w.writers[i]] << "\t\t# out[" << i << "] complemented\n";
    for (int i = 0; i < 4; ++i) out << "\tmov\t" << asm_registers[w.writers[i]] << ", " << 8 * i << "(%rsi)\n";
    out << "\tret\n\t.size\t" << name << ", .-" << name << "\n";
    if (harness) x86_harness(w, name, out);
    // This empty note section marks the stack as not executable for GNU toolchains.
    out << "\t.section\t.note.GNU-stack,\"\",@progbits\n";
}

void emit_dot(const record& r, const wiring& w, const std::string& name, std::ostream& out) {
    out << "digraph " << name << " {\n"
        << "    // S-box " << sbox_comment(w.computes) << ": " << w.source << ", " << instruction_count(r)
        << " instructions\n"
        << wiring_comment(r, w, "    // ")
        << "    rankdir=TB;\n";
    std::string holder[8];  // the node whose value each register holds
    // Each input gets a box node x0 to x3, plus a not node after it when complemented, so holder
    // names the value the register really starts with.
    for (int j = 0; j < 4; ++j) {
        holder[j] = "x" + std::to_string(j);
        out << "    " << holder[j] << " [label=\"in[" << w.reads[j] << "]\", shape=box];\n";
        if ((w.in_not >> w.reads[j]) & 1) {
            out << "    n" << holder[j] << " [label=\"not\"];\n    " << holder[j] << " -> n" << holder[j] << ";\n";
            holder[j] = "n" + holder[j];
        }
    }
    // A register read before any write gets a box labelled 0 the first time it is asked for; later
    // reads reuse that box.
    auto value_of = [&](int reg_index) {
        if (holder[reg_index].empty()) {
            holder[reg_index] = "zero" + std::to_string(reg_index);
            out << "    " << holder[reg_index] << " [label=\"0\", shape=box];\n";
        }
        return holder[reg_index];
    };
    for (size_t k = 0; k < r.program.size(); ++k) {
        const ot& x = r.program[k];
        if (x.o == op_nop) continue;
        if (x.o == op_movc) require_bitsliced_constant(x, r.number);
        std::vector<std::string> sources;
        // Binary operations draw edges from both operands, mov only from its source, and not from
        // its own register; movc gets no incoming edge.
        if (x.o >= op_or && x.o <= op_xor) sources = {value_of(x.r1), value_of(x.r2)};
        if (x.o == op_mov) sources = {value_of(x.r2)};
        if (x.o == op_not) sources = {value_of(x.r1)};
        // Nodes are numbered v1, v2 and so on by instruction position, so a skipped nop leaves a
        // gap in the numbering.
        const std::string node = "v" + std::to_string(k + 1);
        out << "    " << node << " [label=\"" << x << "\"];\n";
        for (const std::string& s : sources) out << "    " << s << " -> " << node << ";\n";
        // The destination now holds the new node, so later reads of the register draw their edge
        // from here.
        holder[x.r1] = node;
    }
    for (int i = 0; i < 4; ++i) {
        out << "    y" << i << " [label=\"out[" << i << "]\", shape=box];\n";
        // value_of is used here so that an output register never written still gets a zero node.
        std::string value = value_of(w.writers[i]);
        if ((w.out_not >> i) & 1) {
            out << "    ny" << i << " [label=\"not\"];\n    " << value << " -> ny" << i << ";\n";
            value = "ny" + std::to_string(i);
        }
        out << "    " << value << " -> y" << i << ";\n";
    }
    out << "}\n";
}

// Letters, digits and underscores, not starting with a digit.
bool is_word(const std::string& s) {
    // Casting to unsigned char keeps isdigit and isalnum defined for bytes above 127.
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

// A C type name: one or more identifiers separated by single blanks.
bool is_type_name(const std::string& s) {
    size_t start = 0;
    // Splits at each single blank. A double, leading or trailing blank yields an empty piece,
    // which is_word rejects; for example, "unsigned  long" with two blanks fails.
    for (size_t blank; (blank = s.find(' ', start)) != std::string::npos; start = blank + 1)
        if (!is_word(s.substr(start, blank - start))) return false;
    return is_word(s.substr(start));
}

}  // namespace

// Registers the program or its outputs name, in ascending order.
std::set<int> registers_named(const record& r) {
    // Starts from the locked output registers, then adds each destination and the source of or,
    // and, xor and mov; a nop names nothing.
    std::set<int> named(r.locks.begin(), r.locks.end());
    for (const ot& x : r.program) {
        if (x.o == op_nop) continue;
        named.insert(x.r1);
        if (x.o >= op_or && x.o <= op_mov) named.insert(x.r2);
    }
    return named;
}

// Registers whose value the program reads or hands out; the others are only written.
std::set<int> registers_read(const record& r) {
    // A destination counts as read only for or, and, xor and not, which combine with its old
    // value; mov and movc overwrite it without reading it.
    std::set<int> read_regs(r.locks.begin(), r.locks.end());
    for (const ot& x : r.program) {
        if (x.o >= op_or && x.o <= op_xor) read_regs.insert(x.r1);
        if (x.o == op_not) read_regs.insert(x.r1);
        if (x.o >= op_or && x.o <= op_mov) read_regs.insert(x.r2);
    }
    return read_regs;
}

// Registers whose start value counts: read (or handed out) before anything is written to them.
std::set<int> registers_read_first(const record& r) {
    // Walks the program in order and marks a register as read first when it is read before it
    // appears in written. For example, an opening "r5 ^= r1" adds both 5 and 1, while an opening
    // "r5 = r1" adds only 1.
    std::set<int> written, read_first;
    auto reads = [&](int reg_index) {
        if (!written.count(reg_index)) read_first.insert(reg_index);
    };
    for (const ot& x : r.program) {
        if ((x.o >= op_or && x.o <= op_xor) || x.o == op_not) reads(x.r1);
        if (x.o >= op_or && x.o <= op_mov) reads(x.r2);
        // The destination's read is recorded before it is marked written, so a register's own
        // first update still counts as a read of its start value.
        if (x.o != op_nop) written.insert(x.r1);
    }
    // Locks are checked after the whole program, so an output register that is never written
    // counts as read first.
    for (int reg_index : r.locks) reads(reg_index);
    return read_first;
}

// movc loads a truth table; only the two constant ones have a bitsliced form.
bool constant_is_zero(const ot& x) {
    // Only the low 16 bits of r2 form the truth table.
    return (x.r2 & 0xffff) == 0;
}
void require_bitsliced_constant(const ot& x, long number) {
    const int c = x.r2 & 0xffff;
    // 0 and 0xffff are the all-false and all-true tables over the 16 inputs; every other table is
    // refused.
    if (c != 0 && c != 0xffff)
        data_error("record " + std::to_string(number) + ": \"" + instruction_text(x) +
                   "\" loads a truth table that is not constant, which has no bitsliced form");
}

// The S-box as a comment names it: its values in decimal, then in hexadecimal as --sbox takes it.
std::string sbox_comment(const sbox_values& values) {
    std::string text;
    // Decimal values separated by blanks, then the hex form in parentheses; the identity S-box,
    // for example, starts "0 1 2 3".
    for (int x = 0; x < 16; ++x) text += (x ? " " : "") + std::to_string(values[x]);
    return text + " (0x" + hex_text(values) + ")";
}

// The line that says how a relabelled record's registers are wired, after the comment marker.
std::string wiring_comment(const record& r, const wiring& w, const char* marker) {
    // A wiring with no relabelling, such as own_wiring's, prints no line at all.
    if (w.relabelled.empty()) return "";
    return marker + std::string("The record's S-box ") + sbox_comment(r.sbox) +
           " with its input and output bits relabelled:\n" + marker + w.relabelled + "\n";
}

int wired_nots(const wiring& w) {
    // Counts the set bits of both masks; for example, in_not 0b0101 and out_not 0b0001 give 3.
    return __builtin_popcount(static_cast<unsigned>(w.in_not)) + __builtin_popcount(static_cast<unsigned>(w.out_not));
}

record checked_record(const raw_record& raw, const std::string& path, long number) {
    record r;
    std::string problem;
    // The cut-short check comes before parsing, so a truncated last record gets its own message
    // rather than one from parse_record.
    if (is_cut_short(raw)) data_error(printable(path) + ": record " + std::to_string(number) + " is cut short by the end of the file");
    if (!parse_record(raw, r, problem)) data_error(printable(path) + ": " + problem);
    // Every S-box entry must fit in 4 bits; the message points at first_line + 7 as the S-box's
    // line.
    for (int value : r.sbox)
        if (value < 0 || value > 15)
            data_error(printable(path) + ": record " + std::to_string(number) + ": line " +
                       std::to_string(r.first_line + 7) + ": the S-box holds " + std::to_string(value) +
                       ", not a value 0..15");
    // Records whose program disagrees with their printed S-box are refused here, so emitters can
    // take r.sbox as what the program computes.
    if (!computes_printed_sbox(r))
        data_error(printable(path) + ": record " + std::to_string(number) +
                   ": the program does not compute the S-box it prints (sbtool check says more)");
    return r;
}

record find_record(const std::string& path, long number) {
    const output_file file = load_search_output(path);
    // Matches a record by the prefix "found N " on its first line; the trailing blank keeps record
    // 1 from matching "found 12".
    const std::string head = "found " + std::to_string(number) + " ";
    for (const raw_record& raw : file.records)
        if (raw.lines[0].compare(0, head.size(), head) == 0) return checked_record(raw, path, number);
    data_error(printable(path) + ": no record found " + std::to_string(number));
}

namespace {

// The wiring under which the record computes the S-box of --sbox (or its inverse) exactly.
wiring wiring_for(const record& r, const std::string& path, const std::string& sbox_text, bool inverse) {
    // wanted is the table the code must compute, either the --sbox table or its inverse.
    // find_relabelling then looks for an input and output bit order that maps it onto the record's
    // S-box.
    const sbox_values named = parse_sbox_text(sbox_text, "--sbox \"" + printable(sbox_text) + "\"", true);
    const sbox_values wanted = inverse ? inverse_of(named) : named;
    const std::optional<relabelling> how = find_relabelling(wanted, r.sbox);
    if (!how)
        data_error(printable(path) + ": record " + std::to_string(r.number) + " computes " + hex_text(r.sbox) +
                   ", which is not " + (inverse ? "the inverse of " + hex_text(named) + " (" + hex_text(wanted) + ")"
                                                : hex_text(named)) +
                   " up to the order of its input bits and of its output bits");
    // Both complement masks are zero, so only the bit orders are relabelled.
    return matched_wiring(r, program_match{*how, 0, 0}, wanted);
}

// Refuses code that would not compute what its comment says it computes.
void require_computes(const record& r, const wiring& w) {
    if (!wired_code_computes(r, w))
        data_error("record " + std::to_string(r.number) + ": the wired code does not compute " + hex_text(w.computes));
}

// The languages of --lang: the extension of the file that find writes for each, how the file's
// first line opens and closes as a comment, whether the code can test itself, and its emitter.
struct language {
    const char* lang;
    const char* extension;
    const char* comment_open;
    const char* comment_close;
    // False for dot and svg, which check_emit_usage refuses when --harness is given.
    bool self_test;
    // Writes the code to out, taking whatever it needs from the request: name, type, harness or
    // lang.
    void (*emit)(const record& r, const wiring& w, const emit_request& q, std::ostream& out);
};

// This order is the order language_list prints; is_language, language_of, code_extension and
// code_comment_line all search this table by lang.
const language languages[] = {
    {"c", ".c", "/*", " */", true,
     [](const record& r, const wiring& w, const emit_request& q, std::ostream& out) {
         emit_c(r, w, q.type, q.name, q.harness, out);
     }},
    {"sse2", ".sse2.c", "/*", " */", true,
     [](const record& r, const wiring& w, const emit_request& q, std::ostream& out) {
         // The SIMD, three-operand and HDL emitters receive q.lang to choose among their targets.
         emit_simd(r, w, q.lang, q.name, q.harness, out);
     }},
    {"avx2", ".avx2.c", "/*", " */", true,
     [](const record& r, const wiring& w, const emit_request& q, std::ostream& out) {
         emit_simd(r, w, q.lang, q.name, q.harness, out);
     }},
    {"neon", ".neon.c", "/*", " */", true,
     [](const record& r, const wiring& w, const emit_request& q, std::ostream& out) {
         emit_simd(r, w, q.lang, q.name, q.harness, out);
     }},
    {"asm", ".x86_64.s", "#", "", true,
     [](const record& r, const wiring& w, const emit_request& q, std::ostream& out) {
         emit_asm(r, w, q.name, q.harness, out);
     }},
    {"arm64", ".arm64.s", "//", "", true,
     [](const record& r, const wiring& w, const emit_request& q, std::ostream& out) {
         emit_three_operand(r, w, q.lang, q.name, q.harness, out);
     }},
    {"riscv64", ".riscv64.s", "#", "", true,
     [](const record& r, const wiring& w, const emit_request& q, std::ostream& out) {
         emit_three_operand(r, w, q.lang, q.name, q.harness, out);
     }},
    {"verilog", ".v", "//", "", true,
     [](const record& r, const wiring& w, const emit_request& q, std::ostream& out) {
         emit_hdl(r, w, q.lang, q.name, q.harness, out);
     }},
    {"vhdl", ".vhd", "--", "", true,
     [](const record& r, const wiring& w, const emit_request& q, std::ostream& out) {
         emit_hdl(r, w, q.lang, q.name, q.harness, out);
     }},
    {"python", ".py", "#", "", true,
     [](const record& r, const wiring& w, const emit_request& q, std::ostream& out) {
         emit_python(r, w, q.name, q.harness, out);
     }},
    {"dot", ".dot", "//", "", false,
     [](const record& r, const wiring& w, const emit_request& q, std::ostream& out) { emit_dot(r, w, q.name, out); }},
    {"svg", ".svg", "<!--", " -->", false,
     [](const record& r, const wiring& w, const emit_request& q, std::ostream& out) {
         // The picture takes the wiring's orders and complement masks, with a title built from the
         // name, S-box, source and instruction count.
         out << circuit_svg(r.program, {w.reads, w.writers, w.in_not, w.out_not},
                            q.name + ": " + hex_text(w.computes) + ", " + w.source + ", " +
                                std::to_string(instruction_count(r)) + " instructions");
     }},
};

// "c, sse2, ..., dot or svg".
std::string language_list() {
    std::string text;
    // For three languages a, b and c the text is "a, b or c": the last gets " or " and the others
    // ", ".
    const size_t count = sizeof languages / sizeof languages[0];
    for (size_t k = 0; k < count; k++)
        text += std::string(k == 0 ? "" : k + 1 == count ? " or " : ", ") + languages[k].lang;
    return text;
}

const language* language_of(const std::string& lang) {
    for (const language& l : languages)
        if (lang == l.lang) return &l;
    return nullptr;
}

// The code of the request's language for the wired record.
std::string code_of(const record& r, const wiring& w, const emit_request& q) {
    std::ostringstream code;
    // q.lang must name a row of the table, since language_of returns nullptr for anything else.
    language_of(q.lang)->emit(r, w, q, code);
    return code.str();
}

}  // namespace

std::string code_for(const record& r, const program_match& m, const sbox_values& target, const std::string& lang,
                     const std::string& name, const std::string& source, bool harness) {
    // The caller's source replaces the record-number source, and the wired code is checked before
    // any text is produced.
    wiring w = matched_wiring(r, m, target);
    w.source = source;
    require_computes(r, w);
    emit_request q;
    q.lang = lang;
    q.name = name;
    q.harness = harness;
    return code_of(r, w, q);
}

std::string c_function_for(const record& r, const program_match& m, const sbox_values& target,
                           const std::string& name, const std::string& source) {
    const wiring w = matched_wiring(r, m, target);
    require_computes(r, w);
    std::ostringstream code;
    c_comment(r, w, source, code);
    // The function is always the uint64_t C form, with no include and no harness.
    c_function(r, w, "uint64_t", name, code);
    return code.str();
}

bool is_language(const std::string& lang) {
    for (const auto& l : languages)
        if (lang == l.lang) return true;
    return false;
}

std::string code_extension(const std::string& lang) {
    for (const auto& l : languages)
        if (lang == l.lang) return l.extension;
    return "";
}

std::string code_comment_line(const std::string& lang, const std::string& text) {
    for (const auto& l : languages)
        if (lang == l.lang) return l.comment_open + (" " + text) + l.comment_close;
    return text;
}

std::string code_comment_name(const std::string& lang, const std::string& name) {
    if (code_comment_line(lang, "").rfind("/*", 0) == 0) return comment_name(name);
    const std::string shown = shown_name(name);
    std::string kept;
    for (size_t i = 0; i < shown.size(); ++i) {
        if (lang == "svg") {
            // "--" may not stand in an XML comment at all; U+FFFE and U+FFFF in no XML document.
            if (shown[i] == '-' && !kept.empty() && kept.back() == '-') kept += ' ';
            if (shown.compare(i, 2, "\xef\xbf") == 0 && i + 2 < shown.size() &&
                (shown[i + 2] == '\xbe' || shown[i + 2] == '\xbf')) {
                kept += shown[i + 2] == '\xbe' ? "\\ufffe" : "\\uffff";
                i += 2;
                continue;
            }
        }
        // Python reads "coding:" or "coding=" in a comment of the file's first two lines as the
        // encoding its source is in.
        if (lang == "python" && (shown[i] == ':' || shown[i] == '=') && kept.size() >= 6 &&
            kept.compare(kept.size() - 6, 6, "coding") == 0)
            kept += ' ';
        kept += shown[i];
    }
    return kept;
}

std::vector<std::string> read_languages(const std::string& list) {
    std::vector<std::string> langs;
    size_t start = 0;
    // Running while start is at most the size lets a trailing comma or an empty list yield an
    // empty piece, which is_language rejects; "c," fails for this reason.
    for (size_t comma; start <= list.size(); start = comma + 1) {
        comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        const std::string lang = list.substr(start, comma - start);
        if (!is_language(lang))
            usage_error("unknown language \"" + printable(lang) + "\" in --lang (" + language_list() + ")");
        // A duplicate keeps only its first place: "c,asm,c" gives c, asm.
        if (std::find(langs.begin(), langs.end(), lang) == langs.end()) langs.push_back(lang);
    }
    return langs;
}

void check_emit_usage(const emit_request& q) {
    if (!is_language(q.lang))
        usage_error("unknown language \"" + printable(q.lang) + "\" for --lang (" + language_list() + ")");
    // asm is tested before the general --type rule so that it gets its own message.
    if (q.lang == "asm" && q.type != "uint64_t") usage_error("--lang asm works on uint64_t only");
    if (q.lang != "c" && q.type != "uint64_t")
        usage_error("--type is for --lang c; --lang " + q.lang + " has its own word type");
    if (q.harness && !language_of(q.lang)->self_test)
        usage_error(std::string("--harness: a ") + (q.lang == "dot" ? "graph" : "picture") + " has no self-test (--lang " +
                    q.lang + ")");
    // --inverse only inverts the S-box given with --sbox; without --sbox the record's own S-box is
    // emitted.
    if (q.inverse && !q.sbox) usage_error("--inverse needs --sbox");
}

void check_emit_names(const emit_request& q) {
    // A type may contain blanks, as in "unsigned long", but each word in it must be an identifier.
    if (!is_type_name(q.type)) data_error("--type \"" + printable(q.type) + "\" is not a C type name");
    if (!is_c_identifier(q.name)) data_error("--name \"" + printable(q.name) + "\" is not a C identifier");
    // name_problem reports a clash between the name and the chosen language; an empty string means
    // there is none.
    const std::string problem = name_problem(q.lang, q.name, q.harness);
    if (!problem.empty())
        data_error("--name \"" + printable(q.name) + "\" cannot name the code of --lang " + q.lang + ": it is " + problem);
}

std::string emit_code(const record& r, const emit_request& q, const std::string& path) {
    // With --sbox the code computes that S-box, or its inverse, through a relabelling; without it,
    // the record's own S-box through its own registers.
    const wiring w = q.sbox ? wiring_for(r, path, *q.sbox, q.inverse) : own_wiring(r);
    // The wired code is run on all 16 inputs before any text is emitted.
    require_computes(r, w);
    return code_of(r, w, q);
}
