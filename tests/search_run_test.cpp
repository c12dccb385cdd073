// Whole bounded runs of the search in a temporary directory: the output file's layout, the
// records' programs re-executed on the machine, determinism, and output-file failures.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

#include "child_process.h"
#include "search/driver.h"
#include "search/machine.h"

namespace {

constexpr long bounded_start_pairs = 10;

// Runs the search on `list` as sb2.txt in a new directory; returns the directory.
std::string run_search_on(const std::string& list, long start_pairs, ChildResult* run) {
    // Each run gets a fresh directory, so output files from earlier runs never mix in. The
    // directory is returned even when the child failed, so callers check run->returned before
    // reading files.
    const std::string dir = make_temp_dir();
    write_file(dir + "/sb2.txt", list);
    *run = run_in_child([&] {
        run_context search_run;
        search_run.dir = dir;
        start_up(search_run);
        search_bounded(search_run, start_pairs);
    });
    return dir;
}

// One S-box that the first pass reaches with 15 instructions; a pass on it takes a second or two.
std::string single_list() {
    return read_file(std::string(TEST_LIST_DIR) + "/single.txt");
}

// The coordinate set of every S-box of a list, as sorted words.
std::set<std::vector<unsigned>> coordinate_sets(const std::string& list) {
    // Each S-box becomes its four output coordinates, each held as a 16-bit truth table.
    std::set<std::vector<unsigned>> sets;
    std::istringstream in(list);
    int v[16];
    while (true) {
        for (int& x : v) in >> x;
        // Values are read 16 at a time; a read that fails ends the list, and a trailing partial
        // S-box is dropped.
        if (!in) break;
        std::vector<unsigned> words(4, 0);
        for (int x = 0; x < 16; x++)
            for (int j = 0; j < 4; j++) words[j] |= ((v[x] >> j) & 1u) << x;
        // Sorting makes the set independent of coordinate order, so a program matches whichever
        // register holds which output bit.
        std::sort(words.begin(), words.end());
        sets.insert(words);
    }
    return sets;
}

// Parses an instruction in its text form.
ot parse_instruction(const std::string& text) {
    // The index of a name is stored as the opcode and compared with op_or, op_mov and op_not
    // below, so this table's order must follow those constants.
    static const char* names[] = {"nop", "or", "and", "xor", "mov", "not"};
    std::istringstream in(text);
    std::string name;
    in >> name;
    // An unknown name leaves o at -1. A nop reads no operands, so r1 and r2 stay 0.
    ot x = {-1, 0, 0};
    for (int i = 0; i < 6; i++)
        if (name == names[i]) x.o = i;
    char comma = 0;
    // Two-operand forms read as "or 1, 2": r1, the comma into a char, then r2.
    if (x.o >= op_or && x.o <= op_mov) in >> x.r1 >> comma >> x.r2;
    if (x.o == op_not) in >> x.r1;
    return x;
}

std::string bits_text(unsigned w) {
    std::string s;
    // Bit 0 comes first, so 1 gives "1000000000000000". This is the order of the bit fields on
    // locked-register lines.
    for (int x = 0; x < 16; x++) s += ((w >> x) & 1) ? '1' : '0';
    return s;
}

// Holds the lines of one record, starting with its "found" line.
struct Record {
    std::vector<std::string> lines;
};

// Splits the output file after its header into "Starting" lines and records.
std::vector<Record> records_of(const std::vector<std::string>& file) {
    std::vector<Record> records;
    // Starting at index 2 skips the "Parameters" and "Programs" header lines.
    for (size_t i = 2; i < file.size(); i++) {
        if (file[i].rfind("found ", 0) == 0) records.push_back({});
        // "Starting" lines are skipped even between records, and lines before the first "found"
        // are dropped.
        if (file[i].rfind("Starting ", 0) == 0) continue;
        if (!records.empty()) records.back().lines.push_back(file[i]);
    }
    return records;
}

class SingleRun : public ::testing::Test {
protected:
    // One search is shared by every test of the fixture, since a pass takes a second or two.
    static void SetUpTestSuite() {
        dir = run_search_on(single_list(), bounded_start_pairs, &run);
        file = lines_of(read_file(dir + "/prgs1b.txt"));
    }
    static ChildResult run;
    static std::string dir;
    static std::vector<std::string> file;
};
ChildResult SingleRun::run;
std::string SingleRun::dir;
std::vector<std::string> SingleRun::file;

TEST_F(SingleRun, HeaderAndPassLines) {
    ASSERT_TRUE(run.returned) << run.out;
    ASSERT_GE(file.size(), 3u);
    EXPECT_EQ(file[0], "Parameters 1  4  3  20000  1  29  216750081");
    EXPECT_EQ(file[1], "Programs  15  7  11  14");
    EXPECT_EQ(file[2], "Starting 0");
    // With 10 start pairs the bounded run stops inside pass 0, so no second pass begins.
    EXPECT_EQ(std::count(file.begin(), file.end(), "Starting 1"), 0);
    EXPECT_EQ(run.out.rfind("Starting Test\n", 0), 0u);
    EXPECT_NE(run.out.find("initializing perms\n"), std::string::npos);
}

TEST_F(SingleRun, PassSummaryHasFourLines) {
    const std::vector<std::string> console = lines_of(run.out);
    ASSERT_GE(console.size(), 4u);
    const size_t n = console.size();
    // The last four console lines are the pass summary. The first is a time followed by six
    // counters.
    EXPECT_TRUE(std::regex_match(console[n - 4], std::regex(R"([0-9.e+-]+ [0-9]+(  [0-9]+){6})"))) << console[n - 4];
    EXPECT_TRUE(std::regex_match(console[n - 3], std::regex(R"([0-9]+(  [0-9]+){7})"))) << console[n - 3];
    EXPECT_TRUE(std::regex_match(console[n - 2], std::regex(R"([0-9]+(  [0-9]+){3})"))) << console[n - 2];
    EXPECT_TRUE(std::regex_match(console[n - 1], std::regex(R"([0-9]+(  [0-9]+){3})"))) << console[n - 1];
    // The second summary line has eight counts, and the last must be 0.
    EXPECT_TRUE(std::regex_match(console[n - 3], std::regex(R"(.*  0$)"))) << "index 16 is never used";
    EXPECT_EQ(console[n - 2], "0  0  0  0");
}

TEST_F(SingleRun, RecordsAreLaidOutAndNumberedInOrder) {
    const std::vector<Record> records = records_of(file);
    ASSERT_FALSE(records.empty()) << "the pass reaches the listed S-box";
    const std::regex first(R"(found ([0-9]+) r ([0-9]+) o ([0-3]) n ([0-9]+))");
    // A locked-register line holds a register 0..4, a coordinate 0..3, then two 16-bit fields.
    const std::regex locked(R"([0-4]  [0-3]  [01]{16}   [01]{16} )");
    const std::regex sbox(R"([si] [0-9]+(  [0-9]+){15})");
    for (size_t r = 0; r < records.size(); r++) {
        const std::vector<std::string>& lines = records[r].lines;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[0], m, first)) << lines[0];
        // Records are numbered from 1 in file order.
        EXPECT_EQ(std::stoul(m[1]), r + 1);
        const size_t length = std::stoul(m[2]);
        // Nine fixed lines (found, in/t list, p list, four locked registers, S-box, inverse)
        // precede the r instruction lines, so 15 instructions mean 24 lines.
        ASSERT_EQ(lines.size(), 9 + length) << lines[0];
        EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(( in [0-9]+( t [0-9]+)?)*)"))) << lines[1];
        EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(( p [0-9]+)*)"))) << lines[2];
        // The n value of the "found" line must appear among the p entries.
        EXPECT_NE(lines[2].find(" p " + std::string(m[4])), std::string::npos) << "a row is its own permutation 0";
        for (int i = 3; i < 7; i++) EXPECT_TRUE(std::regex_match(lines[i], locked)) << lines[i];
        EXPECT_TRUE(std::regex_match(lines[7], sbox)) << lines[7];
        EXPECT_TRUE(std::regex_match(lines[8], sbox)) << lines[8];
    }
}

