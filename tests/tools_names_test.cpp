// Hostile S-box names and a record with a nop, in what find and emit write of them.
#include <gtest/gtest.h>

#include <tuple>

#include "find/find_plan.h"
#include "find/portfolio.h"
#include "tools_json_reader.h"
#include "tools_support.h"

namespace {

// Record 1 of a real search (S-box d409feab5c817623, eight instructions) with a nop after its
// fifth instruction, which is `fifth` instead of "mov 4,2" (the same as "xor 4,2" from a zero).
std::string record_with_nop(const std::string& fifth = "mov 4,2") {
    std::string text = read_file(std::string(TEST_LIST_DIR) + "/easy.exhaustive-8.prgs1b.txt");
    text = text.substr(text.find("found 1 "), text.find("found 2 ") - text.find("found 1 "));
    return text.replace(text.find("mov 4,2\n"), 8, fifth + "\nnop\n").replace(text.find(" r 8 "), 5, " r 9 ");
}

TEST(FindNames, CodeCompilesAndNamesShowAsWritten) {
    const std::vector<std::string> names = {
        "x */ int injected = 42; /*", "asm", "typeof", "uint64_t", "int8_t", "UINT64_C", "linux", "main", "bool",
        std::string(300, 'a'), "\xce\xa3-box", "\xce\xa9-box", "tab\tand \x1b[31mred", "caf\xc3\xa9 \xff", "/*/"};
    find_definition d;  // the record's S-box under every name
    for (const std::string& name : names) d.named.push_back({parse_sbox_text("d409feab5c817623", "", true), "", name});
    d.searched = {0};  // one list, which member 0 searches for all of them
    d.list_of.assign(names.size(), 0);
    portfolio p(d);
    ASSERT_EQ(p.take_output(0, record_with_nop()), "");
    const std::string dir = make_temp_dir(), text = p.text();
    const std::vector<code_file> code = p.code();
    json_value json;
    ASSERT_TRUE(parse_json(p.json(), json) && code.size() == names.size());
    // Each file, a short name, compiles alone in three dialects and defines its function only.
    for (size_t k = 0; k < names.size(); ++k) {
        write_file(dir + "/" + code[k].name, code[k].text);
        for (const char* dialect : {"c99 -pedantic-errors", "gnu11", "gnu2x"})
            EXPECT_EQ(shell("cd " + quoted(dir) + " && cc -c -Wall -Wextra -Werror -std=" + dialect + " -o f.o " +
                            quoted(code[k].name) + " 2>&1 && nm -g --defined-only f.o | cut -c20-").out,
                      code[k].name.substr(0, code[k].name.size() - 2) + "\n") << dialect << "\n" << code[k].text;
        EXPECT_NE(code[k].text.find(", 8 instructions"), std::string::npos) << "a nop is no instruction";
        EXPECT_EQ(json["sboxes"][k]["shortest"]["length"].integer(), 8);
    }
    // find.txt and the comments: names whole, UTF-8 as written, control bytes escaped, columns
    // aligned by characters.
    for (const auto& [k, shown, characters] : std::vector<std::tuple<int, std::string, size_t>>{
             {9, std::string(300, 'a'), 300}, {10, "\xce\xa3-box", 5}, {12, "tab\\tand \\x1b[31mred", 20},
             {13, "caf\xc3\xa9 \\xff", 9}}) {
        const std::string row = shown + std::string(302 - characters, ' ') + "d409feab5c817623  8    0       1  ";
        EXPECT_NE(text.find("\n" + row), std::string::npos) << row << "\n" << text;
        EXPECT_EQ(code[k].text.rfind("/* " + shown + " (", 0), 0u) << code[k].text;
    }
}

TEST(Emit, NopsAndRegistersWrittenFirst) {
    const std::string dir = make_temp_dir();
    for (const auto& [fifth, zeroed] : {std::pair<std::string, bool>{"mov 4,2", false}, {"xor 4,2", true}}) {
        write_file(dir + "/prgs1b.txt", record_with_nop(fifth));
        const tool_result a = sbtool_program({"emit", "--lang", "asm", "--name", "f", "prgs1b.txt", "1"}, dir);
        EXPECT_NE(a.out.find(": record 1, 8 instructions.\n"), std::string::npos) << a.out;
        EXPECT_EQ(a.out.find("nop"), std::string::npos) << a.out;
        EXPECT_EQ(a.out.find("\tmov\t$0, %r9\n") != std::string::npos, zeroed) << fifth << "\n" << a.out;  // register 4
        write_file(dir + "/f.s", a.out);  // run on the sixteen inputs, one a lane: the S-box's coordinates
        write_file(dir + "/main.c", "#include <stdint.h>\nvoid f(const uint64_t*, uint64_t*);\nint main(void) {\n"
                                    "uint64_t in[4] = {0xaaaa, 0xcccc, 0xf0f0, 0xff00}, o[4]; f(in, o);\nreturn ((o[0] & "
                                    "0xffff) != 0x9999) + ((o[1] & 0xffff) != 0xf0f0) + ((o[3] & 0xffff) != 0x06f9);\n}\n");
        EXPECT_EQ(shell("cd " + quoted(dir) + " && cc -o run main.c f.s && ./run").status, 0) << a.out;
    }
}

}  // namespace
