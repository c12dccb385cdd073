// sbtool best: the shortest program per S-box, the total with the inverse, the order, several
// files merged, and the JSON form.
#include <gtest/gtest.h>

#include <set>

#include "child_process.h"
#include "tools_json_reader.h"
#include "tools_support.h"

namespace {

using values = std::array<int, 16>;

// Joins the sixteen values with two spaces, the spacing of the "s " and "i " lines that best
// repeats, e.g. "12  5  6 ..." for PRESENT.
std::string values_text(const values& v) {
    std::string t;
    for (int x = 0; x < 16; ++x) t += (x ? "  " : "") + std::to_string(v[x]);
    return t;
}

values inverse_of(const values& v) {
    // inv[v[x]] = x, so for PRESENT inv[0] = 5 because present[5] = 0; with a repeated value, as
    // in the not-bijective test, a later x overwrites an earlier one and unhit entries stay 0, all
    // indices still within 0..15.
    values inv{};
    for (int x = 0; x < 16; ++x) inv[v[x]] = x;
    return inv;
}

// A record of the search's layout whose program, `length` (at least 4) nop and movc lines,
// computes s; best reads only the report number, the length, the S-box and the program.
std::string record_text(int number, const values& s, int length) {
    // The found line, two empty lines, four register lines and the s and i lines make nine head
    // lines, so the S-box sits at offset 7 from the found line and the program starts at offset 9;
    // the r field must equal the instruction count or best refuses the record.
    std::string t = "found " + std::to_string(number) + " r " + std::to_string(length) + " o 1 n 0\n\n\n";
    // The four register lines hold zero tables; they only keep the layout.
    for (int i = 0; i < 4; ++i) t += std::to_string(i) + "  1  0000000000000000   0000000000000000 \n";
    t += "s " + values_text(s) + "\ni " + values_text(inverse_of(s)) + "\n";
    // length - 4 nops plus the four movc lines below make exactly length instructions.
    for (int i = 4; i < length; ++i) t += "nop\n";
    for (int i = 0, table = 0; i < 4; ++i, table = 0) {
        // Bit x of table is bit i of s[x], the truth table of output bit i: for PRESENT and i = 0,
        // s[0] = 12 leaves bit 0 clear and s[1] = 5 sets bit 1. The loop's increment resets table
        // for the next bit.
        for (int x = 0; x < 16; ++x) table |= ((s[x] >> i) & 1) << x;
        t += "movc " + std::to_string(i) + ",#" + std::to_string(table) + "\n";
    }
    return t;
}

// The lines that precede the first record; a "Starting N" line also comes between passes, and the
// first test adds "Starting 1" in mid-file to show best reads records across it.
const std::string header = "Parameters 1  4  3  20000  1  29  216750081\nPrograms  15  7  11  14\nStarting 0\n";
const values present = {12, 5, 6, 11, 9, 0, 10, 13, 3, 14, 15, 8, 4, 7, 1, 2};
const values gift = {1, 10, 4, 12, 6, 15, 3, 9, 2, 13, 11, 7, 5, 0, 8, 14};

// Writes text as prgs1b.txt in a fresh directory and runs best there with no file argument, so
// best reads that default name.
tool_result best_of(const std::string& text) {
    const std::string dir = make_temp_dir();
    write_file(dir + "/prgs1b.txt", text);
    return sbtool_program({"best"}, dir);
}

TEST(Best, ShortestProgramPerSboxSortedByValues) {
    // PRESENT appears at lengths 12, 10 and 10 across two passes and GIFT at 14 and 15; no line
    // gets a t field because neither S-box's inverse is in the file.
    const tool_result r = best_of(header + record_text(1, present, 12) + record_text(2, gift, 14) +
                                  record_text(3, present, 10) + "Starting 1\n" + record_text(4, present, 10) +
                                  record_text(5, gift, 15));
    EXPECT_EQ(r.status, 0) << r.err;
    // GIFT (starting with 1) sorts before PRESENT (starting with 12); of two programs of the
    // shortest length the earlier report is named.
    EXPECT_EQ(r.out, "s " + values_text(gift) + "  r 14  found 2  hex 1a4c6f392db7508e\n" + "s " + values_text(present) +
                         "  r 10  found 3  hex c56b90ad3ef84712\n");
}

TEST(Best, TotalWithTheInverseCountsRenamedRegisters) {
    const values inv = inverse_of(present);
    // The inverse with output bits 0 and 1 exchanged and input bits 0 and 1 exchanged: the
    // same registers renamed.
    values renamed{};
    for (int x = 0; x < 16; ++x) {
        // px swaps bits 0 and 1 of x, and the result swaps bits 0 and 1 of the output: for x = 1,
        // px = 2, inv[2] = 15 because present[15] = 2, and the swap leaves 15 as it is, so
        // renamed[1] = 15.
        const int px = (x & 12) | ((x & 1) << 1) | ((x >> 1) & 1);
        const int y = inv[px];
        renamed[x] = (y & 12) | ((y & 1) << 1) | ((y >> 1) & 1);
    }
    // With PRESENT at length 12 and its exact inverse at 13, both lines show t 25, the sum; the
    // inverse sorts first because it begins with 5.
    const tool_result exact = best_of(header + record_text(1, present, 12) + record_text(2, inv, 13));
    EXPECT_EQ(exact.out, "s " + values_text(inv) + "  r 13  found 2  t 25  hex 5ef8c12db463079a\n" + "s " + values_text(present) +
                             "  r 12  found 1  t 25  hex c56b90ad3ef84712\n");
    // renamed is counted as PRESENT's inverse, so its total is 12 + 11 = 23 although it is not the
    // literal inverse.
    const tool_result r = best_of(header + record_text(1, present, 12) + record_text(2, renamed, 11) +
                                  record_text(3, gift, 9));
    const std::vector<std::string> lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out;
    EXPECT_EQ(lines[0], "s " + values_text(gift) + "  r 9  found 3  hex 1a4c6f392db7508e") << "GIFT's inverse is not reached";
    EXPECT_EQ(lines[1], "s " + values_text(renamed) + "  r 11  found 2  t 23  hex 6fd8c12eb5430a79");
    EXPECT_EQ(lines[2], "s " + values_text(present) + "  r 12  found 1  t 23  hex c56b90ad3ef84712");
    // An involution is its own inverse.
    const values swap_halves = {8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7};
    // t is 4 + 4 = 8: an involution's one program counts once for the S-box and once for its
    // inverse.
    EXPECT_EQ(best_of(header + record_text(1, swap_halves, 4)).out,
              "s " + values_text(swap_halves) + "  r 4  found 1  t 8  hex 89abcdef01234567\n");
}

TEST(Best, CutShortLastRecordIsSkippedAndMalformedRecordsRefused) {
    const std::string whole = header + record_text(1, present, 12) + record_text(2, gift, 14);
    const tool_result cut = best_of(whole.substr(0, whole.size() - 6));
    EXPECT_EQ(cut.status, 0);
    EXPECT_EQ(cut.out, "s " + values_text(present) + "  r 12  found 1  hex c56b90ad3ef84712\n");
    EXPECT_EQ(cut.err, "sbtool best: prgs1b.txt: skipping the record at line 25, cut short by the end of the file\n");
    // A file whose only record is cut short holds no record.
    const std::string one = header + record_text(1, present, 12);
    const tool_result none = best_of(one.substr(0, one.size() - 6));
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out + none.err, "sbtool best: prgs1b.txt: no complete record: the only one, at line 4, is cut short by "
                                   "the end of the file\n");

