// Constructed programs compute the S-box (or inverse) they claim, on the bundled cipher S-boxes
// and a seeded sample of random ones, by either method; the shrinker keeps a program's output
// words and never lengthens it; the beam search's programs compute their S-boxes and beat the
// constructive ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>

#include "child_process.h"
#include "construct/construct.h"
#include "construct/improve.h"
#include "include/sboxsearch.h"
#include "formats/program_record.h"
#include "formats/record.h"
#include "formats/sbox_text.h"

namespace {

sbox_table inverse_of_table(const sbox_table& s) {
    sbox_table inverse{};
    for (int x = 0; x < 16; ++x) inverse[s[x]] = x;
    return inverse;
}

// The bundled cipher S-boxes, then random bijections from a fixed seed.
std::vector<sbox_table> sample_sboxes() {
    std::vector<sbox_table> sample;
    for (const sourced_sbox& s : expand_sbox_args({"@" + std::string(TEST_DATA_DIR) + "/cipher-sboxes.txt"}, true))
        sample.push_back(s.values);
    std::mt19937 generator(20261213);
    for (int k = 0; k < 5; ++k) {
        sbox_table s;
        for (int x = 0; x < 16; ++x) s[x] = x;
        std::shuffle(s.begin(), s.end(), generator);
        sample.push_back(s);
    }
    return sample;
}

// Whether every instruction is one of the five-register machine and reads only registers that
// hold a value (the spare one after a mov into it).
bool runs_on_the_machine(const machine::program& program) {
    int defined = 15;
    for (const machine::instruction& x : program) {
        const int reads = x.op == machine::opcode::mov_op ? 1 << x.s : x.op == machine::opcode::not_op ? 1 << x.d : 1 << x.d | 1 << x.s;
        if (static_cast<int>(x.op) >= machine::opcode_count || x.d > 4 || x.s > 4 || (reads & defined) != reads)
            return false;
        defined |= 1 << x.d;
    }
    return true;
}

std::string machine_text(const machine::program& program) {
    std::string text;
    for (const machine::instruction& x : program) text += machine::text(x) + "\n";
    return text;
}

std::array<uint16_t, 4> output_words(const machine::program& program, const std::array<int, 4>& locks) {
    const auto reg = machine::run(program);
    return {reg[locks[0]], reg[locks[1]], reg[locks[2]], reg[locks[3]]};
}

TEST(Construct, EveryProgramComputesWhatItClaims) {
    const std::vector<sbox_table> sample = sample_sboxes();
    for (size_t k = 0; k < sample.size(); ++k) {
        SCOPED_TRACE("S-box " + std::to_string(k));
        // Alternately with and without the inverse allowed; the small budget sends most of
        // them to the synthesis that always succeeds. The same call again gives the same
        // program: budgets are in states.
        const bool inverse_allowed = k % 2 == 1;
        construct_budget budget;
        budget.states_per_side = size_t(1) << 18;
        const constructed_program c = constructive_program(sample[k], {inverse_allowed}, budget);
        if (k == 0) {
            EXPECT_EQ(machine_text(constructive_program(sample[k], {inverse_allowed}, budget).program),
                      machine_text(c.program));
        }
        EXPECT_TRUE(runs_on_the_machine(c.program));
        EXPECT_EQ(computed_sbox(c.program, c.locks), c.inverse ? inverse_of_table(sample[k]) : sample[k]);
        EXPECT_TRUE(inverse_allowed || !c.inverse);
        EXPECT_LE(static_cast<long>(c.program.size()), c.unshrunk_length);
    }
}

TEST(Construct, MeetsNearTheIdentityWithTheCheapestSteps) {
    // S-box, the fewest instructions for it: the identity, a complemented bit, one XOR, one
    // XOR of an AND (mov, and, xor), and the inputs read in another order (free).
    const struct {
        const char* sbox;
        size_t length;
    } rows[] = {{"0123456789abcdef", 0}, {"89abcdef01234567", 1}, {"0132457689bacdfe", 1},
                {"0123456789abdcfe", 3}, {"0145236789cdabef", 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.sbox);
        const sbox_values s = parse_sbox_text(row.sbox, "row", true);
        construct_budget budget;
        budget.states_per_side = size_t(1) << 18;
        const constructed_program c = constructive_program(s, {false}, budget);
        EXPECT_EQ(c.method, construct_method::meet_in_the_middle);
        EXPECT_EQ(c.program.size(), row.length);
        EXPECT_EQ(computed_sbox(c.program, c.locks), s);
    }
    EXPECT_THROW(constructive_program(sbox_table{0, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {true},
                                      construct_budget{}),
                 sboxsearch::error);
}

TEST(Shrink, KeepsTheOutputsAndNeverLengthens) {
    std::ostringstream skipped;
    const std::vector<located_record> records =
        read_records({std::string(TEST_LIST_DIR) + "/ciphers-one-pass.prgs1b.txt"}, "shrink", true, skipped);
    ASSERT_FALSE(records.empty());
    for (const located_record& r : records) {
        SCOPED_TRACE("record " + std::to_string(r.fields.number));
        const machine::program original = five_register_program(r.fields.program, "record");
        // The record's program, then the same with dead and self-cancelling instructions added.
        machine::program padded = original;
        padded.insert(padded.begin(), {{machine::opcode::not_op, 2, 0}, {machine::opcode::xor_op, 1, 0}, {machine::opcode::xor_op, 1, 0}, {machine::opcode::not_op, 2, 0}});
        padded.push_back({machine::opcode::xor_op, 0, 1});
        padded.push_back({machine::opcode::xor_op, 0, 1});
        for (const machine::program& program : {original, padded}) {
            machine::program shrunk = program;
            std::array<int, 4> locks = r.fields.locks;
            shrink_program(shrunk, locks, {8, 3, 2.0});
            EXPECT_TRUE(runs_on_the_machine(shrunk));
            EXPECT_EQ(output_words(shrunk, locks), output_words(program, r.fields.locks));
            EXPECT_LE(shrunk.size(), original.size());
        }
    }
    // Programs the shrinker refuses: a register beyond the machine, the spare register read
    // before a mov into it, and outputs that are not four distinct registers.
    const struct {
        machine::program program;
        std::array<int, 4> locks;
    } refused[] = {{{{machine::opcode::xor_op, 5, 0}}, {0, 1, 2, 3}},
                   {{{machine::opcode::xor_op, 0, 4}}, {0, 1, 2, 3}},
                   {{{machine::opcode::xor_op, 0, 1}}, {0, 1, 2, 2}}};
    for (const auto& row : refused) {
        machine::program program = row.program;
        std::array<int, 4> locks = row.locks;
        EXPECT_THROW(shrink_program(program, locks, {}), sboxsearch::error);
    }
}

TEST(Beam, FindsProgramsShorterThanConstructiveOnesAndNoneBelowTheBound) {
    // S-box, width, longest program wanted, whether one is found, and the length it must beat
    // (PRESENT's and Piccolo's constructive programs take 18 and 15; the proven bound of
    // PRESENT in any input order is 13, so nothing of 12 or fewer exists; a stop finds nothing).
    std::atomic<bool> stopped{true};
    const struct {
        const char* sbox;
        size_t width;
        int max_length;
        const std::atomic<bool>* stop;
        bool found;
        size_t shorter_than;
    } rows[] = {{"c56b90ad3ef84712", 5000, 22, nullptr, true, 18},  {"e4b238091a7f6c5d", 2000, 22, nullptr, true, 15},
                {"c56b90ad3ef84712", 1000, 12, nullptr, false, 0},  {"0123456789abcdef", 10, 22, nullptr, true, 1},
                {"0132457689bacdfe", 10, 5, nullptr, true, 2},      {"c56b90ad3ef84712", 5000, 22, &stopped, false, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.sbox + std::string(" to ") + std::to_string(row.max_length));
        const sbox_values s = parse_sbox_text(row.sbox, "row", true);
        machine::program program;
        std::array<int, 4> locks{};
        ASSERT_EQ(beam_program(s, {row.width, row.max_length, row.stop}, program, locks), row.found);
        if (!row.found) continue;
        EXPECT_TRUE(runs_on_the_machine(program));
        EXPECT_EQ(computed_sbox(program, locks), s);
        EXPECT_LT(program.size(), row.shorter_than);
    }
    machine::program program;
    std::array<int, 4> locks{};
    EXPECT_THROW(beam_program(sbox_table{0, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {}, program, locks),
                 sboxsearch::error);
}

}  // namespace
