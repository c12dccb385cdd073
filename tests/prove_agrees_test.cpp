// The prover against a plain brute force: for S-boxes made by short random programs, both
// must give the same shortest length, with the variants none, perms and inverse,perms, on one
// and on two threads, with every cut on and with each one off. Shortest lengths 3 to 5 are
// checked against a walk with no memory, 6 to 8 against one that remembers the states that
// failed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <random>
#include <cstdio>
#include <set>
#include <unordered_map>

#include "prove/prover.h"
#include "child_process.h"
#include "sbox/permute.h"

namespace {

using words = std::array<uint16_t, 4>;

// Registers, spare in use or not: the machine written out again, with no cut but "a target
// with more words missing than instructions left is out of reach".
struct brute_force {
    std::vector<words> targets;

    int missing(const uint16_t* r, int used) const {
        int fewest = 4;
        for (const words& t : targets) {
            int m = 0;
            for (uint16_t w : t) m += std::find(r, r + used, w) == r + used;
            fewest = std::min(fewest, m);
        }
        return fewest;
    }

    bool within(uint16_t* r, int used, int left) const {
        const int m = missing(r, used);
        if (m == 0) return true;
        if (m > left) return false;
        for (int d = 0; d < 5; d++)
            for (int s = 0; s < 5; s++) {
                if (d >= used && !(d == 4 && used == 4 && s < 4 && s != d)) continue;
                if (s >= used || (d == s && s != 0)) continue;
                const uint16_t old = r[d];
                const int ops = d == s ? 1 : d >= used ? 1 : 5;  // d == s (once, s = 0): not
                for (int op = 0; op < ops; op++) {
                    const int code = d == s ? 4 : d >= used ? 3 : op;
                    const uint16_t v = r[s];
                    r[d] = code == 0 ? (old | v) : code == 1 ? (old & v) : code == 2 ? (old ^ v) : code == 3 ? v : static_cast<uint16_t>(~old);
                    const bool ok = within(r, d >= used ? 5 : used, left - 1);
                    r[d] = old;
                    if (ok) return true;
                }
            }
        return false;
    }

    int shortest(int most) const {
        for (int length = 0; length <= most; length++) {
            uint16_t r[5] = {0xaaaa, 0xcccc, 0xf0f0, 0xff00, 0};
            if (within(r, 4, length)) return length;
        }
        return -1;
    }
};

// The same machine and the same single cut, with a table of the states known to fail within
// some number of instructions left (a failure within k is one within fewer, so the table
// serves every later length of the same targets). A state is keyed by the multiset of its
// words and whether register 4 is in use: instructions may name any register and the target
// words may end in any, so renaming the registers in use maps programs onto programs of the
// same length. It gives up (-2) after `budget` states.
struct remembering_brute_force {
    explicit remembering_brute_force(const std::vector<words>& targets, uint64_t budget)
        : holders(65536), budget(budget) {
        for (size_t t = 0; t < targets.size(); t++)
            for (uint16_t w : targets[t]) holders[w] |= uint64_t{1} << t;
        target_count = static_cast<int>(targets.size());
    }
    std::vector<uint64_t> holders;  // per word: bit t set when target t holds it
    int target_count;
    uint64_t budget, nodes = 0;
    struct state {
        uint64_t low;   // the four smallest words
        uint32_t high;  // the fifth (0 while register 4 is unused), and in bit 16 whether it is in use
        bool operator==(const state& o) const { return low == o.low && high == o.high; }
    };
    struct state_hash {
        size_t operator()(const state& k) const { return std::hash<uint64_t>()(k.low * 0x9e3779b97f4a7c15u ^ k.high); }
    };
    std::unordered_map<state, int, state_hash> failed;  // the most instructions left known to fail

