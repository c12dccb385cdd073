// The enumeration's rules and the verification's tests, each on a hand-built machine state.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "child_process.h"
#include "classes/quikfnd3.h"
#include "search/driver.h"
#include "search/enumerate.h"
#include "search/verify.h"

namespace {

// The search state every test here works on.
search_state s;

// Runs prog[0..n-1] from the start state, as the search would have reached it.
void run_prefix(const std::vector<ot>& prog) {
    // Everything is reset, so no registers, flags or facts carry over from an earlier test. The
    // facts are stored at index prog.size(), which is the index the redundancy tests then pass to
    // check_usage: a two-instruction prefix is judged at 2.
    s = search_state{};
    std::copy(prog.begin(), prog.end(), s.prog);
    init_state(s);
    // doinst runs the whole prefix on the start registers that init_state has just set.
    doinst(s, prog.data(), static_cast<int>(prog.size()));
    s.facts[prog.size()] = facts_of(s.prog, static_cast<int>(prog.size()));
}

TEST(StartPairs, AllTenInOrder) {
    const char* expected[10][2] = {{"xor 0,1", "xor 1,2"}, {"xor 0,1", "xor 2,1"}, {"xor 0,1", "xor 2,3"},
                                   {"xor 0,1", "mov 4,1"}, {"xor 0,1", "mov 4,2"}, {"xor 0,1", "not 1"},
                                   {"mov 4,0", "or 0,1"},  {"mov 4,0", "and 0,1"}, {"mov 4,0", "xor 0,1"},
                                   {"mov 4,0", "not 0"}};
    // This int s shadows the shared search_state s inside the loop; only the two instructions that
    // select2 writes are used here.
    for (int s = 0; s < 10; s++) {
        ot prog[2] = {};
        select2(s, prog);
        EXPECT_EQ(text_of(prog[0]), expected[s][0]) << s;
        EXPECT_EQ(text_of(prog[1]), expected[s][1]) << s;
    }
    // Operands an opcode does not read must be written as zero. "not 1" (pair 5) has no source,
    // and "not 0" (pair 9) reuses the same array after pair 5, so its destination field must also
    // read 0.
    ot prog[2] = {};
    select2(5, prog);
    EXPECT_EQ(prog[1].r2, 0);
    select2(9, prog);
    EXPECT_EQ(prog[1].r1, 0);
    EXPECT_EQ(prog[1].r2, 0);
}

TEST(UntouchedInputs, TakenUpInAscendingOrder) {
    run_prefix({{op_xor, 0, 1}});
    // After xor 0,1, registers 0 and 1 are touched. Register 2 is the lowest untouched one and may
    // be taken up, but 3 may not while 2 is still untouched.
    EXPECT_EQ(check_r1(s, 2), 1);
    EXPECT_EQ(check_r1(s, 3), 0) << "register 2 is still untouched";
    EXPECT_EQ(check_r1(s, 0), 1);
    EXPECT_EQ(check_r1(s, 1), 1);
    run_prefix({{op_mov, 4, 0}});
    EXPECT_EQ(check_r1(s, 4), 1) << "a mov result (read 4) always passes";
    // mov 4,0 touches only register 0, so register 1 is now the lowest untouched one and blocks
    // register 2.
    EXPECT_EQ(check_r1(s, 2), 0);
}

TEST(Redundancy, XorTwiceCancelsUnlessTheSourceChanged) {
    std::vector<ot> prog = {{op_xor, 0, 1}, {op_xor, 2, 3}};
    run_prefix(prog);
    // Register 1 is unchanged since index 0, so a second xor 0,1 would cancel the first.
    EXPECT_EQ(check_usage(s, {op_xor, 0, 1}, 2), 0);
    prog = {{op_xor, 0, 1}, {op_xor, 1, 2}};
    run_prefix(prog);
    EXPECT_EQ(check_usage(s, {op_xor, 0, 1}, 2), 1);
}

TEST(Redundancy, XorAnsweringAnEarlierXorIsRefused) {
    // xor 1,2 reads 2; xor 2,1 afterwards answers it in the opposite direction.
    std::vector<ot> prog = {{op_xor, 0, 1}, {op_xor, 1, 2}};
    run_prefix(prog);
    EXPECT_EQ(check_usage(s, {op_xor, 2, 1}, 2), 0);
    // xor 2,0 reads register 0 instead of register 1, so it answers no earlier xor and passes.
    EXPECT_EQ(check_usage(s, {op_xor, 2, 0}, 2), 1);
}

TEST(Redundancy, UntouchedSourcesInAscendingOrder) {
    std::vector<ot> prog = {{op_xor, 0, 1}, {op_xor, 1, 0}};
    run_prefix(prog);
    // Registers 2 and 3 are untouched here, so reading 3 while the lower 2 is untouched is
    // refused.
    EXPECT_EQ(check_usage(s, {op_xor, 0, 3}, 2), 0) << "register 2 is untouched and lower";
    EXPECT_EQ(check_usage(s, {op_xor, 2, 3}, 2), 1) << "the destination itself does not count";
    EXPECT_EQ(check_usage(s, {op_not, 0, 3}, 2), 1) << "not is accepted before that test";
}

TEST(Redundancy, OrAndAnd) {
    std::vector<ot> prog = {{op_mov, 4, 0}, {op_not, 0, 0}};
    run_prefix(prog);
    // Register 0 holds ~a and register 4 holds a, so no bit is 1 in both. The or would equal the
    // xor, which the enumeration already tries.
    EXPECT_EQ(check_usage(s, {op_or, 0, 4}, 2), 0) << "no common 1 bit: an or equals an xor";
    EXPECT_EQ(check_usage(s, {op_and, 0, 4}, 2), 1);
    EXPECT_EQ(check_usage(s, {op_or, 1, 0}, 2), 0) << "untouched destination";
    prog = {{op_xor, 0, 1}, {op_xor, 2, 3}};
    run_prefix(prog);
    // Judged at index 2, the and on the pair that xor 0,1 combined is refused, while or 0,2 brings
    // in another register and passes.
    EXPECT_EQ(check_usage(s, {op_and, 0, 1}, 2), 0) << "latest writer is xor 0,1";
    EXPECT_EQ(check_usage(s, {op_or, 0, 2}, 2), 1);
}

TEST(Redundancy, AfterANopTheInstructionDependsOnTheOneBefore) {
    std::vector<ot> prog = {{op_xor, 0, 1}, {op_xor, 2, 3}, {op_xor, 1, 2}, {op_nop, 0, 0}};
    run_prefix(prog);
    // The nop at index 3 adds no facts, so index 4 is judged against xor 1,2. An instruction that
    // neither reads nor writes register 1 or 2 (xor 3,0, not 3) is refused.
    EXPECT_EQ(check_usage(s, {op_xor, 3, 0}, 4), 0);
    EXPECT_EQ(check_usage(s, {op_xor, 0, 1}, 4), 1);
    EXPECT_EQ(check_usage(s, {op_not, 1, 0}, 4), 1);
    EXPECT_EQ(check_usage(s, {op_not, 3, 0}, 4), 0);
    EXPECT_EQ(check_usage(s, {op_nop, 0, 0}, 4), 1);
}

TEST(PairOrder, SecondInstructionOrdering) {
    const ot first = {op_xor, 3, 0};
    int restart = -1;
    // pair_order judges a second instruction (opcode, destination) after first. Only pair_restart
    // is expected to write the next destination to try into restart.
    EXPECT_NE(pair_order(op_xor, 1, first, &restart), pair_ok) << "same opcode, lower destination";
    EXPECT_EQ(pair_order(op_xor, 0, first, &restart), pair_ok) << "overwrites the first one's source";
    EXPECT_EQ(pair_order(op_not, 1, first, &restart), pair_ok) << "higher opcode";
    // An or has a lower opcode than xor and does not touch register 3 or 0. It is refused and the
    // enumeration skips to the next opcode.
    EXPECT_EQ(pair_order(op_or, 1, first, &restart), pair_next_opcode) << "lower opcode, independent";
    EXPECT_EQ(pair_order(op_or, 0, first, &restart), pair_ok) << "lower opcode on the first one's source";
    EXPECT_EQ(pair_order(op_or, 1, {op_xor, 3, 2}, &restart), pair_restart);
    EXPECT_EQ(restart, 2) << "the next destination that can follow is the first one's source";
    // Equal opcodes: restart after the first's destination, or at its source when that lies between.
    EXPECT_EQ(pair_order(op_xor, 1, {op_xor, 2, 3}, &restart), pair_restart);
    // The first has destination 2 and source 3, so no destination up to 2 may follow; the restart
    // is at 3.
    EXPECT_EQ(restart, 3);
    EXPECT_EQ(pair_order(op_xor, 0, {op_xor, 3, 2}, &restart), pair_restart);
    EXPECT_EQ(restart, 2);
    EXPECT_EQ(pair_order(op_xor, 1, {op_and, 2, 3}, &restart), pair_ok);
}

TEST(PairOrder, AfterANotOnlyAHigherNot) {
    const ot first = {op_not, 2, 0};
    int restart = -1;
    EXPECT_EQ(pair_order(op_xor, 3, first, &restart), pair_next_opcode);
    // After a not, another not is allowed only with a higher destination. pair_next_k refuses not
    // 1, and not 3 passes.
    EXPECT_EQ(pair_order(op_not, 1, first, &restart), pair_next_k);
    EXPECT_EQ(pair_order(op_not, 3, first, &restart), pair_ok);
}

class Verification : public ::testing::Test {
protected:
    void SetUp() override { init_perm_once(); }
    static void init_perm_once();
    // The tables of an empty list: no word is a component.
    static const class_tables& no_list() {
        // The tables are built once by the lambda and kept for the whole run; every restart points
        // the state at them.
        static class_tables* const tables = [] {
            auto* t = new class_tables();
            std::fill(std::begin(t->valid), std::end(t->valid), -1);
            return t;
        }();
        return *tables;
    }
    // A fresh search state in the start state.
    static void restart() {
        // The state is replaced first and given the empty-list tables, and only then is init_state
        // run on it.
        s = search_state{};
        s.tables = &no_list();
        init_state(s);
    }
};

}  // namespace

