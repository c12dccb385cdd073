// sbtool prove end to end: lengths decided in turn, the files written after each, the program
// found checked by running it here, a run stopped (by --time, by --up-to, by Ctrl-C) and
// resumed ending as a run never stopped, and what the command refuses.
#include <gtest/gtest.h>
#include <signal.h>

#include <set>
#include <sstream>

#include "tools_json_reader.h"
#include "tools_support.h"

namespace {

// Two S-boxes given as comma-separated decimal values and one as sixteen hex digits, each named
// after "#"; the tests expect the first two to get programs of 7 and 8 instructions within --up-to
// 9, and PRESENT none.
const char* const sboxes_file =
    "2,7,4,0,10,15,8,13,3,6,5,1,11,14,9,12  # easy one\n"
    "1,12,2,13,3,14,0,15,7,10,4,9,5,8,6,11  # easy three\n"
    "c56b90ad3ef84712  # PRESENT\n";

// The S-boxes (hexadecimal) that the program's registers give, four of them taken as the
// output bits in every order.
std::set<std::string> sboxes_computed(const json_value& program) {
    // Registers 0 to 3 hold the bit-sliced inputs: bit x of r[j] is bit j of x (0xaaaa has its odd
    // bits set), and register 4 starts at 0 as the spare.
    unsigned r[5] = {0xaaaa, 0xcccc, 0xf0f0, 0xff00, 0};
    // The spare counts as in use only after a mov has written it, so reading register 4 before
    // that fails the expectation below.
    bool spare = false;
    for (const json_value& line : program.items) {
        std::istringstream in(line.text);
        std::string op;
        unsigned d = 0, s = 0;
        // A "not" line has no comma and second operand, so s keeps 0 and passes the check below.
        char comma = 0;
        in >> op >> d;
        if (op != "not") in >> comma >> s;
        // Register 4 may be written only by a mov or after the spare is set, and may be read only
        // after it is set.
        EXPECT_TRUE(d < 5 && s < 5 && (d != 4 || spare || op == "mov") && (s != 4 || spare)) << line.text;
        if (op == "mov") spare = spare || d == 4;
        // Every value stays within 16 bits: or, and, xor and mov of 16-bit values cannot set
        // higher bits, and not is masked with 0xffff.
        r[d] = op == "or" ? r[d] | r[s] : op == "and" ? r[d] & r[s] : op == "xor" ? r[d] ^ r[s] : op == "mov" ? r[s] : ~r[d] & 0xffff;
    }
    std::set<std::string> computed;
    // With the spare in use, any four of the five registers may be the outputs, which gives 120
    // orders instead of 24.
    const int used = spare ? 5 : 4;
    for (int a = 0; a < used; a++)
        for (int b = 0; b < used; b++)
            for (int c = 0; c < used; c++)
                for (int e = 0; e < used; e++) {
                    // Only orders of four distinct registers are kept; the set also merges orders
                    // that give the same table.
                    if (std::set<int>{a, b, c, e}.size() < 4) continue;
                    // For input x, the output nibble takes bit 0 from r[a], bit 1 from r[b], and
                    // so on; the empty program with a,b,c,e = 0,1,2,3 gives "0123456789abcdef".
                    std::string hex;
                    for (int x = 0; x < 16; x++)
                        hex += "0123456789abcdef"[(r[a] >> x & 1) | (r[b] >> x & 1) << 1 | (r[c] >> x & 1) << 2 | (r[e] >> x & 1) << 3];
                    computed.insert(hex);
                }
    return computed;
}

// The hexadecimal S-boxes x -> S(P(x)) and x -> S^-1(P(x)) for the 24 input-bit permutations P.
std::set<std::string> variants_of(const std::string& hex) {
    // The inverse is built by scattering the indexes: inverse[s[x]] = x.
    int s[16], inverse[16];
    for (int x = 0; x < 16; x++) s[x] = std::stoi(hex.substr(static_cast<size_t>(x), 1), nullptr, 16);
    for (int x = 0; x < 16; x++) inverse[s[x]] = x;
    std::set<std::string> all;
    // The order starts sorted, so next_permutation visits all 24 orders before it returns false.
    int order[4] = {0, 1, 2, 3};
    do {
        for (const int* table : {s, inverse}) {
            std::string text;
            for (int x = 0; x < 16; x++) {
                int p = 0;
                // Bit j of x moves to bit order[j]; for order {1,0,2,3}, x = 1 becomes p = 2.
                for (int j = 0; j < 4; j++) p |= (x >> j & 1) << order[j];
                text += "0123456789abcdef"[table[p]];
            }
            // The set holds at most 48 tables: 24 orders, each for S and for its inverse.
            all.insert(text);
        }
    } while (std::next_permutation(order, order + 4));
    return all;
}

// A parse failure is reported with the path and the parser's message, and the test goes on with
// whatever value was parsed.
json_value read_json(const std::string& path) {
    json_value v;
    std::string error;
    EXPECT_TRUE(parse_json(read_file(path), v, &error)) << path << ": " << error;
    return v;
}

// Per S-box: name, lower bound, shortest (-1: null), lengths decided and found or not.
std::string summary(const json_value& proof) {
    std::string text;
    for (const json_value& s : proof["sboxes"].items) {
        text += s["name"].text + " " + std::to_string(s["lower_bound"].integer()) + " " +
                (s["shortest"].kind == json_value::null_value ? "-" : std::to_string(s["shortest"].integer())) + ":";
        // A "+" marks the length at which a program was found; "easy one 7 7: 3 4 5 6 7+" decided
        // lengths 3 to 7 and found one at 7.
        for (const json_value& l : s["lengths"].items) text += " " + std::to_string(l["length"].integer()) + (l["found"].truth ? "+" : "");
        text += "\n";
    }
    return text;
}

TEST(Prove, DecidesLengthsInTurnAndGoesOnAfterAStop) {
    const std::string stopped = make_temp_dir(), whole = make_temp_dir();
    write_file(stopped + "/s.txt", sboxes_file);
    write_file(whole + "/s.txt", sboxes_file);
    const std::vector<std::string> common = {"prove", "--memory", "16M", "--threads", "2"};
    // Each run must exit 0 and print to standard output exactly what it keeps in prove.txt; the
    // lambda returns the parsed prove.json.
    const auto run = [&](const std::string& dir, std::vector<std::string> more) {
        std::vector<std::string> args = common;
        args.insert(args.end(), more.begin(), more.end());
        const tool_result r = sbtool_program(args, dir);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, read_file(dir + "/prove.txt"));
        return read_json(dir + "/prove.json");
    };
    // Stopped at 7, easy three is left with lower bound 8 and no program, and PRESENT has decided
    // only lengths 6 and 7.
    const json_value first = run(stopped, {"--up-to", "7", "@s.txt"});
    EXPECT_EQ(summary(first),
              "easy one 7 7: 3 4 5 6 7+\n"
              "easy three 8 -: 3 4 5 6 7\n"
              "PRESENT 8 -: 6 7\n");
    // Resuming the stopped run up to 9 must give the same summary as a fresh run to 9 in the other
    // directory.
    const json_value resumed = run(stopped, {"--resume", "--up-to", "9"});
    const json_value fresh = run(whole, {"--up-to", "9", "@s.txt"});
    const std::string expected =
        "easy one 7 7: 3 4 5 6 7+\n"
        "easy three 8 8: 3 4 5 6 7 8+\n"
        "PRESENT 10 -: 6 7 8 9\n";
    EXPECT_EQ(summary(resumed), expected);
    EXPECT_EQ(summary(fresh), expected);
    for (size_t k = 0; k < 3; k++) {
        const json_value& s = resumed["sboxes"][k];
        // What the first run decided is kept as it was: times and nodes included.
        for (size_t l = 0; l < first["sboxes"][k]["lengths"].items.size(); l++)
            EXPECT_EQ(s["lengths"][l]["nodes"].integer(), first["sboxes"][k]["lengths"][l]["nodes"].integer());
        // Resumed and fresh runs find programs of the same length, or none for both.
        EXPECT_EQ(s["program"].items.size(), fresh["sboxes"][k]["program"].items.size());
        if (s["program"].kind == json_value::null_value) continue;
        // The program kept is exactly as long as the shortest length reported.
        EXPECT_EQ(static_cast<long>(s["program"].items.size()), s["shortest"].integer());
        std::set<std::string> hits;
        const std::set<std::string> variants = variants_of(s["sbox"].text);
        for (const std::string& computed : sboxes_computed(s["program"]))
            if (variants.count(computed)) hits.insert(computed);
        // The S-box the proof says it computes must be one the program's registers really give,
        // and a variant of the S-box asked for.
        EXPECT_EQ(hits.count(s["computes"].text.substr(0, 16)), 1u) << s["sbox"].text;
    }

