// sbtool emit on the records of a real search: the C and the assembly are compiled with the
// system's tools and run on all 16 inputs in every bit lane; the graph is evaluated. With
// --sbox, the code for each cipher that a committed one-pass search of the bundled list reached
// (and for its inverse) computes that cipher's published table.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "child_process.h"
#include "tools_json_reader.h"
#include "tools_support.h"

namespace {

using values = std::array<int, 16>;

// Fixture for the tests below. One real search runs once per suite, and its output, the reason it
// may be missing and the working directory are static, so all tests read the same records and
// sbtool runs in the same directory.
class EmitRealRun : public ::testing::Test {
protected:
    // Writes the search's records as prgs1b.txt and the bundled one-pass list as ciphers.txt into
    // one fresh directory, which emit, emit_exact and exact_cases all hand to sbtool as its
    // working directory.
    static void SetUpTestSuite() {
        output = real_search_output(&problem);
        dir = make_temp_dir();
        write_file(dir + "/prgs1b.txt", output);
        write_file(dir + "/ciphers.txt", read_file(std::string(TEST_LIST_DIR) + "/ciphers-one-pass.prgs1b.txt"));
    }
    // A search that produced nothing stops each test here, showing problem, instead of failing
    // later on empty records.
    void SetUp() override { ASSERT_FALSE(output.empty()) << problem; }

