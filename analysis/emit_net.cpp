// The program of a record as a net of gates, each value named once, and the names each
// language can give its code.
#include <algorithm>
#include <cassert>
#include <cctype>

#include "analysis/emit_parts.h"

// The same kinds that is_gate in emit_hdl.cpp tests: inputs and the two constants are not counted.
long net::gates() const {
    return std::count_if(values.begin(), values.end(), [](const gate& g) {
        return g.kind != gate_kind::input && g.kind != gate_kind::zero && g.kind != gate_kind::one;
    });
}

// Each register's value is tracked as the program runs, and each or, and, xor or not adds one
// value. Registers 0..3 read input bits w.reads[] on their first read, and registers 4..7 start at
// zero. A mov adds nothing, because its target simply takes the same value.
net net_of(const record& r, const wiring& w) {
    net n;
    auto add = [&](gate g) {
        n.values.push_back(std::move(g));
        return static_cast<int>(n.values.size()) - 1;
    };
    int constant[2] = {-1, -1};  // the values 0 and all ones, once made
    // Each constant is added at most once and shared by every reader: index 1 holds all ones and
    // index 0 holds zero.
    auto constant_value = [&](bool ones) {
        int& c = constant[ones];
        if (c < 0) c = add({ones ? gate_kind::one : gate_kind::zero, -1, -1, ones ? "all ones" : "zero"});
        return c;
    };
    int holds[8] = {-1, -1, -1, -1, -1, -1, -1, -1};  // the value each register holds; -1: its start value
    // Values are made on first read. Register 2 with w.reads[2] == 0 and bit 0 of w.in_not set
    // adds "in[0]" and then "in[0] complemented", and caches the complement, so later reads reuse
    // it without adding another not.
    auto value_of = [&](int reg_index) {
        assert(reg_index >= 0 && reg_index < 8);
        int& v = holds[reg_index];
        if (v >= 0) return v;
        if (reg_index >= 4) return v = constant_value(false);
        const int j = w.reads[reg_index];
        v = add({gate_kind::input, j, -1, "in[" + std::to_string(j) + "]"});
        if ((w.in_not >> j) & 1) v = add({gate_kind::gate_not, v, -1, "in[" + std::to_string(j) + "] complemented"});
        return v;
    };
    for (const ot& x : r.program) {
        const std::string note = instruction_text(x);
        switch (x.o) {
        // Braced initializers evaluate left to right, so r1's start value is made before r2's,
        // which fixes the value numbering.
        case op_or: holds[x.r1] = add({gate_kind::gate_or, value_of(x.r1), value_of(x.r2), note}); break;
        case op_and: holds[x.r1] = add({gate_kind::gate_and, value_of(x.r1), value_of(x.r2), note}); break;
        case op_xor: holds[x.r1] = add({gate_kind::gate_xor, value_of(x.r1), value_of(x.r2), note}); break;
        case op_mov:
            holds[x.r1] = value_of(x.r2);
            n.movs++;
            break;
        case op_not: holds[x.r1] = add({gate_kind::gate_not, value_of(x.r1), -1, note}); break;
        // The constant must have a bitsliced form (bad data otherwise). It then becomes the shared
        // all-ones value, or the zero value when constant_is_zero says so.
        case op_movc:
            require_bitsliced_constant(x, r.number);
            holds[x.r1] = constant_value(!constant_is_zero(x));
            break;
        // Any other op adds nothing and leaves the registers unchanged.
        default: break;
        }
    }
    for (int i = 0; i < 4; ++i) {
        // A writer register that the program never wrote gives its start value: the input it
        // reads, or zero.
        n.outputs[i] = value_of(w.writers[i]);
        if ((w.out_not >> i) & 1)
            n.outputs[i] = add({gate_kind::gate_not, n.outputs[i], -1, "out[" + std::to_string(i) + "] complemented"});
    }
    // Each entry is the index of the last gate that reads the value, or -1 if none does. Inputs
    // are skipped because their a field is a bit index.
    n.last_use.assign(n.values.size(), -1);
    for (size_t k = 0; k < n.values.size(); ++k) {
        const gate& g = n.values[k];
        if (g.kind == gate_kind::input) continue;
        if (g.a >= 0) n.last_use[g.a] = static_cast<int>(k);
        if (g.b >= 0) n.last_use[g.b] = static_cast<int>(k);
    }
    // Outputs are marked as used past the last index, so emit_three_operand never frees their
    // registers before the stores.
    for (int v : n.outputs) n.last_use[v] = static_cast<int>(n.values.size());
    return n;
}

std::string expected_table(const sbox_values& values) {
    std::string text;
    for (int x = 0; x < 16; ++x) text += (x ? ", " : "") + std::to_string(values[x]);
    return text;
}