    // A stop by --time loses the length in progress only; Ctrl-C the same, with status 130.
    const std::string timed = make_temp_dir(), interrupted = make_temp_dir();
    // A run stopped by --time still exits with status 0.
    const tool_result r = sbtool_program({"prove", "--memory", "16M", "--threads", "1", "--time", "1s", "c56b90ad3ef84712"}, timed);
    EXPECT_EQ(r.status, 0);
    // The resume names the program as it was run, with the options a resume does not keep.
    EXPECT_NE(r.err.find("time is up; go on with: " SBTOOL_PATH " prove --resume --threads 1 --time 1s --memory 16M\n"),
              std::string::npos)
        << r.err;
    // --time-each cuts PRESENT short and goes on with the next S-box; --time still ends the run.
    const std::string each = make_temp_dir(), each_then_all = make_temp_dir();
    // The first two lines of sboxes_file, the easy S-boxes, end where PRESENT's line begins.
    const std::string easy_ones(sboxes_file, std::string(sboxes_file).find("c56b"));
    // PRESENT comes first, so only --time-each cutting it short lets the easy ones run.
    write_file(each + "/s.txt", "c56b90ad3ef84712  # PRESENT\n" + easy_ones);
    const tool_result e =
        sbtool_program({"prove", "--memory", "16M", "--threads", "1", "--time-each", "1s", "@s.txt"}, each);
    EXPECT_EQ(e.status, 0) << e.err;
    EXPECT_NE(e.err.find("time is up for PRESENT (--time-each); go on with: " SBTOOL_PATH
                         " prove --resume --threads 1 --time-each 1s --memory 16M\n"),
              std::string::npos)
        << e.err;
    // A stop by --time-each ends one S-box, not the run, so the run-wide message must not appear.
    EXPECT_EQ(e.err.find("time is up; go on"), std::string::npos) << e.err;
    const std::string cut = summary(read_json(each + "/prove.json"));
    // After the cut, both easy S-boxes are still decided in full.
    EXPECT_NE(cut.find("\neasy one 7 7: 3 4 5 6 7+\neasy three 8 8: 3 4 5 6 7 8+\n"), std::string::npos) << cut;
    // The 1 s limit for the whole run ends it while PRESENT still has time under --time-each, so
    // the easy S-box never starts.
    const tool_result both = sbtool_program({"prove", "--memory", "16M", "--threads", "1", "--time", "1s", "--time-each",
                                             "5s", "c56b90ad3ef84712", "2,7,4,0,10,15,8,13,3,6,5,1,11,14,9,12"}, each_then_all);
    EXPECT_NE(both.err.find("time is up; go on with"), std::string::npos) << both.err;
    EXPECT_EQ(summary(read_json(each_then_all + "/prove.json")).find("+"), std::string::npos) << "the second never ran";
    EXPECT_EQ(sbtool({"prove", "--time-each", "0", "--dir", each, "--resume"}).err,
              "sbtool prove: --time-each takes a duration such as 90s, 10m or 2h (or plain seconds), not \"0\"\n");

