// sbtool construct and sbtool shrink end to end: their records pass sbtool check and turn into
// C with sbtool emit, shrinking never lengthens a record, and bad input is refused.
#include <gtest/gtest.h>

#include <map>

#include "child_process.h"
#include "formats/record.h"
#include "tools_support.h"

namespace {

// Report number -> program length of every record in a search output.
std::map<long, long> lengths_of(const std::string& path) {
    std::map<long, long> lengths;
    for (const raw_record& raw : split_output(read_file(path)).records) {
        record r;
        std::string problem;
        if (parse_record(raw, r, problem)) lengths[r.number] = r.length;
    }
    return lengths;
}

TEST(ConstructCommand, RecordsPassCheckEmitAndShrink) {
    const std::string dir = make_temp_dir();
    // PRESENT and PRINCE (the search reaches no program for the latter), each computed exactly;
    // PRINCE's name holds control characters, which reach the terminal escaped.
    write_file(dir + "/named.txt", "c56b90ad3ef84712\nbf32ac916780e5d4  # PRINCE \x1b[2J\x07\n");
    tool_result r = sbtool_program({"construct", "--time", "2", "--variants", "none", "@named.txt"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    write_file(dir + "/built.txt", r.out);
    EXPECT_EQ(lines_of(r.err).size(), 2u) << r.err;
    EXPECT_NE(r.err.find("sbtool construct: PRINCE \\x1b[2J\\x07: record 2, "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("computes the S-box bf32ac916780e5d4"), std::string::npos) << r.err;

    r = sbtool_program({"check", "built.txt"}, dir);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("2 passed, 0 failed"), std::string::npos) << r.out;
    // The C code for the S-boxes themselves: PRINCE's record computes it exactly, PRESENT's
    // computes it or its inverse.
    r = sbtool_program({"emit", "--sbox", "bf32ac916780e5d4", "built.txt", "2"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("(0xbf32ac916780e5d4)"), std::string::npos) << r.out;

    // Shrinking the constructed records and a search's records keeps them correct and never
    // longer.
    write_file(dir + "/search.txt", read_file(std::string(TEST_LIST_DIR) + "/ciphers-one-pass.prgs1b.txt"));
    for (const char* name : {"built.txt", "search.txt"}) {
        r = sbtool_program({"shrink", "--time", "2", name}, dir);
        ASSERT_EQ(r.status, 0) << r.err;
        write_file(dir + "/shrunk.txt", r.out);
        const tool_result check = sbtool_program({"check", "shrunk.txt"}, dir);
        EXPECT_EQ(check.status, 0) << check.out;
        const std::map<long, long> before = lengths_of(dir + "/" + std::string(name)), after = lengths_of(dir + "/shrunk.txt");
        ASSERT_EQ(before.size(), after.size());
        for (const auto& [number, length] : before) EXPECT_LE(after.at(number), length) << name << " " << number;
    }
    // A program file with the S-box it computes: mov 4,0 is dead, the two xors cancel.
    write_file(dir + "/program.txt", "xor 0,1\nmov 4,0\nxor 2,3\nxor 2,3\n");
    r = sbtool_program({"shrink", "--sbox", "0132457689bacdfe", "program.txt"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("found 1 r 1 "), std::string::npos) << r.out;

    // Refusals: usage errors (2) and bad data (1), each one line on standard error.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } refusals[] = {
        {{"construct"}, 2, "missing"},
        {{"construct", "--time", "soon", "c56b90ad3ef84712"}, 2, "--time takes a duration"},
        {{"construct", "--variants", "outputs", "c56b90ad3ef84712"}, 2, "--variants takes"},
        {{"construct", "c56b90ad3ef84711"}, 1, ""},
        {{"shrink", "--sbox", "c56b90ad3ef84712", "program.txt"}, 1, "no register holds output bit"},
        {{"shrink", "--sbox", "0123456789abcdef", "nowhere.txt"}, 1, "cannot be opened"},
    };
    write_file(dir + "/bad.txt", "xor 0,5\n");
    for (const auto& row : refusals) {
        const tool_result bad = sbtool_program(row.args, dir);
        EXPECT_EQ(bad.status, row.status) << row.args[0] << " " << bad.err;
        EXPECT_NE(bad.err.find(row.says), std::string::npos) << bad.err;
        EXPECT_EQ(lines_of(bad.err).size(), 1u) << bad.err;
        EXPECT_TRUE(bad.out.empty()) << bad.out;
    }
    const tool_result bad = sbtool_program({"shrink", "--sbox", "0123456789abcdef", "bad.txt"}, dir);
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("five-register machine"), std::string::npos) << bad.err;
}

}  // namespace