    std::string bad = header + record_text(1, present, 12) + record_text(2, gift, 14);
    bad.replace(bad.find("r 12"), 4, "r 11");
    const tool_result refused = best_of(bad);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "sbtool best: prgs1b.txt: line 4: record 1: r 11 but the program has 12 instructions\n");

    values twice = present;
    twice[0] = twice[1];
    // Record 1's s line is at 4 + 7 = 11, the line the refusal names.
    const tool_result not_bijective = best_of(header + record_text(1, twice, 4));
    EXPECT_EQ(not_bijective.status, 1);
    EXPECT_EQ(not_bijective.err, "sbtool best: prgs1b.txt: line 11: not a bijective S-box\n");
    // The final movc is replaced by another single instruction, so the count of 14 still holds but
    // the program no longer computes its s line; this message names the record rather than a line.
    const tool_result wrong = best_of(whole.substr(0, whole.rfind("movc 3,#")) + "not 3\n");
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.out + wrong.err, "sbtool best: prgs1b.txt: record 2: the program does not compute the S-box it "
                                     "prints (sbtool check says more)\n");
}

TEST(Best, RealRunListsEachReachedSboxOnce) {
    std::string problem;
    const std::string output = real_search_output(&problem);
    ASSERT_FALSE(output.empty()) << problem;
    const tool_result r = best_of(output);
    EXPECT_EQ(r.status, 0) << r.err;
    std::set<std::string> printed;
    for (const std::string& line : lines_of(output))
        if (line.rfind("s ", 0) == 0) printed.insert(line);
    const std::vector<std::string> lines = lines_of(r.out);
    EXPECT_EQ(lines.size(), printed.size());
    // Best must print one line per distinct s line of the real output, each beginning with exactly
    // that s line before "  r ".
    for (const std::string& line : lines) EXPECT_TRUE(printed.count(line.substr(0, line.find("  r ")))) << line;
}