// Re-executes every record's program and checks the locked registers, the S-box, its
// inverse and that the S-box is on the list.
TEST_F(SingleRun, RecordedProgramsComputeTheirSboxes) {
    const std::set<std::vector<unsigned>> listed = coordinate_sets(single_list());
    for (const Record& record : records_of(file)) {
        const std::vector<std::string>& lines = record.lines;
        std::vector<ot> prog;
        // Instruction lines start after the nine fixed lines of the record.
        for (size_t i = 9; i < lines.size(); i++) prog.push_back(parse_instruction(lines[i]));
        machine_state m;
        init_state(m);
        doinst(m, prog.data(), static_cast<int>(prog.size()));
        unsigned words[4];
        for (int i = 0; i < 4; i++) {
            // The first character of a locked line is its register number. The register's final
            // value must equal the first bit field, at characters 6 to 21.
            const int r = std::stoi(lines[3 + i].substr(0, 1));
            words[i] = m.reg[r];
            EXPECT_EQ(lines[3 + i].substr(6, 16), bits_text(m.reg[r])) << lines[0];
        }
        std::ostringstream s, inverse;
        int forward[16], backward[16];
        for (int x = 0; x < 16; x++) {
            forward[x] = 0;
            // Input x maps to the value whose bit j is bit x of coordinate word j.
            for (int j = 0; j < 4; j++) forward[x] |= ((words[j] >> x) & 1) << j;
            // If two inputs shared an output, the later would overwrite the earlier here, and the
            // inverse line would not match.
            backward[forward[x]] = x;
        }
        for (int x = 0; x < 16; x++) {
            s << (x ? "  " : "s ") << forward[x];
            inverse << (x ? "  " : "i ") << backward[x];
        }
        EXPECT_EQ(lines[7], s.str());
        EXPECT_EQ(lines[8], inverse.str());
        std::vector<unsigned> set(words, words + 4);
        // Sorted the same way as in coordinate_sets, so membership ignores which locked register
        // holds which coordinate.
        std::sort(set.begin(), set.end());
        EXPECT_TRUE(listed.count(set)) << lines[7];
    }
}