    // The fewest target words that the registers in use miss, over the targets.
    int missing(const uint16_t* r, int used) const {
        int held[64];
        std::fill(held, held + target_count, 0);
        int most = 0;
        for (int i = 0; i < used; i++) {
            if (holders[r[i]] == 0 || std::find(r, r + i, r[i]) != r + i) continue;
            for (uint64_t m = holders[r[i]]; m; m &= m - 1) most = std::max(most, ++held[__builtin_ctzll(m)]);
        }
        return 4 - most;
    }

    bool within(uint16_t* r, int used, int left) {
        if (++nodes > budget) return false;
        const int m = missing(r, used);
        if (m == 0) return true;
        if (m > left) return false;
        // Failures with one instruction left are cheaper to find again than to keep.
        state key{};
        if (left > 1) {
            uint16_t sorted[5];
            std::copy(r, r + 5, sorted);
            std::sort(sorted, sorted + used);
            key = {uint64_t{sorted[0]} | uint64_t{sorted[1]} << 16 | uint64_t{sorted[2]} << 32 | uint64_t{sorted[3]} << 48,
                   (used == 5 ? sorted[4] : 0u) | static_cast<uint32_t>(used == 5) << 16};
            const auto known = failed.find(key);
            if (known != failed.end() && known->second >= left) return false;
        }
        // Every instruction valid here: mov 4,s while register 4 is unused; otherwise not d,
        // and or, and, xor and mov d,s for s != d, both in use.
        const auto tries = [&](int d, uint16_t value, int now_used) {
            const uint16_t old = r[d];
            r[d] = value;
            const bool ok = within(r, now_used, left - 1);
            r[d] = old;
            return ok;
        };
        for (int d = 0; d < 5; d++) {
            if (d >= used) {
                for (int s = 0; s < 4; s++)
                    if (tries(d, r[s], 5)) return true;
                continue;
            }
            if (tries(d, static_cast<uint16_t>(~r[d]), used)) return true;
            for (int s = 0; s < used; s++) {
                if (s == d) continue;
                for (const uint16_t v : {static_cast<uint16_t>(r[d] | r[s]), static_cast<uint16_t>(r[d] & r[s]),
                                         static_cast<uint16_t>(r[d] ^ r[s]), r[s]})
                    if (tries(d, v, used)) return true;
            }
        }
        if (left > 1 && nodes <= budget) {
            int& entry = failed[key];
            entry = std::max(entry, left);
        }
        return false;
    }