TEST(Best, SeveralFilesMergeAndNameTheirRecords) {
    const std::string dir = make_temp_dir();
    const values inv = inverse_of(present);
    write_file(dir + "/a.txt", header + record_text(1, present, 12) + record_text(2, gift, 14));
    // The second file's name holds an escape sequence, which the terminal gets made visible.
    const std::string b = "b\x1b[2J.txt";
    write_file(dir + "/" + b, header + record_text(1, gift, 14) + record_text(2, inv, 13) + record_text(3, present, 11));
    // With several files the found field becomes file:record, and PRESENT's total is 13 + 11 = 24
    // from the second file's records; the escape byte 0x1b in b's name is printed as the four
    // characters \x1b.
    const tool_result r = sbtool_program({"best", "a.txt", b}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    // GIFT: the same length in both files, so the earlier file's record; PRESENT: the shorter
    // program of the second file, with its inverse from there as well.
    EXPECT_EQ(r.out, "s " + values_text(gift) + "  r 14  found a.txt:2  hex 1a4c6f392db7508e\n" + "s " + values_text(inv) +
                         "  r 13  found b\\x1b[2J.txt:2  t 24  hex 5ef8c12db463079a\n" + "s " + values_text(present) +
                         "  r 11  found b\\x1b[2J.txt:3  t 24  hex c56b90ad3ef84712\n");
    // One file keeps the plain report numbers.
    EXPECT_EQ(sbtool_program({"best", b}, dir).out.find(":"), std::string::npos);
}

TEST(Best, JsonHoldsEveryLineWithItsProgram) {
    std::string problem;
    const std::string output = real_search_output(&problem);
    ASSERT_FALSE(output.empty()) << problem;
    const std::string dir = make_temp_dir();
    write_file(dir + "/prgs1b.txt", output);
    // The text form is made first from the same file, so each JSON entry can be turned back into
    // its text line and compared.
    const std::vector<std::string> text = lines_of(sbtool_program({"best"}, dir).out);
    const tool_result r = sbtool_program({"best", "--json"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    json_value doc;
    std::string error;
    ASSERT_TRUE(parse_json(r.out, doc, &error)) << error;
    const json_value& sboxes = doc["sboxes"];
    ASSERT_EQ(sboxes.items.size(), text.size());
    const std::vector<std::string> lines = lines_of(output);
    for (size_t k = 0; k < text.size(); ++k) {
        const json_value& s = sboxes[k];
        values v{};
        for (int x = 0; x < 16; ++x) v[x] = static_cast<int>(s["values"][x].integer());
        std::string expected = "s " + values_text(v) + "  r " + std::to_string(s["length"].integer()) + "  found " +
                               std::to_string(s["record"].integer());
        // A total that is not a number stands for a line without a t field.
        if (s["total"].kind == json_value::number) expected += "  t " + std::to_string(s["total"].integer());
        EXPECT_EQ(expected + "  hex " + s["sbox"].text, text[k]);
        EXPECT_EQ(s["file"].text, "prgs1b.txt");
        const std::string hex = "0123456789abcdef";
        // Each character of "sbox" is the lowercase hexadecimal digit of the value at that index.
        for (int x = 0; x < 16; ++x) EXPECT_EQ(s["sbox"].text[x], hex[v[x]]);
        // The program: the lines after the record's nine head lines.
        size_t start = 0;
        while (lines[start].rfind("found " + std::to_string(s["record"].integer()) + " ", 0) != 0) ++start;
        ASSERT_EQ(s["program"].items.size(), static_cast<size_t>(s["length"].integer()));
        for (size_t i = 0; i < s["program"].items.size(); ++i) EXPECT_EQ(s["program"][i].text, lines[start + 9 + i]);
    }
}

}  // namespace