// Shapes the enumeration never produces, checked on every recorded program.
TEST_F(SingleRun, RecordedProgramsKeepTheShapeRules) {
    for (const Record& record : records_of(file)) {
        std::vector<ot> prog;
        for (size_t i = 9; i < record.lines.size(); i++) prog.push_back(parse_instruction(record.lines[i]));
        for (size_t j = 1; j < prog.size(); j++) {
            const ot& x = prog[j];
            const ot& p = prog[j - 1];
            // A nop appears only at odd positions, never right after a mov, and never past
            // position 14.
            if (x.o == op_nop) {
                EXPECT_EQ(j % 2, 1u) << record.lines[0];
                EXPECT_NE(p.o, op_mov) << record.lines[0];
                EXPECT_LE(j, 14u);
            }
            // After a mov, the next instruction is not a mov and writes to the mov's source
            // register.
            if (p.o == op_mov) {
                EXPECT_NE(x.o, op_mov) << record.lines[0];
                EXPECT_EQ(x.r1, p.r2) << record.lines[0];
            }
            // The instruction after a nop must use the register written just before the nop.
            if (p.o == op_nop) {
                const int before = prog[j - 2].r1;
                EXPECT_TRUE(x.r1 == before || x.r2 == before) << record.lines[0];
            }
            // At an odd position, when neither instruction is a nop, the instruction neither
            // writes nor reads the previous instruction's destination. A not has no r2 to check.
            if (j % 2 == 1 && x.o != op_nop && p.o != op_nop) {
                EXPECT_NE(x.r1, p.r1) << record.lines[0];
                if (x.o != op_not) {
                    EXPECT_NE(x.r2, p.r1) << record.lines[0];
                }
            }
        }
    }
}

