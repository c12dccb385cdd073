// sbtool emit in every language with --harness: each output is built or simulated with the
// system's tool where it is installed and its self-test must pass on all 16 inputs, for
// PRESENT (a constructive record), a relabelled cipher S-box, a program with constants and a
// wiring that complements inputs and outputs; a corrupted program must fail the self-test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>

#include "analysis/emit.h"
#include "find/portfolio.h"
#include "tools_support.h"

namespace {

struct language_case {
    const char* lang;
    const char* file;     // the file the code is written to
    const char* tool;     // a program that must be installed, or nullptr
    const char* build;    // shell command run in the directory, NAME standing for the name
    bool runs;            // the command runs the self-test (not only assembles it)
    const char* correct;  // the first occurrence of this text in the code, replaced by the next,
    const char* wrong;    // turns a xor into an or
    std::vector<std::string> own_names;  // names the code or its self-test gives its own values
};

const std::vector<std::string> c_own_names = {"expected", "lanes", "words", "in", "out", "expected_tested"};

const language_case languages[] = {
    {"c", "f.c", "cc", "cc -std=c99 -Wall -Wextra -Werror -o t f.c && ./t", true, " ^= ", " |= ", c_own_names},
    {"sse2", "f.c", "cc", "cc -std=c99 -Wall -Wextra -Werror -o t f.c && ./t", true, "_mm_xor_si128(r", "_mm_or_si128(r",
     c_own_names},
    {"avx2", "f.c", "cc", "cc -std=c99 -Wall -Wextra -Werror -mavx2 -o t f.c && ./t", true, "_mm256_xor_si256(r",
     "_mm256_or_si256(r", c_own_names},
    // The function alone, for AArch64: its self-test needs an AArch64 C library.
    {"neon", "f.c", "clang",
     "sed '/Self-test/,$d' f.c > g.c && clang --target=aarch64-linux-gnu -ffreestanding -std=c99 -Wall -Wextra -Werror "
     "-c g.c",
     false, "", "", {}},
    {"asm", "f.s", "cc", "cc -o t f.s && ./t", true, "\txor\t%", "\tor\t%", {}},
    {"arm64", "f.s", "aarch64-linux-gnu-as", "aarch64-linux-gnu-as -o f.o f.s", false, "", "", {}},
    {"riscv64", "f.s", "riscv64-linux-gnu-as", "riscv64-linux-gnu-as -o f.o f.s", false, "", "", {}},
    {"verilog", "f.v", "iverilog", "iverilog -o t f.v && vvp -n t", true, "    xor g", "    or g", {}},
    {"vhdl", "f.vhd", "ghdl",
     "ghdl -a --std=08 f.vhd && ghdl -e --std=08 NAME_harness && ghdl -r --std=08 NAME_harness", true, " xor ", " or ",
     {"t1", "T2", "tt1", "x", "Y", "gates", "dut", "expected"}},
    {"python", "f.py", "python3", "python3 f.py", true, " ^= ", " |= ",
     {"expected", "sys", "range", "print", "sum", "self_test", "sbox", "x"}},
};

class EmitLanguages : public ::testing::TestWithParam<language_case> {};

bool installed(const std::string& tool) {
    return shell("command -v " + quoted(tool) + " >/dev/null").status == 0;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
    return text;
}

// The number the first comment states before `what` ("23 machine instructions"), -1 if none.
long stated(const std::string& code, const std::string& what) {
    std::smatch m;
    return std::regex_search(code, m, std::regex("(\\d+) " + what)) ? std::stol(m[1]) : -1;
}

// Checks what the code's comment says it counts against the code itself.
void check_counts(const std::string& lang, const std::string& name, const std::string& code) {
    const std::vector<std::string> lines = lines_of(code);
    if (lang == "arm64" || lang == "riscv64") {
        long in_function = 0;
        bool inside = false;
        for (const std::string& l : lines) {
            if (l == name + ":") inside = true;
            else if (inside && l[0] == '\t') {
                ++in_function;
                const std::string mnemonic = l.substr(1, l.find('\t', 1) - 1);
                const bool copy = mnemonic == "mov" || mnemonic == "mv";
                EXPECT_FALSE(copy && l.find('#') == std::string::npos) << "a copy that renaming removes: " << l;
                if (l == "\tret") inside = false;
            }
        }
        EXPECT_EQ(stated(code, "machine instructions"), in_function) << code;
    }
    if (lang == "verilog" || lang == "vhdl") {
        const std::regex gate(lang == "verilog" ? "    (and|or|xor|not) g\\d+ .*" : "    t\\d+ <= .*");
        long gates = 0;
        for (const std::string& l : lines) gates += std::regex_match(l, gate);
        EXPECT_EQ(stated(code, "gates"), gates) << code;
    }
}

// Builds or simulates the code in a directory of its own; the command's result.
tool_result built(const language_case& c, const std::string& name, const std::string& code) {
    const std::string dir = make_temp_dir();
    write_file(dir + "/" + c.file, code);
    const tool_result r = shell("cd " + quoted(dir) + " && (" + replaced(c.build, "NAME", name) + ") 2>&1");
    shell("rm -rf " + quoted(dir));
    return r;
}

TEST_P(EmitLanguages, SelfTestPassesOnEveryInput) {
    const language_case& c = GetParam();
    if (!installed(c.tool)) GTEST_SKIP() << c.tool << " is not installed";
    if (std::string(c.lang) == "avx2" && shell("grep -qw avx2 /proc/cpuinfo").status != 0)
        GTEST_SKIP() << "this CPU has no AVX2";
    const std::string dir = make_temp_dir();
    write_file(dir + "/present.txt", read_file(std::string(TEST_LIST_DIR) + "/present.construct.txt"));
    write_file(dir + "/ciphers.txt", read_file(std::string(TEST_LIST_DIR) + "/ciphers-one-pass.prgs1b.txt"));
    // PRESENT's record with an all-ones constant XORed into register 3 and complemented back.
    std::string constants = read_file(dir + "/present.txt");
    constants.replace(constants.find(" r 18 "), 6, " r 21 ");
    write_file(dir + "/constants.txt", constants + "movc 4,#65535\nxor 3,4\nnot 3\n");
    const std::vector<std::vector<std::string>> requests = {
        {"present.txt", "1"},
        {"--sbox", "e4b238091a7f6c5d", "ciphers.txt", "3"},  // Piccolo, relabelled
        {"--sbox", "e4b238091a7f6c5d", "--inverse", "ciphers.txt", "11"},
        {"constants.txt", "1"},
    };
    std::vector<std::string> codes;
    for (const std::vector<std::string>& request : requests) {
        std::vector<std::string> args = {"emit", "--lang", c.lang, "--harness", "--name", "sbox"};
        args.insert(args.end(), request.begin(), request.end());
        const tool_result e = sbtool_program(args, dir);
        ASSERT_EQ(e.status, 0) << e.err;
        codes.push_back(e.out);
    }
    // PRESENT's record with inputs 0 and 2 and outputs 0 and 3 complemented, as find wires a
    // program that computes an S-box up to constants XORed to its inputs and outputs.
    const record present = find_record(dir + "/present.txt", 1);
    sbox_values target{};
    for (int x = 0; x < 16; ++x) target[x] = present.sbox[x ^ 5] ^ 9;
    const program_match complemented{relabelling{{0, 1, 2, 3}, {0, 1, 2, 3}}, 5, 9};
    codes.push_back(code_for(present, complemented, target, c.lang, "sbox", "a test", true));
    EXPECT_NE(codes.back().find("r0=~in[0] r1=in[1] r2=~in[2] r3=in[3]  out[0]=~r0"), std::string::npos) << codes.back();
    for (const std::string& code : codes) {
        check_counts(c.lang, "sbox", code);
        const tool_result r = built(c, "sbox", code);
        EXPECT_EQ(r.status, 0) << r.out << code;
        if (c.runs) {
            EXPECT_NE(r.out.find("sbox: all 16 inputs give the S-box"), std::string::npos) << r.out;
        }
    }
    // The self-test can fail: the first xor of the code made an or.
    if (c.runs) {
        const std::string corrupted = codes[0];
        const size_t at = corrupted.find(c.correct);
        ASSERT_NE(at, std::string::npos) << codes[0];
        const tool_result r = built(c, "sbox", std::string(corrupted).replace(at, std::strlen(c.correct), c.wrong));
        EXPECT_NE(r.status, 0) << r.out;
        EXPECT_EQ(r.out.find("sbox: all 16 inputs give the S-box"), std::string::npos) << r.out;
    }
    // The code's own names are scoped or chosen apart from the function's: any of them may name it.
    for (const std::string& name : c.own_names) {
        const tool_result e = sbtool_program({"emit", "--lang", c.lang, "--harness", "--name", name, "present.txt", "1"}, dir);
        ASSERT_EQ(e.status, 0) << e.err;
        const tool_result r = built(c, name, e.out);
        EXPECT_EQ(r.status, 0) << r.out << e.out;
        if (c.runs) {
            EXPECT_NE(r.out.find(name + ": all 16 inputs give the S-box"), std::string::npos) << r.out;
        }
    }
    shell("rm -rf " + quoted(dir));
}

// The files of find --lang beside NAME.c: each names the S-box on its first line, holds the
// code of emit --sbox in its language (or says that no program has been found), passes the
// language's own tool (a picture, one per program, parses as XML), and is the find's own, so
// that a second find writes it again, while a user's file of that name stops the find.
TEST(FindLanguages, FilesBesideTheCFile) {
    find_definition d;
    d.named = {{parse_sbox_text("c56b90ad3ef84712", "", true), "PRESENT", "PRESENT"}};
    d.searched = {0};
    d.list_of = {0};
    portfolio p(d);
    p.set_code_languages({"verilog", "vhdl", "python", "c", "svg"});
    ASSERT_EQ(p.take_output(0, read_file(std::string(TEST_LIST_DIR) + "/present.construct.txt")), "");
    const std::string dir = make_temp_dir();
    const std::string xml_check = "python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' ";
    const struct {
        const char* file;
        const char* head;
        const char* check;  // a command that must accept the file, or nullptr
        bool direct, inverse;  // whether it holds the program for the S-box, the note for its inverse
    } files[] = {
        {"PRESENT.c", "/* PRESENT (c56b90ad3ef84712) and its inverse", nullptr, true, true},
        {"PRESENT.v", "// PRESENT (c56b90ad3ef84712) and its inverse", "iverilog -o /dev/null PRESENT.v", true, true},
        {"PRESENT.vhd", "-- PRESENT (c56b90ad3ef84712) and its inverse", "ghdl -a --std=08 PRESENT.vhd", true, true},
        {"PRESENT.py", "# PRESENT (c56b90ad3ef84712) and its inverse",
         "python3 -c 'exec(open(\"PRESENT.py\").read()); print(PRESENT([43690, 52428, 61680, 65280], 65535))'", true,
         true},
        {"PRESENT.svg", "<!-- PRESENT (c56b90ad3ef84712) and its inverse", "PRESENT.svg", true, false},
        {"PRESENT_inverse.svg", "<!-- PRESENT (c56b90ad3ef84712) and its inverse", "PRESENT_inverse.svg", false, true},
    };
    const std::vector<code_file> code = p.code();
    ASSERT_EQ(code.size(), 6u);
    for (size_t k = 0; k < code.size(); ++k) {
        EXPECT_EQ(code[k].name, files[k].file);
        EXPECT_EQ(code[k].text.rfind(files[k].head, 0), 0u) << code[k].text;
        EXPECT_EQ(code[k].text.find("No program for the inverse has been found yet.") != std::string::npos,
                  files[k].inverse) << code[k].text;
        write_file(dir + "/" + code[k].name, code[k].text);
        if (!files[k].check) continue;
        EXPECT_EQ(code[k].text.find("member 0, record 1, 18 instructions") != std::string::npos, files[k].direct)
            << code[k].text;
        const bool picture = code[k].name.find(".svg") != std::string::npos;
        const std::string check = (picture ? xml_check : "") + files[k].check;
        const std::string tool = check.substr(0, check.find(' '));
        if (!installed(tool)) {
            std::cout << tool << " is not installed: " << code[k].name << " is not checked\n";
            continue;
        }
        const tool_result r = shell("cd " + quoted(dir) + " && " + check + " 2>&1");
        EXPECT_EQ(r.status, 0) << r.out << code[k].text;
        if (picture) continue;
        // PRESENT's output bits as truth tables over the 16 inputs.
        std::string tables;
        for (int i = 0; i < 4; ++i) {
            int word = 0;
            for (int x = 0; x < 16; ++x) word |= ((d.named[0].values[x] >> i) & 1) << x;
            tables += (i ? ", " : "[") + std::to_string(word);
        }
        if (tool == "python3") {
            EXPECT_EQ(r.out, tables + "]\n");
        }
    }
    EXPECT_EQ(foreign_code_file(d, dir, {"verilog", "vhdl", "python", "svg"}), "");
    write_file(dir + "/PRESENT.v", "module mine; endmodule\n");
    EXPECT_EQ(foreign_code_file(d, dir, {"python"}), "");
    EXPECT_EQ(foreign_code_file(d, dir, {"python", "verilog"}), dir + "/PRESENT.v");
    write_file(dir + "/PRESENT_inverse.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n");
    EXPECT_EQ(foreign_code_file(d, dir, {"svg"}), dir + "/PRESENT_inverse.svg");
    shell("rm -rf " + quoted(dir));
}

// Names that would end the first line's comment or change what the file means (an XML
// comment's "-->" and "--", C's "*/", line ends, Python's coding declaration, a noncharacter no
// XML document may hold), and names that the code gives its own values (t1, x, expected): in
// every language of find --lang, the first line stays one comment that holds the name, and
// each file passes its language's tool where it is installed, Python's running nothing.
TEST(FindLanguages, HostileNamesStayInTheirComments) {
    const std::vector<std::string> names = {
        "PR --> <script>alert(1)</script> <!-- x", "a */ int injected = 1; /* b", "line\nend\rhere",
        "a--b---c", "coding:nonexistent x", "coding=utf-16 y", "nonchar \xef\xbf\xbf z", "t1", "x", "expected"};
    const std::string piccolo = "e4b238091a7f6c5d";
    find_definition d;  // Piccolo's S-box, and its inverse, under every name
    for (const std::string& name : names) d.named.push_back({parse_sbox_text(piccolo, "", true), "", name});
    d.searched = {0};
    d.list_of.assign(names.size(), 0);
    portfolio p(d);
    const std::vector<std::string> all = {"sse2", "avx2", "neon", "asm", "arm64", "riscv64", "verilog", "vhdl",
                                          "python", "dot", "svg"};
    p.set_code_languages(all);
    ASSERT_EQ(p.take_output(0, read_file(std::string(TEST_LIST_DIR) + "/ciphers-one-pass.prgs1b.txt")), "");
    ASSERT_EQ(foreign_code_file(d, "", all), "");
    const struct {
        const char* extension;
        const char* open;               // how the first line's comment opens
        std::vector<std::string> ends;  // what may not stand in it: what closes it, a coding declaration
        const char* check;              // a command that must accept file F, when installed
    } rules[] = {
        {".c", "/* ", {"*/"}, "cc -std=c99 -Wall -Wextra -Werror -c F -o /dev/null"},
        {".sse2.c", "/* ", {"*/"}, "cc -std=c99 -Wall -Wextra -Werror -c F -o /dev/null"},
        {".avx2.c", "/* ", {"*/"}, "cc -std=c99 -mavx2 -Wall -Wextra -Werror -c F -o /dev/null"},
        {".neon.c", "/* ", {"*/"},
         "clang --target=aarch64-linux-gnu -ffreestanding -std=c99 -Wall -Werror -c F -o /dev/null"},
        {".x86_64.s", "# ", {"\r"}, "as F -o /dev/null"},
        {".arm64.s", "// ", {"\r"}, "aarch64-linux-gnu-as F -o /dev/null"},
        {".riscv64.s", "# ", {"\r"}, "riscv64-linux-gnu-as F -o /dev/null"},
        {".v", "// ", {"\r"}, "iverilog -o /dev/null F"},
        {".vhd", "-- ", {"\r"}, "ghdl -a --std=08 --workdir=. F"},
        {".py", "# ", {"coding:", "coding="}, "python3 F"},
        {".dot", "// ", {"\r"}, "dot -Tsvg -o /dev/null F"},
        {".svg", "<!-- ", {"--"}, "python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' F"},
    };
    const std::vector<code_file> code = p.code();
    ASSERT_EQ(code.size(), names.size() * (all.size() + 2));  // NAME.c, and two pictures
    const std::string dir = make_temp_dir();
    for (const code_file& c : code) {
        const auto& rule = *std::find_if(std::begin(rules), std::end(rules), [&](const auto& r) {
            const std::string e = r.extension;
            return c.name.size() > e.size() && c.name.compare(c.name.size() - e.size(), e.size(), e) == 0 &&
                   (e != ".c" || c.name.find('.') == c.name.size() - 2);
        });
        const std::string head = lines_of(c.text)[0];
        const size_t name_end = head.find(" (" + piccolo + ")");
        ASSERT_EQ(head.rfind(rule.open, 0), 0u) << c.name << ": " << head;
        ASSERT_NE(name_end, std::string::npos) << c.name << ": " << head;
        const std::string name = head.substr(std::strlen(rule.open), name_end - std::strlen(rule.open));
        for (const std::string& end : rule.ends) EXPECT_EQ(name.find(end), std::string::npos) << c.name << ": " << head;
        write_file(dir + "/" + c.name, c.text);
        const std::string check = rule.check;
        if (!installed(check.substr(0, check.find(' ')))) continue;
        const tool_result r = shell("cd " + quoted(dir) + " && " + replaced(check, "F", quoted(c.name)) + " 2>&1");
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.out << c.text;
        EXPECT_EQ(r.out, "") << c.name;
    }
    shell("rm -rf " + quoted(dir));
}

INSTANTIATE_TEST_SUITE_P(EveryLanguage, EmitLanguages, ::testing::ValuesIn(languages),
                         [](const ::testing::TestParamInfo<language_case>& info) { return std::string(info.param.lang); });

}  // namespace