    // The lines of record k.
    static std::vector<std::string> record_lines(int k) {
        // Splits the whole search output again on each call.
        const std::vector<std::string> lines = lines_of(output);
        std::vector<std::string> record;
        for (size_t i = 0; i < lines.size(); ++i) {
            // rfind with position 0 is a prefix test, and the trailing space keeps "found 1 " from
            // matching "found 12 ".
            if (lines[i].rfind("found " + std::to_string(k) + " ", 0) != 0) continue;
            // The number after " r " is the instruction count, and stoul stops at the next space.
            // A record spans nine header lines plus that many instructions, so a length of 15
            // gives 24 lines with the instructions at indices 9 to 23. With no break, a later
            // match would replace an earlier one. With no match the result is empty.
            const size_t length = std::stoul(lines[i].substr(lines[i].find(" r ") + 3));
            record.assign(lines.begin() + static_cast<long>(i), lines.begin() + static_cast<long>(i + 9 + length));
        }
        return record;
    }
    // Reads the 16 S-box values from the record's eighth line (index 7) after dropping its
    // two-character "s " prefix. v starts at zero, so values a short line lacks stay zero.
    static values sbox_of(int k) {
        std::istringstream in(record_lines(k)[7].substr(2));
        values v{};
        for (int& x : v) in >> x;
        return v;
    }
    // Runs "sbtool emit OPTIONS prgs1b.txt K" in the suite's directory, with the options before
    // the file and record number.
    static tool_result emit(const std::vector<std::string>& options, int k) {
        std::vector<std::string> args = {"emit"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back("prgs1b.txt");
        args.push_back(std::to_string(k));
        return sbtool_program(args, dir);
    }

    // One program for exactly a named S-box: what sbtool report found in ciphers.txt.
    struct exact_case {
        std::string cipher;  // the cipher's name, with " inverse" for its inverse
        std::string sbox;    // the S-box given to --sbox
        bool inverse;        // --inverse: the code computes the inverse of sbox
        // Number of the record in ciphers.txt that report names as the shortest for this case,
        // passed to emit as RECORD.
        long record;
        // Instruction count of that record; the C test requires exactly this many commented
        // statements.
        long length;
        values table;  // what the code must compute
    };
    // Asks sbtool report for the JSON findings of ciphers.txt against the bundled cipher S-boxes.
    // Each S-box that has a shortest program becomes one case, and so, separately, does its
    // inverse.
    static std::vector<exact_case> exact_cases() {
        const tool_result r = sbtool_program(
            {"report", "--json", "--sboxes", "@" + std::string(TEST_DATA_DIR) + "/cipher-sboxes.txt", "ciphers.txt"}, dir);
        json_value doc;
        std::string error;
        // EXPECT, since ASSERT cannot be used in a function that returns a value; the message
        // shows the parser's error and report's standard error.
        EXPECT_TRUE(parse_json(r.out, doc, &error)) << error << r.err;
        std::vector<exact_case> cases;
        for (const json_value& s : doc["sboxes"].items)
            for (bool inverse : {false, true}) {
                const json_value& found = s[inverse ? "inverse_shortest" : "shortest"];
                // A null entry means no record of the one pass computes this S-box or inverse, so
                // it yields no case.
                if (found.kind == json_value::null_value) continue;
                values table{};
                // For inverse cases the table comes from the inverse's own hex string, while sbox
                // stays the forward S-box because emit is given --inverse of it.
                const std::string hex = s[inverse ? "inverse" : "sbox"].text;
                // One hexadecimal digit per entry: a digit "c" at position x gives table[x] = 12.
                for (int x = 0; x < 16; ++x) table[x] = std::stoi(hex.substr(x, 1), nullptr, 16);
                cases.push_back({s["name"].text + (inverse ? " inverse" : ""), s["sbox"].text, inverse,
                                 found["record"].integer(), found["length"].integer(), table});
            }
        // Nine counts direct and inverse cases together, so a change in the list or in the search
        // shows here.
        EXPECT_EQ(cases.size(), 9u) << "the ciphers the one pass reached, with their inverses";
        return cases;
    }
    // Builds "sbtool emit --sbox S [--inverse] OPTIONS ciphers.txt RECORD", so the code computes
    // exactly the named table and not the record's relabelled one.
    static tool_result emit_exact(const std::vector<std::string>& options, const exact_case& c) {
        std::vector<std::string> args = {"emit", "--sbox", c.sbox};
        if (c.inverse) args.push_back("--inverse");
        args.insert(args.end(), options.begin(), options.end());
        args.push_back("ciphers.txt");
        args.push_back(std::to_string(c.record));
        return sbtool_program(args, dir);
    }

    // Whole text of the real search, read by every test.
    static std::string output;
    // Handed to real_search_output by address and printed by SetUp when output is empty.
    static std::string problem;
    // Temporary directory holding prgs1b.txt, ciphers.txt and files the tests add, such as
    // wide.txt.
    static std::string dir;
};
// Static data members declared in the class need these definitions at namespace scope.
std::string EmitRealRun::output;
std::string EmitRealRun::problem;
std::string EmitRealRun::dir;

// C function check_CHECK that runs NAME over 16 rounds, lane l of round t holding input
// (t + l) mod 16, so every lane sees all 16 inputs, and returns the number of lanes whose
// output differs from expected.
std::string lane_check(const std::string& check, const std::string& name, const std::string& type,
                       const values& expected) {
    // Joins the 16 expected values with commas for the C array initialiser.
    std::string table;
    for (int x = 0; x < 16; ++x) table += (x ? ", " : "") + std::to_string(expected[x]);
    // lanes is the bit width of type. Lane l of round t gets input (t + l) mod 16, and bit j of
    // that input sets bit l of in[j]. For example, lane 5 in round 14 gets 3, so bit 5 is set in
    // in[0] and in[1]. Over 16 rounds each lane meets each input once, so one wrong table entry
    // costs one count per lane. The shift is done in type so that lanes above 31 do not overflow
    // int.
    return "void " + name + "(const " + type + " in[4], " + type + " out[4]);\n" +
           "static long check_" + check + "(void) {\n"
           "    static const int expected[16] = {" + table + "};\n"
           "    const int lanes = (int)(8 * sizeof(" + type + "));\n"
           "    long wrong = 0;\n"
           "    for (int round = 0; round < 16; ++round) {\n"
           "        " + type + " in[4] = {0, 0, 0, 0}, out[4];\n"
           "        for (int lane = 0; lane < lanes; ++lane)\n"
           "            for (int j = 0; j < 4; ++j)\n"
           "                if ((((round + lane) % 16) >> j) & 1) in[j] |= (" + type + ")((" + type + ")1 << lane);\n"
           "        " + name + "(in, out);\n"
           "        for (int lane = 0; lane < lanes; ++lane) {\n"
           "            int y = 0;\n"
           "            for (int i = 0; i < 4; ++i) y |= (int)((out[i] >> lane) & 1) << i;\n"
           "            if (y != expected[(round + lane) % 16]) ++wrong;\n"
           "        }\n"
           "    }\n"
           "    return wrong;\n"
           "}\n";
}

// Concatenates the check functions and a main that prints each check's count on its own line, in
// the order of names. Each name must equal the check argument given to lane_check, since main
// calls check_NAME.
std::string driver(const std::vector<std::string>& checks, const std::vector<std::string>& names) {
    std::string text = "#include <stdint.h>\n#include <stdio.h>\n";
    for (const std::string& c : checks) text += c;
    text += "int main(void) {\n";
    for (const std::string& n : names) text += "    printf(\"%ld\\n\", check_" + n + "());\n";
    return text + "    return 0;\n}\n";
}

// When s[3] and s[4] differ, the result disagrees with s on exactly inputs 3 and 4.
values with_two_swapped(values v) {
    std::swap(v[3], v[4]);
    return v;
}

TEST_F(EmitRealRun, CComputesTheSboxInEveryLane) {
    // A fresh directory per test, so the C files and drivers of different tests never mix.
    const std::string build = make_temp_dir();
    std::vector<std::string> checks, names, sources;
    // Emits record k as C of the given word type and function name, keeps the file for the build
    // and queues a lane check against the record's own S-box.
    auto add = [&](int k, const std::string& type, const std::string& name) {
        const tool_result c = emit({"--type", type, "--name", name}, k);
        ASSERT_EQ(c.status, 0) << c.err;
        write_file(build + "/" + name + ".c", c.out);
        sources.push_back(name + ".c");
        checks.push_back(lane_check(name, name, type, sbox_of(k)));
        names.push_back(name);
        // One statement per instruction, each with the instruction as its comment.
        const std::vector<std::string> record = record_lines(k);
        // Instructions start after the nine header lines; each must appear word for word as the
        // comment ending a statement line.
        for (size_t i = 9; i < record.size(); ++i)
            EXPECT_NE(c.out.find("  /* " + record[i] + " */\n"), std::string::npos) << record[i];
    };
    // Each record of the real run is emitted as 64-bit code, and record 1 also in three narrower
    // types, so the casts in lane_check and in the emitted code are tried at 32, 8 and 16 lanes.
    for (int k = 1; k <= real_run_records; ++k) add(k, "uint64_t", "sbox" + std::to_string(k));
    add(1, "uint32_t", "lanes32");
    add(1, "uint8_t", "lanes8");
    add(1, "unsigned short", "lanes16");
    // Exactly the ciphers' S-boxes, the relabelling folded into the in[] and out[] words: one
    // statement per instruction of the record, no more.
    const std::vector<exact_case> exact = exact_cases();
    for (size_t k = 0; k < exact.size(); ++k) {
        const std::string name = "exact" + std::to_string(k);
        // Alternates word types: even cases use 64 lanes, odd ones 32.
        const std::string type = k % 2 ? "uint32_t" : "uint64_t";
        const tool_result c = emit_exact({"--type", type, "--name", name}, exact[k]);
        ASSERT_EQ(c.status, 0) << exact[k].cipher << ": " << c.err;
        write_file(build + "/" + name + ".c", c.out);
        sources.push_back(name + ".c");
        checks.push_back(lane_check(name, name, type, exact[k].table));
        names.push_back(name);
        // Direct cases must name their S-box in hex in the code's header; inverse cases skip this
        // test.
        EXPECT_TRUE(exact[k].inverse || c.out.find(" (0x" + exact[k].sbox + "): record ") != std::string::npos) << c.out;
        long statements = 0;
        for (const std::string& l : lines_of(c.out)) statements += l.find("  /* ") != std::string::npos;
        EXPECT_EQ(statements, exact[k].length) << exact[k].cipher;
    }
    // The check itself must be able to fail: record 1's function against a wrong table.
    checks.push_back(lane_check("wrong", "sbox1", "uint64_t", with_two_swapped(sbox_of(1))));
    names.push_back("wrong");
    write_file(build + "/driver.c", driver(checks, names));
    // With -Werror any warning in the emitted code fails the build.
    std::string compile = "cd " + quoted(build) + " && cc -std=c99 -Wall -Wextra -Werror -o run driver.c";
    for (const std::string& s : sources) compile += " " + s;
    const tool_result compiled = shell(compile);
    ASSERT_EQ(compiled.status, 0) << compiled.out << compiled.err;
    const tool_result ran = shell(quoted(build + "/run"));
    EXPECT_EQ(ran.status, 0);
    const std::vector<std::string> counts = lines_of(ran.out);
    ASSERT_EQ(counts.size(), names.size());
    // Every count but the last, which belongs to the wrong check, must be zero.
    for (size_t i = 0; i + 1 < names.size(); ++i) EXPECT_EQ(counts[i], "0") << names[i];
    // Two wrong inputs in each of 64 lanes give 128.
    EXPECT_EQ(counts.back(), "128") << "two swapped values are wrong in 2 of 16 inputs on every lane";
}

// Assembly is emitted for uint64_t only, so every check here uses 64 lanes. Each file is assembled
// with the system's as and linked with the C driver.
TEST_F(EmitRealRun, AssemblyComputesTheSboxInEveryLane) {
    const std::string build = make_temp_dir();
    std::vector<std::string> checks, names;
    std::string objects;
    for (int k = 1; k <= real_run_records; ++k) {
        const std::string name = "asm" + std::to_string(k);
        const tool_result a = emit({"--lang", "asm", "--name", name}, k);
        ASSERT_EQ(a.status, 0) << a.err;
        write_file(build + "/" + name + ".s", a.out);
        const tool_result assembled = shell("as -o " + quoted(build + "/" + name + ".o") + " " + quoted(build + "/" + name + ".s"));
        ASSERT_EQ(assembled.status, 0) << assembled.err << a.out;
        objects += " " + name + ".o";
        checks.push_back(lane_check(name, name, "uint64_t", sbox_of(k)));
        names.push_back(name);
        // One machine instruction per program instruction, from the five of the machine.
        const std::vector<std::string> record = record_lines(k);
        size_t commented = 0;
        for (const std::string& line : lines_of(a.out)) {
            // Only instruction lines carry the two-tab "# " comment; other lines of the assembly
            // are skipped.
            const size_t hash = line.find("\t\t# ");
            if (hash == std::string::npos) continue;
            ++commented;
            // The mnemonic sits between the leading tab and the next tab.
            const std::string mnemonic = line.substr(1, line.find('\t', 1) - 1);
            EXPECT_TRUE(mnemonic == "mov" || mnemonic == "or" || mnemonic == "and" || mnemonic == "xor" ||
                        mnemonic == "not")
                << line;
            // Comments follow record order: the n-th commented line must carry the record's n-th
            // instruction, at index 8 + n.
            EXPECT_EQ(line.substr(hash + 4), record[9 + commented - 1]);
        }
        // Together with the check above, an equal count means no instruction was dropped or added.
        EXPECT_EQ(commented, record.size() - 9);
    }
    const std::vector<exact_case> exact = exact_cases();
    for (size_t k = 0; k < exact.size(); ++k) {
        const std::string name = "exact" + std::to_string(k);
        const tool_result a = emit_exact({"--lang", "asm", "--name", name}, exact[k]);
        ASSERT_EQ(a.status, 0) << exact[k].cipher << ": " << a.err;
        write_file(build + "/" + name + ".s", a.out);
        const tool_result assembled = shell("as -o " + quoted(build + "/" + name + ".o") + " " + quoted(build + "/" + name + ".s"));
        ASSERT_EQ(assembled.status, 0) << assembled.err << a.out;
        objects += " " + name + ".o";
        checks.push_back(lane_check(name, name, "uint64_t", exact[k].table));
        names.push_back(name);
    }
    write_file(build + "/driver.c", driver(checks, names));
    // Linking needs each object to define the function named by its --name, since the driver's
    // checks declare and call it.
    const tool_result linked = shell("cd " + quoted(build) + " && cc -std=c99 -Wall -Wextra -Werror -o run driver.c" + objects);
    ASSERT_EQ(linked.status, 0) << linked.err;
    const tool_result ran = shell(quoted(build + "/run"));
    EXPECT_EQ(ran.status, 0);
    std::string zeros;
    // There is no wrong-table check here, so one "0" line per name is the whole expected output.
    for (size_t k = 0; k < names.size(); ++k) zeros += "0\n";
    EXPECT_EQ(ran.out, zeros);
}

// Evaluates the graph on the 16-bit truth tables of the inputs: each node from its incoming
// edges by the operation its label names.
std::map<std::string, unsigned> evaluate_dot(const std::string& dot) {
    // Node lines ("    NAME [label=...") and edge lines ("    FROM -> TO;") both begin with four
    // characters of indent, which substr(4) cuts. Nodes are evaluated in the order their
    // declarations appear, so a source declared later reads as zero through the map's operator[].
    std::map<std::string, std::string> label;
    std::map<std::string, std::vector<std::string>> sources;
    std::vector<std::string> order;
    for (const std::string& line : lines_of(dot)) {
        const size_t arrow = line.find(" -> ");
        const size_t bracket = line.find(" [label=\"");
        if (arrow != std::string::npos) {
            const std::string from = line.substr(4, arrow - 4);
            const std::string to = line.substr(arrow + 4, line.find(';') - arrow - 4);
            sources[to].push_back(from);
        } else if (bracket != std::string::npos) {
            const std::string node = line.substr(4, bracket - 4);
            label[node] = line.substr(bracket + 9, line.find('"', bracket + 9) - bracket - 9);
            order.push_back(node);
        }
    }
    // Truth table of input bit j over x = 0..15: bit x of inputs[j] is bit j of x, so 0xaaaa has
    // the odd x set.
    const unsigned inputs[4] = {0xaaaa, 0xcccc, 0xf0f0, 0xff00};
    std::map<std::string, unsigned> value;
    // not flips all the bits of unsigned, and the mask keeps the 16 that stand for the inputs. A
    // node matching no rule is reported by ADD_FAILURE, and evaluation goes on with that node
    // unset.
    for (const std::string& node : order) {
        const std::string& l = label[node];
        const std::vector<std::string>& s = sources[node];
        const std::string op = l.substr(0, l.find(' '));
        // The digit after "in[" picks the input, so only in[0] to in[3] are handled.
        if (l.rfind("in[", 0) == 0) value[node] = inputs[l[3] - '0'];
        else if (l == "0") value[node] = 0;
        else if (op == "xor" && s.size() == 2) value[node] = value[s[0]] ^ value[s[1]];
        else if (op == "or" && s.size() == 2) value[node] = value[s[0]] | value[s[1]];
        else if (op == "and" && s.size() == 2) value[node] = value[s[0]] & value[s[1]];
        else if (op == "not" && s.size() == 1) value[node] = ~value[s[0]] & 0xffff;
        else if ((op == "mov" || l.rfind("out[", 0) == 0) && s.size() == 1) value[node] = value[s[0]];
        else ADD_FAILURE() << "node " << node << " [" << l << "] with " << s.size() << " inputs";
    }
    return value;
}

// The truth table of output bit i of s.
unsigned coordinate(const values& s, int i) {
    // Bit x of the result is bit i of s[x]. If s[2] is 9, bit 2 is set in the tables of outputs 0
    // and 3.
    unsigned word = 0;
    for (int x = 0; x < 16; ++x) word |= ((s[x] >> i) & 1u) << x;
    return word;
}

// Graphs are checked for the exact cipher cases first, then for every record of the real run under
// the name flow.
TEST_F(EmitRealRun, GraphComputesTheSbox) {
    for (const exact_case& c : exact_cases()) {
        const tool_result g = emit_exact({"--lang", "dot"}, c);
        ASSERT_EQ(g.status, 0) << c.cipher << ": " << g.err;
        std::map<std::string, unsigned> value = evaluate_dot(g.out);
        // The graph names its four outputs y0 to y3; their tables must be the coordinates of the
        // case's table.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(value["y" + std::to_string(i)], coordinate(c.table, i)) << c.cipher << "\n" << g.out;
    }
    for (int k = 1; k <= real_run_records; ++k) {
        const tool_result g = emit({"--lang", "dot", "--name", "flow"}, k);
        ASSERT_EQ(g.status, 0) << g.err;
        // The name from --name must head the graph, and the text must end with the closing brace
        // and a newline.
        EXPECT_EQ(g.out.rfind("digraph flow {\n", 0), 0u);
        EXPECT_EQ(g.out.substr(g.out.size() - 2), "}\n");
        std::map<std::string, unsigned> value = evaluate_dot(g.out);
        const values s = sbox_of(k);
        for (int i = 0; i < 4; ++i) {
            unsigned expected = 0;
            // The same truth table that coordinate builds, computed inline.
            for (int x = 0; x < 16; ++x) expected |= ((s[x] >> i) & 1u) << x;
            EXPECT_EQ(value["y" + std::to_string(i)], expected) << "record " << k << " output " << i << "\n" << g.out;
        }
    }
}

TEST_F(EmitRealRun, RefusedRequests) {
    // Record 1 with an S-box value far outside 0..15 on its "s" line (found by fuzzing).
    std::string wide = output;
    // Offset just past "s " on the file's first S-box line, which is record 1's. The value there,
    // up to the next space, becomes 99.
    const size_t value = wide.find("\ns ") + 3;
    write_file(dir + "/wide.txt", wide.replace(value, wide.find(' ', value) - value, "99"));
    // In these cases, an option that is unknown or not allowed with the others exits with 2, and a
    // refused name, number, file or S-box exits with 1.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* err;
    } cases[] = {
        {{"--lang", "rust", "prgs1b.txt", "1"}, 2,
         "sbtool emit: unknown language \"rust\" for --lang (c, sse2, avx2, neon, asm, arm64, riscv64, verilog, vhdl, "
         "python, dot or svg)\n"},
        {{"--lang", "sse2", "--type", "uint32_t", "prgs1b.txt", "1"}, 2,
         "sbtool emit: --type is for --lang c; --lang sse2 has its own word type\n"},
        {{"--lang", "dot", "--harness", "prgs1b.txt", "1"}, 2, "sbtool emit: --harness: a graph has no self-test (--lang dot)\n"},
        {{"--lang", "vhdl", "--name", "Signal", "prgs1b.txt", "1"}, 1,
         "sbtool emit: --name \"Signal\" cannot name the code of --lang vhdl: it is a VHDL reserved word or a name the code "
         "uses\n"},
        {{"--lang", "vhdl", "--name", "s_", "prgs1b.txt", "1"}, 1,
         "sbtool emit: --name \"s_\" cannot name the code of --lang vhdl: it is no VHDL identifier (one without a "
         "leading, trailing or double underscore)\n"},
        {{"--lang", "python", "--name", "lambda", "prgs1b.txt", "1"}, 1,
         "sbtool emit: --name \"lambda\" cannot name the code of --lang python: it is a Python keyword\n"},
        {{"--lang", "sse2", "--harness", "--name", "printf", "prgs1b.txt", "1"}, 1,
         "sbtool emit: --name \"printf\" cannot name the code of --lang sse2: it is a C library function the "
         "self-tests call\n"},
        {{"--lang", "asm", "--harness", "--name", "puts", "prgs1b.txt", "1"}, 1,
         "sbtool emit: --name \"puts\" cannot name the code of --lang asm: it is a C library function the self-tests "
         "call\n"},
        {{"--lang", "vhdl", "--name", "std_logic", "prgs1b.txt", "1"}, 1,
         "sbtool emit: --name \"std_logic\" cannot name the code of --lang vhdl: it is a VHDL reserved word or a name "
         "the code uses\n"},
        {{"--lang", "asm", "--type", "uint32_t", "prgs1b.txt", "1"}, 2, "sbtool emit: --lang asm works on uint64_t only\n"},
        {{"--name", "9lives", "prgs1b.txt", "1"}, 1, "sbtool emit: --name \"9lives\" is not a C identifier\n"},
        {{"--name", "int", "prgs1b.txt", "1"}, 1, "sbtool emit: --name \"int\" is not a C identifier\n"},
        {{"--name", "asm", "prgs1b.txt", "1"}, 1, "sbtool emit: --name \"asm\" is not a C identifier\n"},
        {{"--type", "int){}", "prgs1b.txt", "1"}, 1, "sbtool emit: --type \"int){}\" is not a C type name\n"},
        {{"prgs1b.txt", "one"}, 1, "sbtool emit: RECORD \"one\" is not a report number\n"},
        {{"prgs1b.txt", "99"}, 1, "sbtool emit: prgs1b.txt: no record found 99\n"},
        {{"wide.txt", "1"}, 1, "sbtool emit: wide.txt: record 1: line 11: the S-box holds 99, not a value 0..15\n"},
        {{"--inverse", "ciphers.txt", "3"}, 2, "sbtool emit: --inverse needs --sbox\n"},
        {{"--sbox", "e4b238091a7f6c5", "ciphers.txt", "3"}, 1,
         "sbtool emit: --sbox \"e4b238091a7f6c5\": 1 value, expected 16 decimal values or 16 hexadecimal digits\n"},
        // Record 3 computes Piccolo's S-box relabelled; PRESENT's it does not, nor Piccolo's
        // inverse, nor Piccolo's with a constant added to the output.
        {{"--sbox", "c56b90ad3ef84712", "ciphers.txt", "3"}, 1,
         "sbtool emit: ciphers.txt: record 3 computes bec018264d95af37, which is not c56b90ad3ef84712 up to the order "
         "of its input bits and of its output bits\n"},
        {{"--sbox", "e4b238091a7f6c5d", "--inverse", "ciphers.txt", "3"}, 1,
         "sbtool emit: ciphers.txt: record 3 computes bec018264d95af37, which is not the inverse of e4b238091a7f6c5d "
         "(68341eca5792df0b) up to the order of its input bits and of its output bits\n"},
        {{"--sbox", "f5a329180b6e7d4c", "ciphers.txt", "3"}, 1,
         "sbtool emit: ciphers.txt: record 3 computes bec018264d95af37, which is not f5a329180b6e7d4c up to the order "
         "of its input bits and of its output bits\n"},
    };
    // Each request gets "emit" put in front and runs in the suite's directory. It must print
    // nothing on standard output and exactly the expected one-line message on standard error.
    for (const auto& c : cases) {
        std::vector<std::string> args = {"emit"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const tool_result r = sbtool_program(args, dir);
        EXPECT_EQ(r.status, c.status) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(EmitRealRun, ProgramMustComputeItsSbox) {
    // Record 1 as lines, edited below into several files in a separate directory.
    std::vector<std::string> record = record_lines(1);
    const std::string other = make_temp_dir();
    // A register that the outputs do not use, loaded with a truth table that is a constant
    // function: fine, and written only, which the C must still compile without a warning.
    std::vector<std::string> constant = record;
    // #65535 sets all 16 truth-table bits, the constant-one function, which the C must write as an
    // all-ones word.
    constant.push_back("movc 5,#65535");
    // Rewrites the number between " r " and " o " in the header to the new instruction count, the
    // size minus the nine header lines, so the record stays well formed.
    constant[0].replace(constant[0].find(" r ") + 3, constant[0].find(" o ") - constant[0].find(" r ") - 3,
                        std::to_string(constant.size() - 9));
    std::string text;
    for (const std::string& l : constant) text += l + "\n";
    write_file(other + "/const.txt", text);
    const tool_result c = sbtool_program({"emit", "--name", "f", "const.txt", "1"}, other);
    ASSERT_EQ(c.status, 0) << c.err;
    EXPECT_NE(c.out.find("    r5 = ~(uint64_t)0;  /* movc 5,#65535 */\n"), std::string::npos) << c.out;
    write_file(other + "/f.c", c.out);
    write_file(other + "/driver.c", driver({lane_check("f", "f", "uint64_t", sbox_of(1))}, {"f"}));
    // Compiles with -Werror and runs in one shell command, so a warning about the written-only
    // register fails the status check.
    const tool_result compiled =
        shell("cd " + quoted(other) + " && cc -std=c99 -Wall -Wextra -Werror -o run driver.c f.c && ./run");
    EXPECT_EQ(compiled.status, 0) << compiled.err;
    // A single check, so a single "0" line.
    EXPECT_EQ(compiled.out, "0\n");

    // A truth table that is not constant has no bitsliced form.
    text.replace(text.find("movc 5,#65535"), 13, "movc 5,#4660");
    write_file(other + "/table.txt", text);
    const tool_result table = sbtool_program({"emit", "table.txt", "1"}, other);
    EXPECT_EQ(table.status, 1);
    EXPECT_EQ(table.out, "");
    EXPECT_EQ(table.err, "sbtool emit: record 1: \"movc 5,#4660\" loads a truth table that is not constant, which has no "
                         "bitsliced form\n");

    // A record whose program was altered is refused rather than emitted.
    std::vector<std::string> altered = record;
    // Replaces the last instruction with a nop and keeps the count, so the record still parses
    // while, as the expected error shows, its program no longer matches its s line.
    altered.back() = "nop";
    text.clear();
    for (const std::string& l : altered) text += l + "\n";
    write_file(other + "/altered.txt", text);
    const tool_result refused = sbtool_program({"emit", "altered.txt", "1"}, other);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "sbtool emit: altered.txt: record 1: the program does not compute the S-box it prints "
                           "(sbtool check says more)\n");
    // A value of the "s" line outside 0..15 is refused, never used as a shift.
    for (const std::string value : {"-7", "65543"}) {
        std::string wide = text;
        // text still holds the altered record. The replaced span is the s line's values up to its
        // two-space gap, minus the "s " prefix, so all 16 values become the one bad value. The
        // expected error shows the s line is refused ahead of the altered program.
        write_file(other + "/wide.txt", wide.replace(wide.find("\ns ") + 3, record[7].find("  ") - 2, value));
        const tool_result r = sbtool_program({"emit", "wide.txt", "1"}, other);
        EXPECT_EQ(r.status, 1) << value;
        EXPECT_EQ(r.err, "sbtool emit: wide.txt: record 1: line 8: the S-box holds " + value + ", not a value 0..15\n");
    }
}

}  // namespace
