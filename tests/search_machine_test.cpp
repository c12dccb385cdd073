// The register machine: instruction effects with their bookkeeping, text form, injectivity.
#include <gtest/gtest.h>

#include <sstream>

#include "child_process.h"
#include "machine/instruction.h"
#include "search/machine.h"
#include "search/perm.h"

namespace {

// The machine every test here works on.
machine_state m;

TEST(Machine, StartStateHoldsTheInputVariables) {
    // locks[2] is set before init_state to show that init_state leaves lock entries alone.
    m.locks[2] = 7;
    init_state(m);
    const unsigned short inputs[4] = {0xaaaa, 0xcccc, 0xf0f0, 0xff00};
    // Registers 4 to 7 start at zero, and read value 2 marks every register untouched.
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(m.reg[i], i < 4 ? inputs[i] : 0) << i;
        EXPECT_EQ(m.neg[i], 0);
        EXPECT_EQ(m.read[i], 2);
    }
    EXPECT_EQ(m.maxused, 3);
    EXPECT_EQ(m.lockcnt, 0);
    EXPECT_EQ(m.locks[2], 7) << "lock entries are left as they are";
}

TEST(Machine, XorMarksDestinationWrittenAndSourceRead) {
    init_state(m);
    op(m, {op_xor, 0, 1});
    // 0xaaaa ^ 0xcccc = 0x6666; read becomes 0 for a written destination and 1 for a read source.
    EXPECT_EQ(m.reg[0], 0x6666);
    EXPECT_EQ(m.read[0], 0);
    EXPECT_EQ(m.read[1], 1);
    for (int i = 2; i < 8; i++) EXPECT_EQ(m.read[i], 2);
}

TEST(Machine, MovIntoNewRegisterRaisesMaxused) {
    init_state(m);
    op(m, {op_mov, 4, 0});
    EXPECT_EQ(m.reg[4], 0xaaaa);
    // A mov into a register above maxused marks it with read value 4 and raises maxused. mov 2,1
    // inside the used range leaves maxused at 3.
    EXPECT_EQ(m.read[4], 4);
    EXPECT_EQ(m.read[0], 1);
    EXPECT_EQ(m.maxused, 4);
    init_state(m);
    op(m, {op_mov, 2, 1});
    EXPECT_EQ(m.maxused, 3);
    EXPECT_EQ(m.reg[2], 0xcccc);
}

TEST(Machine, NotSetsTheNegationFlag) {
    init_state(m);
    op(m, {op_not, 1, 0});
    op(m, {op_not, 1, 0});
    // Two nots restore the value, but the negation flag stays set.
    EXPECT_EQ(m.reg[1], 0xcccc);
    EXPECT_EQ(m.neg[1], 1);
    EXPECT_EQ(m.read[1], 0);
}

TEST(Machine, AndKeepsTheFlagOfAnUnreadNegatedSource) {
    init_state(m);
    op(m, {op_not, 2, 0});
    op(m, {op_and, 0, 2});
    EXPECT_EQ(m.neg[2], 1);
    // The negated register 2 is read for the first time here, so the flag survives. The and that
    // reads it a second time clears it, and or, xor and mov clear it at once.
    EXPECT_EQ(m.read[2], 1);
    EXPECT_EQ(m.reg[0], 0xaaaa & 0x0f0f);
    // Once read, a later and clears it.
    op(m, {op_and, 3, 2});
    EXPECT_EQ(m.neg[2], 0);

    for (int code : {op_or, op_xor, op_mov}) {
        init_state(m);
        op(m, {op_not, 2, 0});
        op(m, {code, 0, 2});
        EXPECT_EQ(m.neg[2], 0) << code;
    }
}

TEST(Machine, SameRegisterAppliesSourceBookkeepingLast) {
    init_state(m);
    op(m, {op_xor, 1, 1});
    EXPECT_EQ(m.reg[1], 0);
    // The destination is marked written first and then marked read, so read ends at 1, not 0.
    EXPECT_EQ(m.read[1], 1);
    init_state(m);
    op(m, {op_mov, 2, 2});
    EXPECT_EQ(m.read[2], 1);
}

TEST(Machine, MovcKeepsLow16BitsAndUnknownCodesDoNothing) {
    init_state(m);
    op(m, {op_movc, 5, 0x1f0f0});
    // 0x1f0f0 keeps only its low 16 bits, 0xf0f0. maxused becomes 5 and the register counts as
    // written.
    EXPECT_EQ(m.reg[5], 0xf0f0);
    EXPECT_EQ(m.maxused, 5);
    EXPECT_EQ(m.read[5], 0);
    init_state(m);
    // Codes outside the instruction set change no register and no flag.
    for (int code : {7, -1, 100}) op(m, {code, 0, 1});
    EXPECT_EQ(m.reg[0], 0xaaaa);
    EXPECT_EQ(m.read[0], 2);
    EXPECT_EQ(m.read[1], 2);
}