TEST_F(SingleRun, SameListGivesTheSameBytes) {
    ChildResult again;
    // A second run in a fresh directory must reproduce the output file byte for byte.
    const std::string other = run_search_on(single_list(), bounded_start_pairs, &again);
    EXPECT_EQ(read_file(other + "/prgs1b.txt"), read_file(dir + "/prgs1b.txt"));
    // The console differs only in the pass time.
    const std::regex time_field(R"(\n[0-9.e+-]+ )");
    EXPECT_EQ(std::regex_replace(again.out, time_field, "\nT "), std::regex_replace(run.out, time_field, "\nT "));
}

// Two passes on an empty list: one "Starting " line and one summary per pass, with the
// counters carried over.
TEST(Passes, EachPassHasItsLineAndSummary) {
    ChildResult run;
    // With 20 start pairs and no S-boxes, both passes run, but no record is written.
    const std::string dir = run_search_on("", 20, &run);
    ASSERT_TRUE(run.returned) << run.out;
    EXPECT_EQ(read_file(dir + "/prgs1b.txt"),
              "Parameters 1  4  3  20000  1  29  216750081\nPrograms  15  7  11  14\nStarting 0\nStarting 1\n");
    std::vector<std::string> summaries;
    for (const std::string& line : lines_of(run.out))
        if (std::regex_match(line, std::regex(R"([0-9.e+ -]+)"))) summaries.push_back(line);
    ASSERT_EQ(summaries.size(), 8u) << run.out;
    EXPECT_EQ(summaries[3], "0  0  0  0");
    EXPECT_EQ(summaries[7], "0  0  0  0");
    // Counters are cumulative: the second pass's node count at index 2 is larger.
    const auto second_field = [](const std::string& line) { return std::stoull(line.substr(line.find(' ') + 1)); };
    // Index 4 is the first summary line of pass 1 and index 0 that of pass 0. stoull stops at the
    // double space after the first counter.
    EXPECT_GT(second_field(summaries[4]), second_field(summaries[0]));
}

// An output that cannot be opened or written ends the run, not the process: the fault is kept
// with its message and status for whoever ran it, and nothing follows it on the console.
TEST(OutputFile, FaultEndsTheRunWithItsMessage) {
    const struct {
        const char* name;
        bool as_directory;  // prgs1b.txt is a directory, else a link to /dev/full
        const char* fault;
    } cases[] = {
        {"cannot be opened", true, "Error opening prgs1b.txt"},
        {"full disk", false, "Error writing prgs1b.txt: No space left on device\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = make_temp_dir();
        // A single identity S-box, so the run reaches the output file quickly.
        write_file(dir + "/sb2.txt", "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n");
        // A directory cannot be opened as a file, while /dev/full accepts the open but fails every
        // write with ENOSPC.
        if (c.as_directory) ASSERT_EQ(mkdir((dir + "/prgs1b.txt").c_str(), 0755), 0);
        else ASSERT_TRUE(make_link("/dev/full", dir + "/prgs1b.txt"));
        std::ostringstream console;
        // The run is made in this process with its console captured, since a fault must not end
        // the process.
        run_context search_run;
        search_run.dir = dir;
        search_run.console = &console;
        start_up(search_run);
        search_bounded(search_run, 1);
        // The open fault has no system reason and no newline; the write fault carries strerror
        // text and a newline.
        EXPECT_EQ(search_run.fault, c.fault);
        EXPECT_EQ(search_run.fault_status, 1);
        // The loader's last line must end the console, so no pass line or summary follows the
        // fault.
        const std::string tail = "initializing perms\n";
        ASSERT_GE(console.str().size(), tail.size());
        EXPECT_EQ(console.str().substr(console.str().size() - tail.size()), tail) << console.str();
    }
}

}  // namespace