    // The shortest length up to most; -1 when there is none, -2 when the budget ran out.
    int shortest(int most) {
        for (int length = 0; length <= most; length++) {
            uint16_t r[5] = {0xaaaa, 0xcccc, 0xf0f0, 0xff00, 0};
            if (within(r, 4, length)) return length;
            if (nodes > budget) return -2;
        }
        return -1;
    }
};

words coordinates(const Sbox& s) {
    words w{};
    for (int i = 0; i < 4; i++)
        for (int x = 0; x < 16; x++) w[i] = static_cast<uint16_t>(w[i] | (s.n[x] >> i & 1) << x);
    std::sort(w.begin(), w.end());
    return w;
}

// The registers of a program as it grows.
struct random_program {
    uint16_t r[5] = {0xaaaa, 0xcccc, 0xf0f0, 0xff00, 0};
    int used = 4;
};

// Appends `count` random valid instructions. fresh: every one but the mov that brings register
// 4 into use writes a word that no register holds, so that fewer programs have shorter ones.
void extend(random_program& p, std::mt19937& random, int count, bool fresh) {
    uint16_t* r = p.r;
    for (int k = 0; k < count; k++) {
        const int d = static_cast<int>(random() % 5), s = static_cast<int>(random() % 5), op = static_cast<int>(random() % 5);
        const bool spare = d == 4 && p.used == 4;
        if (spare ? s >= 4 : op != 4 && (d == s || s >= p.used)) {
            k--;
            continue;
        }
        const uint16_t v = spare ? r[s] : op == 4 ? static_cast<uint16_t>(~r[d]) : op == 0 ? (r[d] | r[s])
                                          : op == 1 ? (r[d] & r[s]) : op == 2 ? (r[d] ^ r[s]) : r[s];
        if (fresh && !spare && std::find(r, r + p.used, v) != r + p.used) {
            k--;
            continue;
        }
        r[d] = v;
        p.used = spare ? 5 : p.used;
    }
}

// The S-box of the first four registers that tell the inputs apart, of a program that brought
// register 4 into use; false for any other.
bool sbox_of(const random_program& p, Sbox& sbox) {
    for (int skip = p.used - 1; skip >= (p.used == 5 ? 0 : 4); skip--) {
        int values[16] = {};
        std::set<int> seen;
        for (int x = 0; x < 16; x++) {
            int bit = 0;
            for (int i = 0; i < p.used; i++)
                if (i != skip || p.used == 4) values[x] |= (p.r[i] >> x & 1) << bit++;
            seen.insert(values[x]);
        }
        if (seen.size() == 16) {
            sbox = Sbox(values);
            return true;
        }
    }
    return false;
}

// An S-box that a random program of `length` instructions computes in four of its registers.
Sbox random_sbox(std::mt19937& random, int length, bool fresh = false) {
    for (;;) {
        random_program p;
        extend(p, random, length, fresh);
        Sbox s;
        if (sbox_of(p, s)) return s;
    }
}

std::vector<words> targets_of(const Sbox& s, bool inverse, bool perms) {
    std::set<words> sets;
    for (const Sbox& base : inverse ? std::vector<Sbox>{s, s.inverse()} : std::vector<Sbox>{s})
        for (int k = 0; k < (perms ? 24 : 1); k++) sets.insert(coordinates(permuteSB4(base, k, 0)));
    return std::vector<words>(sets.begin(), sets.end());
}

bool computes_target(const std::vector<prove::instruction>& program, const std::vector<words>& targets) {
    prove::machine_state m = prove::start_state();
    for (const prove::instruction& x : program) {
        if (!prove::is_valid(x, m)) return false;
        prove::execute(x, m);
    }
    return std::any_of(targets.begin(), targets.end(), [&](const words& t) { return prove::holds(m, t); });
}

// An S-box whose shortest program (by the brute force) has 3 to 5 instructions, made by a
// random program; at most `fives` of 5 (the brute force takes seconds there).
std::pair<Sbox, int> sample(std::mt19937& random, bool inverse, bool perms, int& fives) {
    for (;;) {
        const Sbox s = random_sbox(random, 3 + static_cast<int>(random() % 6));
        const brute_force b{targets_of(s, inverse, perms)};
        int shortest = b.shortest(4);
        if (shortest < 0 && fives > 0 && b.shortest(5) == 5) {
            fives--;
            shortest = 5;
        }
        if (shortest >= 3) return {s, shortest};
    }
}

// The prover decides every length from its start bound up to `expected`: none below it, and at
// it a program of that length that computes a target.
void expect_shortest_at(prove::prover& p, int expected, const std::vector<words>& targets) {
    const auto never = std::chrono::steady_clock::time_point::max();
    for (int length = p.start_bound(); length <= expected; length++) {
        const prove::length_outcome o = p.decide(length, never);
        ASSERT_TRUE(o.complete);
        ASSERT_EQ(o.found, length == expected) << "at length " << length;
        if (o.found) {
            EXPECT_EQ(static_cast<int>(o.program.size()), expected);
            EXPECT_TRUE(computes_target(o.program, targets));
        }
    }
}

TEST(ProveAgrees, WithABruteForceOnRandomSboxes) {
    struct row {
        const char* variants;
        bool inverse, perms;
        int threads, split_depth;
        prove::prove_cuts cuts;
    };
    prove::prove_cuts no_symmetry, no_table, no_one_step, no_two_step, no_degree, no_injectivity;
    no_symmetry.symmetry = no_table.table = no_one_step.one_step = no_two_step.two_step = no_degree.degree = no_injectivity.injectivity = false;
    const row rows[] = {{"none", false, false, 1, 3, {}},          {"perms", false, true, 2, 1, {}},
                        {"inverse,perms", true, true, 2, 2, {}},   {"inverse,perms", true, true, 1, 1, no_symmetry},
                        {"perms", false, true, 2, 2, no_table},    {"inverse", true, false, 2, 1, no_one_step},
                        {"perms", false, true, 1, 3, no_degree},   {"inverse,perms", true, true, 2, 1, no_injectivity},
                        {"inverse,perms", true, true, 2, 2, no_two_step}};
    std::mt19937 random(20261213);
    prove::transposition_table table(size_t{1} << 22);
    int fives = 2;
    for (const row& r : rows)
        for (int k = 0; k < 4; k++) {
            const auto [s, expected] = sample(random, r.inverse, r.perms, fives);
            const std::vector<words> targets = targets_of(s, r.inverse, r.perms);
            prove::prove_settings settings;
            settings.threads = r.threads;
            settings.split_depth = r.split_depth;
            settings.cuts = r.cuts;
            prove::prover p(targets, settings, table);
            SCOPED_TRACE(std::string(r.variants) + " sample " + std::to_string(k) + " " + text_of(s));
            EXPECT_LE(p.start_bound(), expected);
            expect_shortest_at(p, expected, targets);
        }
    EXPECT_EQ(fives, 0) << "no sample needed 5 instructions";
}

struct longer_row {
    const char* variants;
    bool inverse, perms;
    int threads, split_depth;
    std::vector<int> lengths;  // the shortest lengths of the samples
    int chained_from;          // samples longer than this grow from shorter ones
};

// A random program of `length` instructions (fresh ones, as extend makes them) and its S-box,
// that the brute force cannot shorten within `budget` states; false after many tries. With
// chained > 0 it is grown by one instruction from such a program one instruction shorter,
// whose extensions are far more often shortest than new programs are.
bool tight_program(std::mt19937& random, const longer_row& r, int length, uint64_t budget, int chained,
                   random_program& p, Sbox& s) {
    for (int made = 0; made < 1000; made++) {
        random_program prefix;
        if (chained > 0 && !tight_program(random, r, length - 1, budget, chained - 1, prefix, s)) return false;
        for (int tries = 0; tries < (chained > 0 ? 30 : 1); tries++) {
            p = prefix;
            extend(p, random, chained > 0 ? 1 : length, true);
            if (!sbox_of(p, s)) {
                tries -= chained > 0 ? 0 : 1;  // a new program is drawn until it has an S-box
                continue;
            }
            remembering_brute_force b(targets_of(s, r.inverse, r.perms), budget);
            if (b.shortest(length) == length) return true;
        }
    }
    return false;
}

// Per row of variants, one S-box of each shortest length asked for, made by a random program
// of that length that the remembering brute force cannot shorten (within `budget` states, so
// that the samples stay cheap); the prover must find no program below it and one at it.
void agrees_on_longer_programs(const std::vector<longer_row>& rows, uint64_t budget, uint32_t seed) {
    std::mt19937 random(seed);
    prove::transposition_table table(size_t{1} << 22);
    for (const longer_row& r : rows)
        for (const int expected : r.lengths) {
            Sbox s;
            random_program program;
            ASSERT_TRUE(tight_program(random, r, expected, budget, expected - r.chained_from, program, s))
                << r.variants << ": no random program of " << expected << " instructions was shortest";
            const std::vector<words> targets = targets_of(s, r.inverse, r.perms);
            prove::prove_settings settings;
            settings.threads = r.threads;
            settings.split_depth = r.split_depth;
            prove::prover p(targets, settings, table);
            SCOPED_TRACE(std::string(r.variants) + " shortest " + std::to_string(expected) + " " + text_of(s));
            ASSERT_LE(p.start_bound(), expected);
            expect_shortest_at(p, expected, targets);
        }
}

TEST(ProveAgrees, WithARememberingBruteForceAtSixAndSeven) {
    agrees_on_longer_programs({{"none", false, false, 1, 3, {6, 7}, 8},
                               {"inverse", true, false, 2, 2, {6, 7}, 8},
                               {"perms", false, true, 2, 1, {6}, 8},
                               {"inverse,perms", true, true, 1, 3, {6}, 8}},
                              4000000, 6078);
}

TEST(ProveAgrees, WithARememberingBruteForceAtEight) {
    agrees_on_longer_programs({{"none", false, false, 2, 3, {8}, 7}, {"inverse", true, false, 1, 2, {8}, 7}}, 300000000, 8);
}

// The bounds are admissible: from states made by random programs, a random continuation of k
// instructions that ends with a bijection in four registers is never cut with k left; and when
// the bounds name the targets whose missing words the first instruction must write, the
// continuation's first instruction writes one; when they name targets with one instruction to
// spare, the first instruction writes a missing word of them or leaves one a step away.
TEST(ProveAgrees, BoundsNeverCutAKnownProgram) {
    std::mt19937 random(7);
    int checked = 0;
    for (int sample = 0; checked < 5000 && sample < 2000000; sample++) {
        prove::machine_state s = prove::start_state();
        const int before = static_cast<int>(random() % 5), after = 1 + static_cast<int>(random() % 6);
        prove::machine_state at = s;
        uint16_t first_written = 0;
        int first_register = 0;
        for (int k = 0; k < before + after; k++) {
            if (k == before) at = s;
            // Mostly xor and mov, so that the end still tells the inputs apart.
            const int pick = static_cast<int>(random() % 9);
            const prove::opcode op = pick < 3 ? prove::opcode::xor_op : pick < 5 ? prove::opcode::mov_op
                                                                               : static_cast<prove::opcode>(pick % 2);
            const prove::instruction x{random() % 9 == 0 ? prove::opcode::not_op : op, static_cast<uint8_t>(random() % 5),
                                       static_cast<uint8_t>(random() % 5)};
            if (!prove::is_valid(x, s)) {
                k--;
                continue;
            }
            prove::execute(x, s);
            if (k == before) {
                first_written = s.words[x.d];
                first_register = x.d;
            }
        }
        const int used = s.spare_in_use ? 5 : 4;
        for (int skip = 0; skip < used; skip++) {
            prove::machine_state four = s;
            four.spare_in_use = false;
            for (int i = 0, j = 0; i < used; i++)
                if (i != skip || used == 4) four.words[j++] = s.words[i];
            std::set<uint16_t> distinct(four.words.begin(), four.words.begin() + 4);
            if (distinct.size() < 4 || !prove::separates_inputs(four)) continue;
            words target;
            std::copy(distinct.begin(), distinct.end(), target.begin());
            const prove::target_bounds bounds({target}, prove::prove_cuts{});
            prove::target_bounds::move_hint hint;
            ASSERT_NE(bounds.judge(at, after, hint), prove::verdict::cut) << "sample " << sample;
            const uint64_t must = hint.must_write, spare = hint.one_spare;
            ASSERT_TRUE(must == 0 || bounds.writes_missing_word(at, first_written, must)) << "sample " << sample;
            uint64_t without[5];
            bounds.one_step_without(at, spare, without);
            ASSERT_TRUE(spare == 0 || bounds.writes_missing_word(at, first_written, spare) || (without[first_register] & spare) != 0 ||
                        bounds.one_step_from(at, first_register, first_written, spare))
                << "sample " << sample;
            checked++;
            break;
        }
    }
    EXPECT_EQ(checked, 5000);
}

}  // namespace
