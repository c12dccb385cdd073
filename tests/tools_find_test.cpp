// sbtool find as a designer runs it: a member under raised limits reaches what the defaults
// cannot, with C code that computes the S-box and its inverse; the findings after members
// 0..M-1 are the same on any number of threads or ranks and after a stop; bad options and
// directories are refused in one line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "tools_json_reader.h"
#include "tools_support.h"
#include "find/find_helpers.h"
#include "find/find_plan.h"
#include "find/portfolio.h"
#include "find/prove_members.h"
#include "formats/tool.h"
#include "find/find_schedule.h"
#include "search/limits.h"
#include "formats/record.h"
#include "analysis/search_rules.h"

namespace {

// Midori's Sb0 (an involution) is reached by its first member at 17 instructions and deadlines
// 8,12,15 (member 5: PRINCE's passes cost less, so it gets members 0, 2, 3 and 4) and by no
// member at the defaults; PRINCE's S-box by none.
const char* const sboxes = "cad3ebf789150246  # Midori Sb0\nbf32ac916780e5d4  # PRINCE\n";

using strings = std::vector<std::string>;

strings operator+(strings a, const strings& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Starts argv (sbtool, or mpirun and sbtool-mpi) with standard output and error in files of dir.
pid_t start(const strings& argv, const std::string& dir) {
    return start_program(argv, dir + "/out", dir + "/err", true);
}

// A find of the S-boxes above in a fresh directory: its directory and its command line.
struct find_run {
    std::string dir;
    strings argv;
};

find_run new_find(const strings& program, const strings& options) {
    find_run f{make_temp_dir(), program};
    write_file(f.dir + "/sboxes.in", sboxes);
    f.argv = f.argv + strings{"find", "@" + f.dir + "/sboxes.in", "--dir", f.dir + "/find"} + options;
    return f;
}

// Compiles the C file with a driver that runs name and name_inverse on all 16 inputs and
// prints how many outputs differ from the table, and from the table with its first two values
// swapped (to show that the check can fail).
std::string mismatches(const std::string& dir, const std::string& file, const std::string& name,
                       const std::string& table) {
    std::string driver = "#include <stdint.h>\n#include <stdio.h>\n";
    driver += "void " + name + "(const uint64_t in[4], uint64_t out[4]);\n";
    driver += "void " + name + "_inverse(const uint64_t in[4], uint64_t out[4]);\n";
    driver += "static int count(void (*f)(const uint64_t*, uint64_t*), const char* hex, int inverse) {\n"
              "    int s[16], wrong = 0;\n"
              "    for (int x = 0; x < 16; x++) sscanf(hex + x, \"%1x\", &s[x]);\n"
              "    for (int x = 0; x < 16; x++) {\n"
              "        uint64_t in[4], out[4];\n"
              "        for (int j = 0; j < 4; j++) in[j] = (x >> j & 1) ? ~(uint64_t)0 : 0;\n"
              "        f(in, out);\n"
              "        int y = 0;\n"
              "        for (int i = 0; i < 4; i++) y |= (int)(out[i] & 1) << i;\n"
              "        wrong += inverse ? s[y] != x : y != s[x];\n"
              "    }\n"
              "    return wrong;\n}\n";
    const std::string wrong = table.substr(1, 1) + table.substr(0, 1) + table.substr(2);
    driver += "int main(void) {\n    printf(\"%d %d %d\\n\", count(" + name + ", \"" + table + "\", 0), count(" + name +
              "_inverse, \"" + table + "\", 1), count(" + name + ", \"" + wrong + "\", 0));\n    return 0;\n}\n";
    write_file(dir + "/driver.c", driver);
    const tool_result run = shell("cd " + quoted(dir) + " && cc -std=c99 -Wall -Wextra -Werror -o run driver.c " +
                                  quoted(file) + " && ./run");
    return run.status == 0 ? run.out : run.err;
}

TEST(Find, RaisedMemberReachesWhatTheDefaultsCannot) {
    const find_run f = new_find({SBTOOL_PATH}, {"--members", "6", "--threads", "2", "--prove", "off"});
    // Links planted in place of the temporary files are removed, never written through.
    const char* const planted[] = {"find.txt", "find.json", "sboxes.txt", "variants.txt"};
    ASSERT_TRUE(make_dir(f.dir + "/find"));
    for (const char* name : planted) write_file(f.dir + "/" + name, "keep me\n");
    for (const char* name : planted) ASSERT_TRUE(make_link(f.dir + "/" + name, f.dir + "/find/" + name + ".new"));
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(wait_for_exit(start(f.argv, f.dir)), 0) << read_file(f.dir + "/err");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    for (const char* name : planted) EXPECT_EQ(read_file(f.dir + "/" + name), "keep me\n") << name;
    const std::string text = read_file(f.dir + "/find/find.txt");
    EXPECT_EQ(read_file(f.dir + "/out"), text);
    EXPECT_NE(text.find("\nname        sbox              len  member  record  inverse  member  record  sum\n"
                        "Midori Sb0  cad3ebf789150246  17   5       1       17       5       1       34\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("members done: 6 (0-5)\nby limits: 16/7,11,14 2, 17/8,12,15 4, 18/9,13,16 0, 19/10,14,17 0, "
                        "20/11,15,18 0\n"),
              std::string::npos)
        << text;
    json_value json;
    ASSERT_TRUE(parse_json(read_file(f.dir + "/find/find.json"), json));
    const json_value& members = json["members"];
    ASSERT_EQ(members.items.size(), 6u);
    EXPECT_EQ(members[0]["records"].integer() + members[1]["records"].integer(), 0) << "nothing at the defaults";
    EXPECT_EQ(members[0]["sbox"].text, "bf32ac916780e5d4");
    EXPECT_GE(members[5]["records"].integer(), 1);
    EXPECT_EQ(members[5]["max_length"].integer(), 17);
    EXPECT_EQ(members[5]["sbox"].text, "cad3ebf789150246");
    EXPECT_EQ(members[5]["pass_seconds"].kind, json_value::number);
    EXPECT_EQ(json["sboxes"][0]["shortest"]["member"].integer(), 5);
    EXPECT_EQ(json["sboxes"][0]["shortest"]["how"].text, "search");
    // Found during member 5's pass, which began after members 0 to 3 had ended.
    const json_value& found = json["sboxes"][0]["shortest"]["found_seconds"];
    EXPECT_EQ(found.kind, json_value::number);
    EXPECT_GT(found.count, members[0]["pass_seconds"].count);
    EXPECT_LT(found.count, seconds);
    // PRINCE, which no member reaches, and its inverse have the beam search's programs (shorter
    // than the constructive ones), taken during the run; the table's lengths are their instructions.
    std::string row = "PRINCE      bf32ac916780e5d4  ";
    for (const auto& [which, width] : {std::pair<const char*, size_t>{"shortest", 5}, {"inverse_shortest", 9}}) {
        const json_value& p = json["sboxes"][1][which];
        EXPECT_EQ(p["how"].text, "beam") << which;
        EXPECT_EQ(p["member"].kind, json_value::null_value) << which;
        EXPECT_EQ(p["length"].integer(), static_cast<long>(p["program"].items.size())) << which;
        EXPECT_EQ(p["found_seconds"].kind, json_value::number) << which;
        EXPECT_LT(p["found_seconds"].count, seconds) << which;
        const std::string length = std::to_string(p["length"].integer());
        row += length + std::string(width - length.size(), ' ') + "b       -       ";
    }
    row += std::to_string(json["sboxes"][1]["sum"].integer()) + "\n";
    EXPECT_NE(text.find(row), std::string::npos) << row << text;
    EXPECT_NE(text.find("\nPRINCE: beam search, in PRINCE.c\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nPRINCE inverse: beam search, in PRINCE.c\n"), std::string::npos) << text;
    // C for both S-boxes and their inverses; the code computes their tables.
    EXPECT_EQ(mismatches(f.dir, f.dir + "/find/Midori_Sb0.c", "Midori_Sb0", "cad3ebf789150246"), "0 0 2\n");
    EXPECT_EQ(mismatches(f.dir, f.dir + "/find/PRINCE.c", "PRINCE", "bf32ac916780e5d4"), "0 0 2\n");
    EXPECT_NE(read_file(f.dir + "/find/PRINCE.c").find(": the beam search, "), std::string::npos);
    // Member 5's directory is an ordinary search directory, and report agrees over the members.
    const std::string member = f.dir + "/find/members/5/";
    EXPECT_EQ(sbtool({"check", "--targets", member + "sb2.txt", member + "prgs1b.txt"}).status, 0);
    const tool_result report = sbtool({"report", "--sboxes", "@" + f.dir + "/sboxes.in", member + "prgs1b.txt"});
    EXPECT_NE(report.out.find("Midori Sb0  cad3ebf789150246  17      1       17  "), std::string::npos) << report.out;
}

// How a run of members 0..2 goes: its program, on how many threads, and the signal that stops
// it once member 2 has begun (then --resume ends it).
struct equal_case {
    const char* name;
    strings program;
    const char* threads;
    int stop_signal;
};

void expect_same_findings(const std::vector<equal_case>& cases) {
    std::string first;
    for (const equal_case& c : cases) {
        const find_run f = new_find(c.program, {"--members", "3", "--threads", c.threads, "--time", "10m"});
        const pid_t pid = start(f.argv, f.dir);
        if (c.stop_signal != 0) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
            while (read_file(f.dir + "/find/members/2/prgs1b.txt").empty() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            kill(pid, c.stop_signal);
            EXPECT_EQ(wait_for_exit(pid), 128 + c.stop_signal) << c.name;
            const std::string note = "sbtool find: stopped; go on with: " + c.program.back() + " find --resume --dir " +
                                     f.dir + "/find --members 3 --time 10m --threads " + c.threads + "\n";
            if (c.stop_signal == SIGINT) {
                EXPECT_EQ(read_file(f.dir + "/err"), note);
                const std::string text = read_file(f.dir + "/find/find.txt");
                EXPECT_EQ(text.find("running"), std::string::npos) << text;
                EXPECT_NE(text.find("stopped within their pass (their records so far count): 2"), std::string::npos) << text;
            }
            EXPECT_EQ(wait_for_exit(start(c.program + strings{"find", "--resume", "--dir", f.dir + "/find", "--members", "3",
                                                       "--threads", c.threads},
                                   f.dir)),
                      0)
                << c.name << ": " << read_file(f.dir + "/err");
        } else {
            EXPECT_EQ(wait_for_exit(pid), 0) << c.name << ": " << read_file(f.dir + "/err");
        }
        const std::string text = read_file(f.dir + "/find/find.txt");
        EXPECT_NE(text.find("members done: 3 (0-2)\n"), std::string::npos) << c.name << ": " << text;
        if (first.empty()) first = text;
        EXPECT_EQ(text, first) << c.name;
    }
}

TEST(Find, SameFindingsOnAnyThreadsAndAfterAStop) {
#if defined(__SANITIZE_ADDRESS__)
    // Four finds that each wait for PRINCE's wide beams outlast the sanitizers' slowdown; the
    // optimised build runs them.
    GTEST_SKIP() << "too slow under the sanitizers";
#endif
    expect_same_findings({{"one thread", {SBTOOL_PATH}, "1", 0},
                          {"two threads", {SBTOOL_PATH}, "2", 0},
                          {"killed", {SBTOOL_PATH}, "2", SIGKILL},
                          {"Ctrl-C", {SBTOOL_PATH}, "1", SIGINT}});
}

#ifdef SBTOOL_MPI_PATH
TEST(FindJobs, SameFindingsOnOneAndTwoRanks) {
    expect_same_findings({{"one thread", {SBTOOL_PATH}, "1", 0},
                          {"one rank", {MPIEXEC_PATH, "--oversubscribe", "-np", "1", SBTOOL_MPI_PATH}, "1", 0},
                          {"two ranks", {MPIEXEC_PATH, "--oversubscribe", "-np", "2", SBTOOL_MPI_PATH}, "1", 0}});
}
#endif

// Member K's plan depends on K and the find's inputs alone: the same whether the plans are
// asked for in order, backwards or from two threads at once. Over the first members each list
// receives about the same estimated work however much its passes cost, and a list whose probe
// shows its coordinates too late for the low settings leaves the first setting after its
// classic member. The probes are those of the bundled ciphers' lists (GIFT, PRINCE, Noekeon,
// SKINNY-64; PRINCE's fixes no output), then extremes.
TEST(FindSchedule, PlansDependOnTheMemberAloneAndShareWorkFairly) {
    const struct {
        const char* name;
        std::vector<list_probe> probes;
        const char* limits;
    } cases[] = {
        {"ciphers", {{3874067, 14463, 7125}, {223712, 0, 0}, {9495569, 24665, 11863}, {8105992, 15487, 34117}}, nullptr},
        {"alike", {{1000, 10, 0}, {1000, 10, 0}, {1000, 10, 0}}, nullptr},
        {"a thousand times dearer", {{1000000, 2000, 5}, {1000, 10, 0}}, "16,17/8,12,15,18"},
        {"one list", {{5000, 10, 0}}, "17,16"},
    };
    const long members = 20000;
    for (const auto& c : cases) {
        const std::vector<limit_setting> settings = c.limits ? read_limit_settings(c.limits) : default_settings();
        const find_schedule in_order(settings, c.probes), backwards(settings, c.probes), shared(settings, c.probes);
        std::vector<member_plan> plans;
        for (long k = 0; k < members; k++) plans.push_back(in_order.plan_of(k));
        std::thread other([&] {
            for (long k = members - 1; k >= 0; k -= 2) shared.plan_of(k);
        });
        for (long k = 0; k < members; k++) shared.plan_of(k);
        other.join();
        std::vector<double> work(c.probes.size(), 0);
        std::vector<long> first_setting(c.probes.size(), 0);
        for (long k = members - 1; k >= 0; k--) {
            const member_plan& p = plans[static_cast<size_t>(k)];
            for (const find_schedule* s : {&backwards, &shared}) {
                const member_plan q = s->plan_of(k);
                ASSERT_TRUE(q.sbox == p.sbox && q.setting == p.setting && q.rank == p.rank && q.seed == p.seed &&
                            q.position == p.position && limits_label(q.limits) == limits_label(p.limits))
                    << c.name << " member " << k;
            }
            work[static_cast<size_t>(p.sbox)] += static_cast<double>(p.work);
            first_setting[static_cast<size_t>(p.sbox)] += p.setting == 0;
            // Each list's first members are the classic runs of the first two settings.
            if (p.position < 2) {
                EXPECT_EQ(p.setting, std::min<long>(p.position, static_cast<long>(settings.size()) - 1)) << c.name;
                EXPECT_EQ(p.seed, default_seed) << c.name;
            }
        }
        const auto [least, most] = std::minmax_element(work.begin(), work.end());
        EXPECT_LT(*most, 1.25 * *least) << c.name;
        for (size_t l = 0; l < c.probes.size(); l++) {
            if (in_order.sparse(static_cast<int>(l))) EXPECT_EQ(first_setting[l], 1) << c.name << " list " << l;
            else EXPECT_GT(first_setting[l], 1) << c.name << " list " << l;
        }
    }
}

// --limits: lengths alone take the standard deadlines; written back with every deadline.
TEST(FindSchedule, ReadsLimitSettings) {
    const std::pair<const char*, const char*> cases[] = {
        {"16,17/8,12,15,19", "16/7,11,14,17/8,12,15,19/10,14,17"},
        {"20", "20/11,15,18"},
        {"12/3,6,9,18/10,14,17", "12/3,6,9,18/10,14,17"},
    };
    for (const auto& [given, kept] : cases) {
        EXPECT_EQ(limit_settings_text(read_limit_settings(given)), kept);
        EXPECT_EQ(limit_settings_text(read_limit_settings(kept)), kept);
    }
    EXPECT_EQ(limit_settings_text(default_settings()), "16/7,11,14,17/8,12,15,18/9,13,16,19/10,14,17,20/11,15,18");
}

// A member that dies within its pass (SIGKILL, as the out-of-memory killer sends it) ends the
// find with an error that names it; find.txt shows it stopped, and --resume runs it again.
TEST(Find, MemberKilledWithinItsPassIsNamed) {
    const find_run f = new_find({SBTOOL_PATH}, {"--members", "3", "--threads", "1", "--prove", "off"});
    const pid_t pid = start(f.argv, f.dir);
    const std::string children = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    std::string member;  // the process of member 2, the only child once its directory exists
    while (member.empty() && std::chrono::steady_clock::now() < deadline) {
        if (access((f.dir + "/find/members/2").c_str(), F_OK) == 0) member = read_file(children);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(member.empty());
    ASSERT_EQ(kill(std::stoi(member), SIGKILL), 0);
    EXPECT_EQ(wait_for_exit(pid), 1);
    EXPECT_EQ(read_file(f.dir + "/err"),
              "sbtool find: member 2 was killed by signal 9 (SIGKILL, as the out-of-memory killer sends it) within "
              "its pass; its records so far count, and a resume runs it again: " SBTOOL_PATH " find --resume --dir " +
                  f.dir + "/find --members 3 --threads 1 --prove off\n");
    EXPECT_NE(read_file(f.dir + "/out").find("members done: 2 (0-1)\n"), std::string::npos);
    EXPECT_NE(read_file(f.dir + "/find/find.txt").find("stopped within their pass (their records so far count): 2\n"),
              std::string::npos);
}

// The helpers' programs in the findings: a member's record with two needless instructions is
// shrunk and named as such, a member's record as short as the shrunk one is named before it, a
// record longer than one of a lower member is not shrunk, and what is named does not depend on
// the order in which the records came. The inverse, which no record computes, has its
// constructive program.
TEST(FindHelpers, ShrunkAndConstructiveProgramsInEveryOrder) {
    // Record 3 of a real search, as record 1: 15 instructions for bec018264d95af37.
    std::string plain = read_file(std::string(TEST_LIST_DIR) + "/ciphers-one-pass.prgs1b.txt");
    plain = plain.substr(plain.find("found 3 "), plain.find("found 4 ") - plain.find("found 3 "));
    plain.replace(0, 8, "found 1 ");
    std::string padded = plain + "not 3\nnot 3\n";
    padded.replace(padded.find(" r 15 "), 6, " r 17 ");
    find_definition d;
    d.named = {{parse_sbox_text("bec018264d95af37", "", true), "", "easy"}};
    d.searched = {0};
    d.list_of = {0};
    std::map<std::string, std::string> results;  // each task performed once, for both orders
    const auto work = [&results](portfolio& p) {
        helper_task t;
        while (p.take_task(t)) {
            // The beams (which reach 13 here) find nothing, so that the others are named.
            if (t.beam) {
                p.task_done(t, "");
                continue;
            }
            const std::string key =
                (t.shrink ? "shrink " : "construct ") + std::to_string(t.shrink ? t.source : t.number);
            if (!results.count(key)) results[key] = perform_task(t);
            p.task_done(t, results[key]);
        }
    };
    std::string first;
    // Members 0 and 2 find the padded record, member 1 the plain one.
    for (const std::vector<long>& order : {std::vector<long>{0, 1, 2}, std::vector<long>{2, 1, 0}}) {
        portfolio p(d);
        for (long member : order) {
            ASSERT_EQ(p.take_output(member, member == 1 ? plain : padded), "");
            work(p);
            if (member != 0 || order[0] != 0) continue;
            // Member 0's record alone: shrunk, from 17 instructions to 15.
            json_value json;
            ASSERT_TRUE(parse_json(p.json(), json));
            const json_value& direct = json["sboxes"][0]["shortest"];
            EXPECT_EQ(direct["how"].text, "shrunk");
            EXPECT_EQ(direct["shrunk_from_length"].integer(), 17);
            EXPECT_EQ(direct["length"].integer(), 15);
            EXPECT_EQ(json["sboxes"][0]["inverse_shortest"]["how"].text, "constructive");
            const std::string text = p.text();
            EXPECT_NE(text.find("\neasy: shrunk from member 0 (16/7,11,14, seed "), std::string::npos) << text;
            EXPECT_NE(text.find(" record 1 (17 instructions), in easy.c\n"), std::string::npos) << text;
            EXPECT_NE(text.find("\neasy inverse: constructive, in easy.c\n"), std::string::npos) << text;
            EXPECT_NE(text.find("  15   0s      1       "), std::string::npos) << text;
            EXPECT_NE(p.code().at(0).text.find(": member 0, record 1, shrunk, 15 instructions."), std::string::npos);
        }
        // Two constructions and the shrinks of members 0 and 1; member 2's only when it came first.
        EXPECT_EQ(results.size(), order[0] == 0 ? 4u : 5u);
        EXPECT_EQ(p.tasks_left(), 0);
        const std::string text = p.text();
        EXPECT_NE(text.find("\neasy: member 1 (17/8,12,15, seed "), std::string::npos) << text;
        if (first.empty()) first = text;
        EXPECT_EQ(text, first);
    }
}

// An S-box named with its inverse shares its list when the variants include the inverse:
// members search that list once, the second at 17/8,12,15 as in a find of one S-box.
TEST(Find, SBoxAndItsInverseShareTheirMembers) {
    const std::string dir = make_temp_dir();
    write_file(dir + "/in", "bf32ac916780e5d4  # PRINCE\nb732fd89a6405ec1  # PRINCE inverse\n");
    const tool_result r = shell(SBTOOL_PATH " find --members 2 --variants inverse @" + quoted(dir + "/in") +
                                " --dir " + quoted(dir + "/find"));
    EXPECT_EQ(r.out.rfind("S-boxes: 2 named (variants: inverse), members shared between their lists by estimated work\n"
                          "list 0 for PRINCE, PRINCE inverse\nmembers done: 2 (0-1)\nby limits: 16/7,11,14 1, "
                          "17/8,12,15 1, 18/9,13,16 0, 19/10,14,17 0, 20/11,15,18 0\n", 0),
              0u) << r.out << r.err;
}

// A resume ignores folders under members/ that hold no run, whatever their number, and costs
// no memory in proportion to it.
TEST(Find, ResumeIgnoresEmptyMemberFoldersAndRefusesStrayOnes) {
    const find_run f = new_find({SBTOOL_PATH}, {"--members", "1", "--threads", "1"});
    ASSERT_EQ(wait_for_exit(start(f.argv, f.dir)), 0) << read_file(f.dir + "/err");
    ASSERT_TRUE(make_dir(f.dir + "/find/members/99999999") && make_dir(f.dir + "/find/members/999999999"));
    // A folder that holds files far beyond the members run is refused, not planned.
    write_file(f.dir + "/find/members/999999999/prgs1b.txt", "");
#if defined(__SANITIZE_ADDRESS__)
    const std::string limit = "";  // an address-space limit stops the sanitizer's own start-up
#else
    const std::string limit = "ulimit -v 600000 && ";
#endif
    const std::string resume = limit + SBTOOL_PATH " find --resume --members 2 --dir " + quoted(f.dir + "/find");
    const tool_result refused = shell(resume);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "sbtool find: cannot resume: " + f.dir + "/find/members/999999999 holds files, but lies beyond "
                           "every member this find can have started (the highest before it is 0): it holds no run of "
                           "this find; move it away\n");
    ASSERT_EQ(std::remove((f.dir + "/find/members/999999999/prgs1b.txt").c_str()), 0);
    const tool_result r = shell(resume);
    EXPECT_EQ(r.status, 0) << r.err;
    // Its prove members too, each with a table that fits the address space left.
    EXPECT_NE(r.out.find("members done: 2 (0-1)\nby limits: 16/7,11,14 2, 17/8,12,15 0, 18/9,13,16 0, 19/10,14,17 0, "
                         "20/11,15,18 0\nprove members done: "),
              std::string::npos)
        << r.out;
}

// --limits and --proofs end to end: the chosen limits are kept for a resume; a bound proven with
// at least the find's variants stands beside each length, one proven without input-bit
// permutations stands nowhere, since the find counts them. "shortest" where a length meets its
// bound: prove's file again with Midori's bound raised to the length found (as a longer proof
// would give it).
TEST(Find, ChosenLimitsAndProvenBounds) {
    const std::string dir = make_temp_dir(), midori = "cad3ebf789150246";
    for (const char* variants : {"inverse,perms", "none"})
        ASSERT_EQ(sbtool({"prove", midori, "--up-to", "6", "--threads", "1", "--variants", variants, "--dir",
                          dir + "/prove-" + variants})
                      .status,
                  0);
    // "raised" says Midori's bound is the length the find gives it, and is read together with
    // the proof of no variants (which bounds nothing here): the highest bound shows. "beyond"
    // says one more than that length, which the find's own program refutes: the file is refused.
    const struct {
        const char* proofs;
        const char* cell;  // beside Midori's length
        long bound;        // -2: refused
    } cases[] = {{"inverse,perms", ">= 7", 7}, {"none", "-", -1}, {"raised", "shortest", 0}, {"beyond", "-", -2}};
    long length = 0;
    for (const auto& c : cases) {
        const std::string find = dir + "/find-" + c.proofs, proofs = dir + "/prove-" + c.proofs;
        strings args = {"find", midori, "--members", "2", "--threads", "1", "--limits", "15,17/9,12,15", "--dir", find,
                        "--proofs", proofs, "--prove", "off"};
        if (c.bound == 0 || c.bound == -2) {
            std::string text = read_file(dir + "/prove-inverse,perms/prove.json");
            text.replace(text.find("\"lower_bound\":7"), 15,
                         "\"lower_bound\":" + std::to_string(c.bound == 0 ? length : length + 1));
            ASSERT_TRUE(make_dir(proofs));
            write_file(proofs + "/prove.json", text);
            if (c.bound == 0) args = args + strings{"--proofs", dir + "/prove-none"};
        }
        const tool_result r = sbtool(args);
        ASSERT_EQ(r.status, c.bound == -2 ? 1 : 0) << r.err;
        if (c.bound == -2) {
            EXPECT_EQ(r.err, "sbtool find: --proofs: " + proofs + "/prove.json is refused: it says no program shorter than " +
                                 std::to_string(length + 1) + " computes " + midori + ", but the find holds a checked " +
                                 "program of " + std::to_string(length) + " instructions; its bounds are not shown " +
                                 "(prove it again)\n");
        }
        EXPECT_EQ(read_file(find + "/limits.txt"), "15/6,10,13,17/9,12,15\n");
        json_value json;
        ASSERT_TRUE(parse_json(read_file(find + "/find.json"), json));
        const json_value& s = json["sboxes"][0];
        length = s["shortest"]["length"].integer();
        EXPECT_NE(r.out.find(midori + "  " + midori + "  " + std::to_string(length) + "   " + c.cell + "  "),
                  std::string::npos)
            << c.proofs << r.out;
        EXPECT_EQ(s["lower_bound"].kind == json_value::null_value ? -1 : s["lower_bound"].integer(),
                  c.bound == 0 ? length : std::max(c.bound, -1L));
        EXPECT_EQ(s["proven_shortest"].truth, c.bound == 0) << c.proofs;
        // report.html shows the same bounds: a column once one is known, "Proven shortest" when met.
        const std::string page = read_file(find + "/report.html");
        EXPECT_EQ(page.find("proven lower bounds") != std::string::npos, c.bound >= 0) << c.proofs;
        EXPECT_EQ(page.find("Proven shortest") != std::string::npos, c.bound == 0) << c.proofs;
        EXPECT_EQ(json["members"][1]["deadlines"][0].integer(), 9) << "its classic members at 15/6,10,13 and 17/9,12,15";
    }
    // A resume without --limits keeps them.
    const tool_result again = sbtool({"find", "--resume", "--members", "3", "--threads", "1", "--dir", dir + "/find-none"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("by limits: 15/6,10,13 2, 17/9,12,15 1\n"), std::string::npos) << again.out;
}

// Prove members decide each target's lengths in turn from its start bound, in child processes:
// the S-box whose shortest program has 7 instructions, and its inverse, are marked shortest with
// a bound of 7 and the prove member's program; a member whose target holds a program of at most
// its length is moot; a resumed find reads the outcomes back from the members' folders.
TEST(ProveMembers, DecideLengthsInTurnAndCertifyTheShortest) {
    const std::string dir = make_temp_dir(), members = dir + "/members";
    ASSERT_TRUE(make_dir(members));
    const find_definition d =
        define_find({{parse_sbox_text("2,7,4,0,10,15,8,13,3,6,5,1,11,14,9,12", "", true), "", "easy"}},
                    read_variants("inverse,perms"), default_settings(), true);
    ASSERT_EQ(d.provers.size(), 2u);
    portfolio findings(d);
    prove_processes provers(1);
    std::vector<prove_plan> run;
    for (long j = 0; j < 40; j++) {
        const prove_plan p = findings.prove_plan_of(j);
        ASSERT_GE(p.target, 0);
        if (findings.prove_moot(p)) continue;
        provers.start(p, findings.prove_target_of(p), prove_member_dir(members, j));
        while (provers.running() > 0) {
            std::string fault;
            for (const auto& [plan, outcome] : provers.finished(&fault)) findings.prove_ended(plan, outcome);
            EXPECT_EQ(fault, "");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        run.push_back(p);
    }
    // In turn per target from its start bound, up to 7, where both have their program.
    std::map<int, int> next;
    for (const prove_plan& p : run) {
        if (next.count(p.target)) {
            EXPECT_EQ(p.length, next[p.target]);
        }
        next[p.target] = p.length + 1;
    }
    EXPECT_EQ(next[0], 8);
    EXPECT_EQ(next[1], 8);
    const std::string text = findings.text();
    EXPECT_NE(text.find("easy  2740af8d3651be9c  7    shortest  p" + std::to_string(run[run.size() - 2].number) +
                        "      -       7        shortest  p" + std::to_string(run.back().number) + "      -       14\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("prove members done: " + std::to_string(run.size()) + " "), std::string::npos) << text;
    json_value json;
    ASSERT_TRUE(parse_json(findings.json(), json));
    EXPECT_EQ(json["sboxes"][0]["lower_bound"].integer(), 7);
    EXPECT_TRUE(json["sboxes"][0]["inverse_proven_shortest"].truth);
    EXPECT_EQ(json["sboxes"][0]["shortest"]["how"].text, "proved");
    // What the folders keep is what a resume takes; another length's outcome there is refused.
    for (const prove_plan& p : run) {
        const prove_outcome kept = inspect_prove_member(prove_member_dir(members, p.number), p);
        EXPECT_TRUE(kept.complete);
        EXPECT_EQ(kept.found, p.length == 7);
    }
    prove_plan other = run.front();
    other.length++;
    EXPECT_THROW(inspect_prove_member(prove_member_dir(members, run.front().number), other), tool_error);
}

TEST(Find, RefusesBadOptionsAndDirectories) {
    const std::string dir = make_temp_dir(), held = dir + "/held", other = dir + "/other";
    ASSERT_TRUE(make_dir(held) && make_dir(other));
    write_file(held + "/sboxes.txt", "cad3ebf789150246\n");
    write_file(held + "/variants.txt", "none\n");
    write_file(held + "/limits.txt", "16/7,11,14,17/8,12,15\n");
    // A user's own C file where the find would write its code; finds that lost a file.
    const std::string user = dir + "/user", lost = dir + "/lost", lost_variants = dir + "/lost-variants";
    ASSERT_TRUE(make_dir(user) && make_dir(lost) && make_dir(lost + "/members") && make_dir(lost_variants));
    write_file(user + "/midori.c", "int mine;\n");
    const std::string user_verilog = dir + "/user-verilog";
    ASSERT_TRUE(make_dir(user_verilog));
    write_file(user_verilog + "/midori.v", "module mine; endmodule\n");
    const std::string user_page = dir + "/user-page";
    ASSERT_TRUE(make_dir(user_page));
    write_file(user_page + "/report.html", "<!DOCTYPE html>\n<p>mine</p>\n");
    write_file(dir + "/midori.in", "cad3ebf789150246  # midori\n");
    write_file(dir + "/signal.in", "cad3ebf789150246  # Signal\n");
    // Directories that do not exist, which a refused find must not leave behind.
    const std::string fresh = dir + "/fresh", fresh_proofs = dir + "/fresh-proofs", fresh_resume = dir + "/fresh-resume";
    write_file(lost + "/variants.txt", "none\n");
    write_file(lost_variants + "/sboxes.txt", "cad3ebf789150246\n");
    write_file(lost_variants + "/find.txt", "");
    const std::string midori = "cad3ebf789150246";
    const std::string limits_usage = "--limits takes lengths from 5 to 20, each with deadlines A,B,C after a slash or "
                                     "none, separated by commas (as 16,17/8,12,15,19), not \"";
    const struct {
        strings args;
        int status;
        std::string message;
    } cases[] = {
        {{}, 2, "missing argument SBOX"},
        {{midori, "--members", "0"}, 2, "--members takes a whole number from 1 to 1000000000, not \"0\""},
        {{midori, "--threads", "4097"}, 2, "--threads takes a whole number from 1 to 4096, not \"4097\""},
        {{midori, "--time", "0"}, 2, "--time takes a duration such as 90s, 10m or 2h (or plain seconds), not \"0\""},
        {{midori, "--time", "5x"}, 2, "--time takes a duration such as 90s, 10m or 2h (or plain seconds), not \"5x\""},
        {{midori, "--time", "m"}, 2, "--time takes a duration such as 90s, 10m or 2h (or plain seconds), not \"m\""},
        {{midori, "--variants", "inverse,"}, 2,
         "--variants takes none, or some of inverse, perms, in-xor and out-xor separated by commas, not \"inverse,\""},
        {{"1,2,3", "--dir", other}, 1, "argument \"1,2,3\": "},
        {{midori, "0x" + midori, "--dir", other}, 1,
         "S-box " + midori + " is named twice (argument \"" + midori + "\" and argument \"0x" + midori + "\")"},
        {{midori, "--dir", held}, 1, held + " already holds a find: go on with it with --resume, or give another --dir"},
        {{"--resume", "--dir", other}, 1,
         "cannot resume: no find in " + other + " (it keeps sboxes.txt and variants.txt): start it without --resume"},
        {{"bf32ac916780e5d4", "--resume", "--dir", held}, 1,
         "cannot resume: the find in " + held + " is for other S-boxes (see its sboxes.txt)"},
        {{"--resume", "--variants", "perms", "--dir", held}, 1,
         "cannot resume: the find in " + held + " searches the variants none"},
        {{midori, "--dir", held + "/sboxes.txt"}, 1, "cannot enter " + held + "/sboxes.txt: Not a directory"},
        {{midori, "--limits", "16,21"}, 2, limits_usage + "16,21\""},
        {{midori, "--limits", "16,17/8,12"}, 2, limits_usage + "16,17/8,12\""},
        {{midori, "--limits", "16/9,8,12"}, 2, "--limits: 16/9,8,12: "},
        {{midori, "--limits", "16,16/7,11,14"}, 2, "--limits names 16/7,11,14 twice"},
        {{"--resume", "--limits", "16,18", "--dir", held}, 1,
         "cannot resume: the find in " + held + " runs the limits 16/7,11,14,17/8,12,15 (see its limits.txt): give "
         "those, or no --limits\n"},
        {{midori, "--proofs", other, "--dir", other}, 1,
         "--proofs: " + other + "/prove.json is missing: give the --dir of a sbtool prove\n"},
        {{"@" + dir + "/midori.in", "--dir", user, "--members", "1", "--threads", "1"}, 1,
         user + "/midori.c is not a file of this find, which would write its code there: move it away or give another "
                "--dir\n"},
        {{"@" + dir + "/midori.in", "--dir", user_verilog, "--lang", "python,verilog", "--members", "1"}, 1,
         user_verilog + "/midori.v is not a file of this find, which would write its code there: move it away or give "
                        "another --dir\n"},
        {{midori, "--lang", "c,rust"}, 2,
         "unknown language \"rust\" in --lang (c, sse2, avx2, neon, asm, arm64, riscv64, verilog, vhdl, python, dot or svg)\n"},
        {{"@" + dir + "/midori.in", "--dir", user_page, "--members", "1"}, 1,
         user_page + "/report.html is not a file of this find, which would write its report there: move it away or "
                     "give another --dir\n"},
        {{"@" + dir + "/signal.in", "--dir", fresh, "--lang", "vhdl"}, 1,
         "the code of Signal would be named Signal, which is a VHDL reserved word or a name the code uses: leave --lang "
         "vhdl out or rename the S-box\n"},
        {{midori, "--proofs", other, "--dir", fresh_proofs}, 1,
         "--proofs: " + other + "/prove.json is missing: give the --dir of a sbtool prove\n"},
        {{"--resume", "--dir", fresh_resume}, 1,
         "cannot resume: no find in " + fresh_resume + " (it keeps sboxes.txt and variants.txt): start it without "
         "--resume\n"},
        {{"--resume", "--dir", lost}, 1,
         "cannot resume: the find in " + lost + " has lost its sboxes.txt (the rest of it remains): give its S-boxes "
         "again, as find.txt names them: sbtool find --resume --dir " + lost + " SBOX...\n"},
        {{"--resume", "--dir", lost_variants}, 1,
         "cannot resume: the find in " + lost_variants + " has lost its variants.txt (the rest of it remains): give "
         "its variants again, as find.txt names them: sbtool find --resume --dir " + lost_variants +
             " --variants LIST\n"},
    };
    for (const auto& c : cases) {
        const tool_result r = sbtool(strings{"find"} + c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err.rfind("sbtool find: " + c.message, 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    for (const std::string& made : {fresh, fresh_proofs, fresh_resume})
        EXPECT_NE(access(made.c_str(), F_OK), 0) << made << " is left behind";
    // The refused find left the user's file and wrote nothing of its own.
    EXPECT_EQ(read_file(user + "/midori.c"), "int mine;\n");
    EXPECT_EQ(read_file(user_verilog + "/midori.v"), "module mine; endmodule\n");
    EXPECT_EQ(read_file(user_page + "/report.html"), "<!DOCTYPE html>\n<p>mine</p>\n");
    EXPECT_NE(access((user + "/sboxes.txt").c_str(), F_OK), 0);
    // The way on that the refusal offers works, and puts the lost file back (in a directory of
    // its own: the runs above keep the locks they took in this process).
    const std::string found_again = dir + "/found-again";
    ASSERT_TRUE(make_dir(found_again) && make_dir(found_again + "/members"));
    write_file(found_again + "/variants.txt", "none\n");
    const tool_result again =
        shell(SBTOOL_PATH " find --resume --members 1 --threads 1 --dir " + quoted(found_again) + " " + midori);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(read_file(found_again + "/sboxes.txt"), midori + "\n");
    // It wrote its page too, which a resume takes as its own: heat maps and a circuit.
    const std::string page = read_file(found_again + "/report.html");
    EXPECT_EQ(page.rfind("<!DOCTYPE html>\n<!-- written by sbtool find -->\n", 0), 0u) << page.substr(0, 100);
    for (const char* picture : {"class=\"heatmap ddt\"", "class=\"heatmap lat\"", "class=\"circuit\""})
        EXPECT_NE(page.find(picture), std::string::npos) << picture;
}

}  // namespace

namespace {

// Every record of a real pass at the defaults keeps the search's rules: a start pair, each
// output fixed where it appears, deadlines within 7,11,14. The same programs changed so as to
// break one rule each show that rule broken and no other: two nots before the start pair
// (the outputs then appear two instructions later), and an output complemented twice at the
// end (the same S-box, but the output's register written after it was fixed).
TEST(SearchRules, RecordsOfAPassKeepThemAndChangedProgramsBreakThem) {
    std::ostringstream err;
    const std::vector<located_record> records =
        read_records({std::string(TEST_LIST_DIR) + "/ciphers-one-pass.prgs1b.txt"}, "test", true, err);
    ASSERT_EQ(records.size(), 12u) << err.str();
    for (const located_record& r : records) {
        std::vector<ot> program;
        for (const ot& x : r.fields.program)
            if (x.o != op_nop) program.push_back(x);
        const rule_report plain = check_search_rules(program, r.fields.locks);
        EXPECT_TRUE(plain.start_pair && plain.all_kept && plain.needed_fault.empty()) << rule_report_text(plain);
        for (int k = 0; k < 3; k++) EXPECT_LE(plain.needed.deadline[k], search_limits().deadline[k]) << rule_report_text(plain);
        std::vector<ot> late = {{op_not, 1, 0}, {op_not, 1, 0}};
        late.insert(late.end(), program.begin(), program.end());
        const rule_report moved = check_search_rules(late, r.fields.locks);
        EXPECT_TRUE(!moved.start_pair && moved.all_kept) << rule_report_text(moved);
        for (size_t k = 0; k < 4; k++) EXPECT_EQ(moved.appears[k], plain.appears[k] + 2) << rule_report_text(moved);
        std::vector<ot> rewritten = program;
        rewritten.push_back({op_not, r.fields.locks[2], 0});
        rewritten.push_back({op_not, r.fields.locks[2], 0});
        const rule_report broken = check_search_rules(rewritten, r.fields.locks);
        EXPECT_TRUE(broken.start_pair && !broken.kept[2] && broken.kept[0] && broken.kept[1] && broken.kept[3])
            << rule_report_text(broken);
    }
}

}  // namespace
