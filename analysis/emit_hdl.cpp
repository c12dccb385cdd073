// sbtool emit --lang verilog and vhdl: the program's net as a combinational circuit of one
// lane, in[3:0] to out[3:0], a gate per instruction (a mov is a wire), with a testbench that
// drives all 16 inputs.
#include <cctype>
#include <sstream>
#include <vector>

#include "analysis/emit_parts.h"

namespace {

// The names a VHDL entity gives its own ports and gate signals. Its own name is visible inside
// it, and a port or signal of the same name would hide it; VHDL's names ignore case, and a
// user's name may be any identifier but a reserved word, so these are "x", "y" and "t1", "t2",
// ..., with the letters doubled ("xx", "yy"; "tt1") where the entity's name is one of them.
struct vhdl_names {
    // Each of these becomes "xx" or "yy" when the lowercased entity name is "x" or "y".
    std::string x = "x", y = "y";  // the input and output ports
    std::string gate = "t";        // gate k's signal is gate + k
};
// VHDL names ignore case, so the entity name is lowercased before it is compared. A name that is
// the gate prefix followed only by digits lengthens the prefix: "t3" or "T12" makes the signals
// tt1, tt2, …, while "t" and "tt3" leave "t". The new prefix then cannot match, because the name's
// next character is a digit, so the loop extends the prefix only once.
vhdl_names vhdl_names_for(const std::string& entity) {
    std::string name;
    for (char c : entity) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    vhdl_names v;
    if (name == v.x || name == v.y) v = {"xx", "yy", v.gate};
    while (name.size() > v.gate.size() && name.compare(0, v.gate.size(), v.gate) == 0 &&
           name.find_first_not_of("0123456789", v.gate.size()) == std::string::npos)
        v.gate += "t";
    return v;
}

// The same kinds that net::gates counts: only these become declared signals and gate statements.
bool is_gate(const gate& g) {
    return g.kind != gate_kind::input && g.kind != gate_kind::zero && g.kind != gate_kind::one;
}

// The names of the net's values in a hardware description: the input bits, constants and one
// signal per gate (t<k> in Verilog, whose module has a namespace of its own).
std::vector<std::string> signal_names(const net& n, bool verilog, const vhdl_names& v = {}) {
    // Gates are numbered from 1 in net order, so t<k> counts gates only, not value indices.
    // verilog() depends on only gate names starting with 't', since inputs start with 'i' and
    // constants with '1'.
    std::vector<std::string> names(n.values.size());
    int gates = 0;
    for (size_t k = 0; k < n.values.size(); ++k) {
        const gate& g = n.values[k];
        if (g.kind == gate_kind::input) names[k] = verilog ? "in[" + std::to_string(g.a) + "]" : v.x + "(" + std::to_string(g.a) + ")";
        else if (g.kind == gate_kind::zero) names[k] = verilog ? "1'b0" : "'0'";
        else if (g.kind == gate_kind::one) names[k] = verilog ? "1'b1" : "'1'";
        else names[k] = (verilog ? "t" : v.gate) + std::to_string(++gates);
    }
    return names;
}

std::string head_comment(const record& r, const wiring& w, const net& n, const char* c) {
    const std::string marker = std::string(c) + " ";
    std::ostringstream text;
    text << marker << "S-box " << sbox_comment(w.computes) << ": " << w.source << ", " << instruction_count(r)
         << " instructions, " << n.gates() << " gates (and, or, xor, not"
         << (wired_nots(w) ? "; " + std::to_string(wired_nots(w)) + " of them for complemented inputs or outputs" : "")
         << ")" << (n.movs ? "; " + std::to_string(n.movs) + " mov" + (n.movs > 1 ? "s are wires" : " is a wire") : "")
         << ".\n"
         << wiring_comment(r, w, marker.c_str());
    return text.str();
}

void verilog(const record& r, const wiring& w, const std::string& name, bool harness, std::ostream& out) {
    const net n = net_of(r, w);
    const std::vector<std::string> s = signal_names(n, true);
    out << head_comment(r, w, n, "//")
        << "// One lane: in[j] is input bit j, out[i] output bit i; a bitsliced design instantiates it\n"
        << "// once per lane.\n"
        << "module " << name << "(input wire [3:0] in, output wire [3:0] out);\n";
    // The declaration is skipped when there are no gates, which would otherwise leave an empty
    // "wire;".
    if (n.gates()) {
        out << "    wire";
        int count = 0;
        for (size_t k = 0; k < n.values.size(); ++k)
            if (s[k][0] == 't') out << (count++ ? ", " : " ") << s[k];
        out << ";\n";
    }
    for (size_t k = 0; k < n.values.size(); ++k) {
        const gate& g = n.values[k];
        if (s[k][0] != 't') continue;
        // In a Verilog gate primitive the output comes first. The instance g<k> takes the number
        // from its signal t<k>, and not is the only gate with a single input.
        const char* primitive = g.kind == gate_kind::gate_or ? "or" : g.kind == gate_kind::gate_and ? "and"
                                : g.kind == gate_kind::gate_xor ? "xor" : "not";
        out << "    " << primitive << " g" << s[k].substr(1) << " (" << s[k] << ", " << s[g.a];
        if (g.b >= 0) out << ", " << s[g.b];
        out << ");  // " << g.note << "\n";
    }
    // An output may be driven straight from an input bit or a constant literal when no gate
    // computes it.
    for (int i = 0; i < 4; ++i) out << "    assign out[" << i << "] = " << s[n.outputs[i]] << ";\n";
    out << "endmodule\n";
    if (!harness) return;
    out << "\n// Testbench: drives the 16 inputs, prints each wrong output, and ends with $fatal (a nonzero\n"
        << "// exit status) when any is wrong.\n"
        << "module " << name << "_harness;\n"
        << "    reg [3:0] x;\n    wire [3:0] y;\n    reg [3:0] expected [0:15];\n    integer i, wrong;\n"
        << "    " << name << " dut (.in(x), .out(y));\n"
        << "    initial begin\n";
    // The expected value of each input, written as a 4-bit decimal literal.
    for (int x = 0; x < 16; ++x) out << "        expected[" << x << "] = 4'd" << w.computes[x] << ";\n";
    out << "        wrong = 0;\n"
        << "        for (i = 0; i < 16; i = i + 1) begin\n"
        << "            x = i;\n            #1;\n"
        << "            if (y !== expected[i]) begin\n"
        << "                $display(\"" << name << ": input %0d gives %0d, not %0d\", i, y, expected[i]);\n"
        << "                wrong = wrong + 1;\n"
        << "            end\n"
        << "        end\n"
        << "        if (wrong == 0) $display(\"" << name << ": all 16 inputs give the S-box\");\n"
        << "        else $fatal(1, \"" << name << ": %0d of 16 inputs wrong\", wrong);\n"
        << "        $finish;\n"
        << "    end\n"
        << "endmodule\n";
}

void vhdl(const record& r, const wiring& w, const std::string& name, bool harness, std::ostream& out) {
    const net n = net_of(r, w);
    // Computed once, so the entity's ports, the gate signals and the testbench's signals all use
    // the same names.
    const vhdl_names v = vhdl_names_for(name);
    const std::vector<std::string> s = signal_names(n, false, v);
    out << head_comment(r, w, n, "--")
        << "-- One lane: " << v.x << "(j) is input bit j, " << v.y
        << "(i) output bit i (in and out are VHDL's own words); a\n"
        << "-- bitsliced design instantiates it once per lane.\n"
        << "library ieee;\nuse ieee.std_logic_1164.all;\n\n"
        << "entity " << name << " is\n"
        << "    port (" << v.x << " : in std_logic_vector(3 downto 0); " << v.y << " : out std_logic_vector(3 downto 0));\n"
        << "end entity " << name << ";\n\n"
        << "architecture gates of " << name << " is\n";
    if (n.gates()) {
        out << "    signal";
        int count = 0;
        for (size_t k = 0; k < n.values.size(); ++k)
            if (is_gate(n.values[k])) out << (count++ ? ", " : " ") << s[k];
        out << " : std_logic;\n";
    }
    out << "begin\n";
    for (size_t k = 0; k < n.values.size(); ++k) {
        const gate& g = n.values[k];
        if (!is_gate(g)) continue;
        out << "    " << s[k] << " <= ";
        if (g.kind == gate_kind::gate_not) out << "not " << s[g.a];
        else
            out << s[g.a] << (g.kind == gate_kind::gate_or ? " or " : g.kind == gate_kind::gate_and ? " and " : " xor ")
                << s[g.b];
        out << ";  -- " << g.note << "\n";
    }
    // A constant becomes '0' or '1' here, and an input bit becomes x(j).
    for (int i = 0; i < 4; ++i) out << "    " << v.y << "(" << i << ") <= " << s[n.outputs[i]] << ";\n";
    out << "end architecture gates;\n";
    if (!harness) return;
    out << "\n-- Testbench: drives the 16 inputs, reports each wrong output, and fails (severity\n"
        << "-- failure, a nonzero exit status) when any is wrong.\n"
        << "library ieee;\nuse ieee.std_logic_1164.all;\nuse ieee.numeric_std.all;\n\n"
        << "entity " << name << "_harness is\nend entity " << name << "_harness;\n\n"
        << "architecture check of " << name << "_harness is\n"
        << "    type table is array (0 to 15) of natural;\n"
        << "    constant expected : table := (" << expected_table(w.computes) << ");\n"
        << "    signal " << v.x << ", " << v.y << " : std_logic_vector(3 downto 0);\n"
        << "begin\n"
        << "    dut : entity work." << name << " port map (" << v.x << " => " << v.x << ", " << v.y << " => " << v.y
        << ");\n"
        << "    process\n        variable wrong : natural := 0;\n    begin\n"
        << "        for i in 0 to 15 loop\n"
        << "            " << v.x << " <= std_logic_vector(to_unsigned(i, 4));\n"
        << "            wait for 1 ns;\n"
        << "            if " << v.y << " /= std_logic_vector(to_unsigned(expected(i), 4)) then\n"
        << "                report \"" << name << ": input \" & integer'image(i) & \" gives \" &\n"
        << "                       integer'image(to_integer(unsigned(" << v.y << "))) & \", not \" & integer'image(expected(i));\n"
        << "                wrong := wrong + 1;\n"
        << "            end if;\n"
        << "        end loop;\n"
        << "        assert wrong = 0 report \"" << name << ": \" & integer'image(wrong) & \" of 16 inputs wrong\" severity failure;\n"
        << "        report \"" << name << ": all 16 inputs give the S-box\";\n"
        << "        wait;\n"
        << "    end process;\n"
        << "end architecture check;\n";
}

}  // namespace

// Every lang other than "verilog" produces VHDL.
void emit_hdl(const record& r, const wiring& w, const std::string& lang, const std::string& name, bool harness,
              std::ostream& out) {
    if (lang == "verilog") verilog(r, w, name, harness, out);
    else vhdl(r, w, name, harness, out);
}