    // The proof runs in the background with its output in files, so it can be interrupted from
    // here.
    const pid_t pid = start_program({SBTOOL_PATH, "prove", "--memory", "16M", "--dir", interrupted, "c56b90ad3ef84712"},
                                    interrupted + "/out", interrupted + "/err");
    // The signal is sent only once length 10 is recorded as having no program, so the interrupted
    // proof holds at least five lengths.
    EXPECT_TRUE(wait_for_text(interrupted + "/prove.txt", "length 10 none"));
    kill(pid, SIGINT);
    // The exit status after Ctrl-C is 128 plus the signal number, 130.
    EXPECT_EQ(wait_for_exit(pid), 128 + SIGINT);
    EXPECT_NE(read_file(interrupted + "/err").find("stopped; go on with: " SBTOOL_PATH " prove --resume --dir"), std::string::npos);
    for (const std::string& dir : {timed, interrupted, each}) {
        const json_value proof = read_json(dir + "/prove.json");
        const json_value& lengths = proof["sboxes"][0]["lengths"];
        // Lengths 6 to 9 take well under a second together; 10 may not fit in the 1 s of the
        // timed runs on a loaded machine or under the sanitizers.
        ASSERT_GE(lengths.items.size(), dir == interrupted ? 5u : 4u) << dir;
        // For PRESENT, in each stopped directory, the lower bound is one more than the last length
        // decided, so no partly searched length counts.
        EXPECT_EQ(proof["sboxes"][0]["lower_bound"].integer(), lengths.items.back()["length"].integer() + 1);
        EXPECT_LE(proof["sboxes"][0]["lower_bound"].integer(), 13);
    }
}