TEST(Machine, TextForms) {
    EXPECT_EQ(text_of(ot{op_nop, 0, 0}), "nop");
    EXPECT_EQ(text_of(ot{op_or, 1, 2}), "or 1,2");
    EXPECT_EQ(text_of(ot{op_and, 3, 0}), "and 3,0");
    EXPECT_EQ(text_of(ot{op_xor, 0, 1}), "xor 0,1");
    EXPECT_EQ(text_of(ot{op_mov, 4, 0}), "mov 4,0");
    EXPECT_EQ(text_of(ot{op_not, 1, 0}), "not 1");
    EXPECT_EQ(text_of(ot{op_movc, 2, 61680}), "movc 2,#61680");
    EXPECT_EQ(text_of(ot{7, 1, 2}), "");
    EXPECT_EQ(text_of(ot{-1, 1, 2}), "");
}

TEST(Machine, DoinstRunsThePrefix) {
    init_state(m);
    const ot prog[3] = {{op_mov, 4, 0}, {op_or, 0, 1}, {op_not, 0, 0}};
    doinst(m, prog, 2);
    // Only the first two instructions run: 0xaaaa | 0xcccc = 0xeeee, and the not is skipped.
    // Counts of 0 or below run nothing.
    EXPECT_EQ(m.reg[0], 0xeeee);
    EXPECT_EQ(m.reg[4], 0xaaaa);
    doinst(m, prog, 0);
    doinst(m, prog, -3);
    EXPECT_EQ(m.reg[0], 0xeeee);
}

// The injectivity test against a direct count of the distinct register patterns of the 16
// inputs, on random register values with few patterns, so that both answers occur often.
TEST(Injectivity, AgreesWithCountingPatterns) {
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    int injective = 0;
    for (int trial = 0; trial < 20000; trial++) {
        init_state(m);
        m.maxused = static_cast<int8_t>(3 + trial % 2);
        for (int r = 0; r < 5; r++)
            if (next() & 0x10000) m.reg[r] = static_cast<uint16_t>(next() >> 8);
        uint32_t patterns = 0;
        for (int x = 0; x < 16; x++) {
            int p = 0;
            // Each input x gets one bit per register up to maxused. The machine is injective when
            // all 16 patterns differ.
            for (int r = 0; r <= m.maxused; r++) p |= ((m.reg[r] >> x) & 1) << r;
            patterns |= 1u << p;
        }
        const int expected = __builtin_popcount(patterns) == 16 ? 1 : 0;
        ASSERT_EQ(check_perm(m), expected) << trial;
        injective += expected;
    }
    // Both bounds make sure the random values give injective and non-injective states often.
    EXPECT_GT(injective, 1000);
    EXPECT_LT(injective, 19000);
}

TEST(Injectivity, DetectsCollidingInputs) {
    init_state(m);
    EXPECT_EQ(check_perm(m), 1);
    op(m, {op_or, 0, 1});
    EXPECT_EQ(check_perm(m), 0) << "inputs 1 and 3 collide after or 0,1";
    init_state(m);
    op(m, {op_mov, 4, 0});
    op(m, {op_or, 0, 1});
    EXPECT_EQ(check_perm(m), 1) << "register 4 keeps them apart";
    m.maxused = 3;
    EXPECT_EQ(check_perm(m), 0) << "a register above maxused does not count";
    init_state(m);
    // maxused is still 3 after init_state, so register 4's value is ignored and the start state
    // stays injective.
    m.reg[4] = 0x1234;
    EXPECT_EQ(check_perm(m), 1);
}

// The search's own fast machine and the machine every other part of the tool runs programs on
// must agree on every instruction's effect and text: random programs of every instruction on
// the five registers, run on both, with each text read back to the same instruction.
TEST(Machine, AgreesWithTheCoreMachine) {
    uint32_t seed = 12345;
    const auto next = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<uint32_t>(n));
    };
    for (int trial = 0; trial < 2000; ++trial) {
        std::vector<ot> search_program;
        machine::program core_program;
        for (int k = next(12); k >= 0; --k) {
            const auto op = static_cast<machine::opcode>(next(machine::opcode_count));
            const int d = next(5);
            // A not has source 0. Any other instruction draws its source from the four registers
            // other than d, shifting values at or above d up by one.
            int s = op == machine::opcode::not_op ? 0 : next(4);
            if (op != machine::opcode::not_op && s >= d) ++s;
            const machine::instruction x{op, static_cast<uint8_t>(d), static_cast<uint8_t>(s)};
            core_program.push_back(x);
            // Search opcodes are the core opcodes offset by op_or.
            search_program.push_back({static_cast<int>(op) + op_or, d, s});
            std::ostringstream text;
            text << search_program.back();
            // Each instruction's text must match in both machines and parse back to the same core
            // instruction.
            ASSERT_EQ(machine::text(x), text.str());
            machine::instruction back{};
            ASSERT_TRUE(machine::parse(text.str(), back)) << text.str();
            ASSERT_EQ(back, x) << text.str();
        }
        init_state(m);
        doinst(m, search_program.data(), static_cast<int>(search_program.size()));
        const machine::registers core = machine::run(core_program);
        for (int r = 0; r < machine::register_count; ++r) ASSERT_EQ(m.reg[r], core[r]) << "trial " << trial;
    }
    machine::instruction x{};
    // Malformed texts are rejected: a source equal to the destination, register 5, wrong operand
    // counts, trailing space, empty text.
    for (const char* text : {"xor 1,1", "or 5,0", "nop 1", "not 1,2", "xor 0,1 ", "mov 4", ""})
        EXPECT_FALSE(machine::parse(text, x)) << text;
}

}  // namespace