namespace {

const char* const python_keywords[] = {
    "False", "None", "True", "and", "as", "assert", "async", "await", "break", "class", "continue", "def",
    "del", "elif", "else", "except", "finally", "for", "from", "global", "if", "import", "in", "is", "lambda",
    "nonlocal", "not", "or", "pass", "raise", "return", "try", "while", "with", "yield"};


// Includes SystemVerilog words as well as Verilog ones. It is compared case-sensitively, because
// Verilog names keep their case.
const char* const verilog_keywords[] = {
    "always", "and", "assign", "automatic", "begin", "buf", "bufif0", "bufif1", "case", "casex", "casez", "cell",
    "cmos", "config", "deassign", "default", "defparam", "design", "disable", "edge", "else", "end", "endcase",
    "endconfig", "endfunction", "endgenerate", "endmodule", "endprimitive", "endspecify", "endtable", "endtask",
    "event", "for", "force", "forever", "fork", "function", "generate", "genvar", "highz0", "highz1", "if",
    "ifnone", "incdir", "include", "initial", "inout", "input", "instance", "integer", "join", "large",
    "liblist", "library", "localparam", "macromodule", "medium", "module", "nand", "negedge", "nmos", "nor",
    "noshowcancelled", "not", "notif0", "notif1", "or", "output", "parameter", "pmos", "posedge", "primitive",
    "pull0", "pull1", "pulldown", "pullup", "pulsestyle_onevent", "pulsestyle_ondetect", "rcmos", "real",
    "realtime", "reg", "release", "repeat", "rnmos", "rpmos", "rtran", "rtranif0", "rtranif1", "scalared",
    "showcancelled", "signed", "small", "specify", "specparam", "strong0", "strong1", "supply0", "supply1",
    "table", "task", "time", "tran", "tranif0", "tranif1", "tri", "tri0", "tri1", "triand", "trior", "trireg",
    "unsigned", "use", "uwire", "vectored", "wait", "wand", "weak0", "weak1", "while", "wire", "wor", "xnor",
    "xor", "bit", "byte", "logic", "int", "shortint", "longint", "string", "class", "interface", "package",
    "program", "property", "sequence", "typedef", "enum", "struct", "union", "void", "return", "break",
    "continue", "do", "foreach", "final", "import", "export", "static", "const", "extern", "chandle"};

// Lowercase, matched against the lowercased name, because VHDL words ignore case.
const char* const vhdl_keywords[] = {
    "abs", "access", "after", "alias", "all", "and", "architecture", "array", "assert", "assume", "attribute",
    "begin", "block", "body", "buffer", "bus", "case", "component", "configuration", "constant", "context",
    "cover", "default", "disconnect", "downto", "else", "elsif", "end", "entity", "exit", "fairness", "file",
    "for", "force", "function", "generate", "generic", "group", "guarded", "if", "impure", "in", "inertial",
    "inout", "is", "label", "library", "linkage", "literal", "loop", "map", "mod", "nand", "new", "next", "nor",
    "not", "null", "of", "on", "open", "or", "others", "out", "package", "parameter", "port", "postponed",
    "procedure", "process", "property", "protected", "private", "pure", "range", "record", "register",
    "reject", "release", "rem", "report", "restrict", "return", "rol", "ror", "select", "sequence", "severity",
    "signal", "shared", "sla", "sll", "sra", "srl", "strong", "subtype", "then", "to", "transport", "type",
    "unaffected", "units", "until", "use", "variable", "view", "vmode", "vprop", "vunit", "wait", "when",
    "while", "with", "xnor", "xor",
    // the libraries and types the entity names, which an entity of the same name would hide
    "ieee", "std", "work", "std_logic", "std_logic_vector"};

template <size_t n>
bool listed(const char* const (&words)[n], const std::string& name) {
    // An exact, case-sensitive match against the list.
    return std::find(std::begin(words), std::end(words), name) != std::end(words);
}

std::string lowered(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// The checks run in order, and only the first problem found is returned. The printf and puts clash
// matters only with a self-test and only for the C and assembly languages.
std::string name_problem(const std::string& lang, const std::string& name, bool harness) {
    // The C library functions that the self-tests call (printf in C, puts in assembly), which a
    // function of the same name would clash with or take the place of.
    const bool calls_library = lang == "c" || lang == "sse2" || lang == "avx2" || lang == "neon" || lang == "asm" ||
                               lang == "arm64" || lang == "riscv64";
    if (harness && calls_library && (name == "printf" || name == "puts"))
        return "a C library function the self-tests call";
    if (lang == "python" && listed(python_keywords, name)) return "a Python keyword";
    if (lang == "verilog" && listed(verilog_keywords, name)) return "a Verilog keyword";
    if (lang == "vhdl") {
        if (listed(vhdl_keywords, lowered(name))) return "a VHDL reserved word or a name the code uses";
        // VHDL basic identifiers also forbid underscores at either end and two in a row, for
        // example "_s", "s_" or "a__b".
        if (name[0] == '_' || name.back() == '_' || name.find("__") != std::string::npos)
            return "no VHDL identifier (one without a leading, trailing or double underscore)";
    }
    return "";
}