// No bound sbtool prove gives exceeds the length of the program sbtool construct builds for
// the same variants, and each program prove finds passes sbtool check once made a record by
// sbtool shrink --sbox (which cannot shorten a shortest program, so the record holds it as
// found).
TEST(Prove, BoundsNeverExceedBuiltProgramsAndItsProgramsCheck) {
    const std::string dir = make_temp_dir();
    write_file(dir + "/s.txt", sboxes_file);
    // The proof goes into the subdirectory p, so it stays apart from the files that construct,
    // shrink and check write in dir.
    ASSERT_EQ(sbtool_program({"prove", "--memory", "16M", "--threads", "2", "--up-to", "9", "--dir", "p", "@s.txt"}, dir).status, 0);
    const json_value proof = read_json(dir + "/p/prove.json");
    // construct builds one record per S-box, with the same variants the proof used.
    const tool_result built = sbtool_program({"construct", "--variants", "inverse,perms", "@s.txt"}, dir);
    ASSERT_EQ(built.status, 0) << built.err;
    std::vector<long> lengths;  // per record, the length after " r "
    for (const std::string& line : lines_of(built.out))
        if (line.rfind("found ", 0) == 0) lengths.push_back(std::stol(line.substr(line.find(" r ") + 3)));
    ASSERT_EQ(lengths.size(), proof["sboxes"].items.size()) << built.out;
    int checked = 0;
    for (size_t k = 0; k < lengths.size(); k++) {
        const json_value& s = proof["sboxes"][k];
        // A proven lower bound above a program that is known to exist would be false.
        EXPECT_LE(s["lower_bound"].integer(), lengths[k]) << s["name"].text;
        if (s["program"].kind == json_value::null_value) continue;
        std::string program;
        for (const json_value& x : s["program"].items) program += x.text + "\n";
        write_file(dir + "/program.txt", program);
        // The record's S-box is the first 16 characters of "computes": the variant the program
        // computes.
        const tool_result record = sbtool_program({"shrink", "--sbox", s["computes"].text.substr(0, 16), "program.txt"}, dir);
        ASSERT_EQ(record.status, 0) << record.err;
        write_file(dir + "/record.txt", record.out);
        const tool_result check = sbtool_program({"check", "--json", "record.txt"}, dir);
        EXPECT_EQ(check.status, 0) << check.out;
        json_value result;
        ASSERT_TRUE(parse_json(check.out, result, nullptr)) << check.out;
        EXPECT_EQ(result["passed"].integer(), 1) << check.out;
        std::string checked_program;
        for (const json_value& x : result["records"][0]["program"].items) checked_program += x.text + "\n";
        // check returns the program unchanged, so shrink kept it as it was.
        EXPECT_EQ(checked_program, program) << s["name"].text;
        checked++;
    }
    // PRESENT has no program within --up-to 9, so only two programs are checked.
    EXPECT_EQ(checked, 2) << "the two easy S-boxes have programs";
}