#include "foundation/init.h"
#include "search/perm.h"

namespace {
void Verification::init_perm_once() {
    // The done flag makes init_startup and then init_perm run only once per process, however many
    // Verification tests run.
    static bool done = false;
    if (!done) {
        init_startup();
        init_perm();
        done = true;
    }
}

// Executes x as instruction j and asks the verification.
int execute_and_verify(int j, ot x) {
    // The instruction runs before verify is called, so verify judges the registers after it, and
    // prog[j] holds it for any check that looks back at the program.
    op(s, x);
    s.prog[j] = x;
    return verify(s, j, x.r1, x.r2);
}

TEST_F(Verification, ConstantsAndCopiesAreRefused) {
    restart();
    // xor 1,1 leaves 0 in register 1, and a constant is refused.
    EXPECT_EQ(execute_and_verify(2, {op_xor, 1, 1}), 0) << "zero";
    restart();
    EXPECT_EQ(execute_and_verify(2, {op_mov, 4, 0}), 1) << "a mov copies on purpose";
    restart();
    op(s, {op_mov, 4, 1});
    EXPECT_EQ(execute_and_verify(3, {op_xor, 4, 1}), 0) << "zero after xor";
    restart();
    op(s, {op_mov, 4, 1});
    op(s, {op_and, 4, 0});
    // Register 4 ends as (b & a) | a, which equals a, the word in register 0. This copy was not
    // made by a mov, so it is refused.
    EXPECT_EQ(execute_and_verify(3, {op_or, 4, 0}), 0) << "same table as register 0, not made by mov";
    restart();
    op(s, {op_not, 0, 0});
    // Register 0 gets a back, but a value restored in its own register is accepted.
    EXPECT_EQ(execute_and_verify(2, {op_not, 0, 0}), 1) << "the same value back in register 0 itself";
    restart();
    op(s, {op_mov, 4, 1});
    op(s, {op_xor, 1, 2});
    // xor 0,0 zeroes register 0, and the earlier mov and xor do not change that.
    EXPECT_EQ(execute_and_verify(3, {op_xor, 0, 0}), 0);
}

TEST_F(Verification, RegisterFourCountsOnlyWhileItIsTheLastInUse) {
    restart();
    op(s, {op_mov, 4, 2});
    op(s, {op_xor, 2, 3});
    // Register 2 returns to c, the word that mov 4,2 copied into register 4, which is still the
    // last register in use.
    EXPECT_EQ(execute_and_verify(3, {op_xor, 2, 3}), 0) << "equals register 4";
    restart();
    op(s, {op_mov, 4, 2});
    op(s, {op_xor, 2, 3});
    // With maxused raised past 4, register 4 is no longer the last in use, so equality with it no
    // longer counts.
    s.maxused = 5;
    EXPECT_EQ(execute_and_verify(3, {op_xor, 2, 3}), 1);
}

TEST_F(Verification, DeadlinesByLockedOutputs) {
    struct Case {
        int j, locked, expected;
    } cases[] = {{6, 0, 1}, {7, 0, 0}, {10, 1, 1}, {11, 1, 0}, {13, 2, 1}, {14, 2, 0}, {14, 3, 1}, {15, 3, 0}};
    for (const Case& c : cases) {
        restart();
        s.lockcnt = c.locked;
        for (int i = 0; i < c.locked; i++) s.locks[i] = 3 - i;
        std::fill(std::begin(s.nodecnt), std::end(s.nodecnt), 0);
        EXPECT_EQ(execute_and_verify(c.j, {op_xor, 0, 1}), c.expected) << c.j << " " << c.locked;
        // nodecnt[j] grows for each accepted instruction. At index 15 it also grows for a refused
        // one.
        const bool counted = c.expected == 1 || c.j == 15;
        EXPECT_EQ(s.nodecnt[c.j], counted ? 1u : 0u) << c.j;
    }
}

TEST_F(Verification, InjectivityAfterOrAndMov) {
    restart();
    // or 0,1 from the start loses input information with only four registers, so it is refused.
    EXPECT_EQ(execute_and_verify(2, {op_or, 0, 1}), 0);
    restart();
    op(s, {op_mov, 4, 0});
    // With register 4 holding a copy of a, the inputs stay apart after or 0,1, so it passes.
    EXPECT_EQ(execute_and_verify(3, {op_or, 0, 1}), 1);
}

// The search from start pair 0 with an empty target list: each call at index 3 prints the
// index-2 instruction it continues, so the console shows the order of trial at index 2.
TEST(Enumeration, OrderOfTrialAtIndexTwo) {
    const std::string dir = make_temp_dir();
    // An empty sb2.txt gives the search no targets, so it runs through the whole tree under start
    // pair 0 and prints its progress.
    write_file(dir + "/sb2.txt", "");
    // Running in a child process captures its console output as run.out and keeps a failure inside
    // it from ending the test binary.
    ChildResult run = run_in_child([&] {
        run_context search_run;
        search_run.dir = dir;
        start_up(search_run);
        search_bounded(search_run, 1);
    });
    ASSERT_TRUE(run.returned) << run.out;
    std::istringstream lines(run.out);
    std::string line, first_progress;
    std::vector<std::string> third;
    while (std::getline(lines, line)) {
        if (line.rfind("addop2 2", 0) == 0 && first_progress.empty()) first_progress = line;
        if (line.rfind("addop2 3", 0) != 0) continue;
        // addop2 3  l1  l2  l3  l4  l5  p0 p1 p2: the last two words are the third instruction.
        const size_t cut = line.rfind(' ', line.rfind(' ') - 1);
        third.push_back(line.substr(cut + 1));
    }
    EXPECT_EQ(first_progress, "addop2 2  xor 0,1 xor 1,2  11-0  0  13-0  0  0");
    // The order is xor with every source but the ones refused after xor 0,1 and xor 1,2, then not
    // on each register, then mov 4 from each input.
    const std::vector<std::string> expected = {"xor 0,1", "xor 0,2", "xor 0,3", "xor 1,0", "xor 1,3", "xor 2,0",
                                               "xor 2,3", "xor 3,0", "xor 3,1", "xor 3,2", "not 0",   "not 1",
                                               "not 2",   "not 3",   "mov 4,0", "mov 4,1", "mov 4,2", "mov 4,3"};
    EXPECT_EQ(third, expected);
    EXPECT_NE(run.out.find("addop2 3  0  0  0  0  0  xor 0,1 xor 1,2 xor 0,1\n"), std::string::npos);
}

}  // namespace