TEST(Prove, RefusesWhatItCannotProveOrGoOnWith) {
    const std::string dir = make_temp_dir();
    // A cap of 4 lies below PRESENT's start bound of 6, so the proof in p finishes at once, with
    // no program.
    ASSERT_EQ(sbtool_program({"prove", "--memory", "16M", "--up-to", "4", "--dir", "p", "c56b90ad3ef84712"}, dir).status, 0);
    struct row {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // Usage faults exit with status 2, and faults of the proof's state exit with status 1.
    const row rows[] = {
        {{"--variants", "perms,in-xor", "c56b90ad3ef84712"}, 2,
         "--variants: sbtool prove supports none, inverse and perms; in-xor and out-xor are not proved (leave them out)"},
        {{"--resume", "--dir", "q"}, 1, "cannot resume: no proof in q (it keeps prove.txt): start it without --resume"},
        {{"--dir", "p", "c56b90ad3ef84712"}, 1, "p already holds a proof: go on with it with --resume, or give another --dir"},
        {{"--resume", "--dir", "p", "0123456789abcdef"}, 1, "cannot resume: the proof in p is for other S-boxes (see its prove.txt)"},
        {{"--resume", "--dir", "p", "--variants", "none"}, 1, "cannot resume: the proof in p has the variants inverse,perms"},
        {{"--memory", "12", "c56b90ad3ef84712"}, 2, "--memory takes a size from 1M up, such as 512M or 4G, not \"12\""},
        {{"--without", "speed", "c56b90ad3ef84712"}, 2,
         "--without takes some of symmetry, table, one-step, two-step, degree, injectivity and independent separated by commas, not "
         "\"speed\""},
        {{"--up-to", "65", "c56b90ad3ef84712"}, 2, "--up-to takes a whole number from 0 to 64, not \"65\""},
        {{"0123456789abcdee"}, 1, ""},
    };
    // Each row runs in dir, so "--dir p" names the proof made above.
    for (const row& r : rows) {
        std::vector<std::string> args = {"prove"};
        args.insert(args.end(), r.args.begin(), r.args.end());
        const tool_result result = sbtool_program(args, dir);
        EXPECT_EQ(result.status, r.status) << r.args[0];
        // The last row, a table with a repeated value, is checked by its status only.
        if (!r.message.empty()) {
            EXPECT_EQ(result.err, "sbtool prove: " + r.message + "\n");
        }
    }
    // After every refusal, p's prove.txt still holds what the first run wrote.
    EXPECT_NE(read_file(dir + "/p/prove.txt").find("start bound 6\nresult lower bound 6, shortest unknown"), std::string::npos);
    // A table beyond the machine's memory is refused in one line that names the option.
    const tool_result big = sbtool_program({"prove", "--memory", "1000000G", "c56b90ad3ef84712"}, dir);
    EXPECT_EQ(big.status, 2);
    EXPECT_EQ(big.err.rfind("sbtool prove: --memory 1000000G is more than this machine's memory (", 0), 0u) << big.err;
}

// A resume runs every program it reads back before it believes it, and names given in an @FILE
// reach the terminal made visible (the files keep them as given).
TEST(Prove, ResumeRunsTheProgramsItReadsAndShowsNamesVisibly) {
    const std::string dir = make_temp_dir();
    // The name holds a raw escape byte, which must not reach the terminal.
    write_file(dir + "/s.txt", "2,7,4,0,10,15,8,13,3,6,5,1,11,14,9,12  # easy \x1b[2J one\n");
    const tool_result first = sbtool_program({"prove", "--memory", "16M", "--threads", "1", "--dir", "p", "@s.txt"}, dir);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ((first.out + first.err).find('\x1b'), std::string::npos) << first.out << first.err;
    EXPECT_NE(first.out.find("easy \\x1b[2J one"), std::string::npos) << first.out;
    const std::string kept = read_file(dir + "/p/prove.txt");
    EXPECT_NE(kept.find("easy \x1b[2J one"), std::string::npos) << kept;
    // The kept program starts at the first indented line and ends where the "result " line begins;
    // each row replaces that span.
    const size_t program = kept.find("\n  "), result = kept.find("result ");
    ASSERT_NE(program, std::string::npos);
    struct row {
        const char* program;  // in place of the program found
        const char* fault;
    };
    // Wrong programs in place of the one found: one that is too short, seven lines starting with
    // "xor 0,0", and seven nots that compute something else.
    const row rows[] = {
        {"\n  not 0\n", "does not compute it in 7 instructions"},
        {"\n  xor 0,0\n  xor 0,1\n  xor 0,1\n  xor 0,1\n  xor 0,1\n  xor 0,1\n  xor 0,1\n", "which is no instruction"},
        {"\n  not 0\n  not 0\n  not 0\n  not 0\n  not 0\n  not 0\n  not 0\n", "does not compute it in 7 instructions"},
    };
    for (const row& r : rows) {
        // Only the program is changed, so each refusal below comes from running it, not from the
        // rest of the file.
        write_file(dir + "/p/prove.txt", kept.substr(0, program) + r.program + kept.substr(result));
        const tool_result resumed = sbtool_program({"prove", "--resume", "--dir", "p"}, dir);
        EXPECT_EQ(resumed.status, 1) << r.program;
        EXPECT_NE(resumed.err.find("cannot resume: p/prove.txt: the program kept for easy \\x1b[2J one"), std::string::npos)
            << resumed.err;
        EXPECT_NE(resumed.err.find(r.fault), std::string::npos) << resumed.err;
    }
    // With the original file back in place, the same resume succeeds.
    write_file(dir + "/p/prove.txt", kept);
    EXPECT_EQ(sbtool_program({"prove", "--resume", "--dir", "p"}, dir).status, 0);
}

}  // namespace
