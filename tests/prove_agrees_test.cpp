// The prover against a plain brute force: for S-boxes made by short random programs, both
// must give the same shortest length, with the variants none, perms and inverse,perms, on one
// and on two threads, with every cut on and with each one off.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <random>
#include <cstdio>
#include <set>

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

words coordinates(const Sbox& s) {
    words w{};
    for (int i = 0; i < 4; i++)
        for (int x = 0; x < 16; x++) w[i] = static_cast<uint16_t>(w[i] | (s.n[x] >> i & 1) << x);
    std::sort(w.begin(), w.end());
    return w;
}

// An S-box that a random program of `length` instructions computes in four of its registers.
Sbox random_sbox(std::mt19937& random, int length) {
    for (;;) {
        uint16_t r[5] = {0xaaaa, 0xcccc, 0xf0f0, 0xff00, 0};
        int used = 4;
        for (int k = 0; k < length; k++) {
            const int d = static_cast<int>(random() % 5), s = static_cast<int>(random() % 5), op = static_cast<int>(random() % 5);
            if (d == 4 && used == 4) {
                if (s < 4) r[4] = r[s], used = 5;
                else k--;
                continue;
            }
            if (op == 4) r[d] = static_cast<uint16_t>(~r[d]);
            else if (d == s || s >= used) k--;
            else r[d] = op == 0 ? (r[d] | r[s]) : op == 1 ? (r[d] & r[s]) : op == 2 ? (r[d] ^ r[s]) : r[s];
        }
        // The first four registers (of those in use) that tell the inputs apart.
        for (int skip = used - 1; skip >= (used == 5 ? 0 : 4); skip--) {
            int values[16] = {};
            std::set<int> seen;
            for (int x = 0; x < 16; x++) {
                int bit = 0;
                for (int i = 0; i < used; i++)
                    if (i != skip || used == 4) values[x] |= (r[i] >> x & 1) << bit++;
                seen.insert(values[x]);
            }
            if (seen.size() == 16) return Sbox(values);
        }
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
    const auto never = std::chrono::steady_clock::time_point::max();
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
    EXPECT_EQ(fives, 0) << "no sample needed 5 instructions";
}

// The bounds are admissible: from states made by random programs, a random continuation of k
// instructions that ends with a bijection in four registers is never cut with k left.
TEST(ProveAgrees, BoundsNeverCutAKnownProgram) {
    std::mt19937 random(7);
    int checked = 0;
    for (int sample = 0; checked < 5000 && sample < 2000000; sample++) {
        prove::machine_state s = prove::start_state();
        const int before = static_cast<int>(random() % 5), after = 1 + static_cast<int>(random() % 6);
        prove::machine_state at = s;
        for (int k = 0; k < before + after; k++) {
            if (k == before) at = s;
            // Mostly xor and mov, so that the end still tells the inputs apart.
            const int pick = static_cast<int>(random() % 9);
            const prove::opcode op = pick < 3 ? prove::opcode::xor_op : pick < 5 ? prove::opcode::mov_op
                                                                               : static_cast<prove::opcode>(pick % 2);
            const prove::instruction x{random() % 9 == 0 ? prove::opcode::not_op : op, static_cast<uint8_t>(random() % 5),
                                       static_cast<uint8_t>(random() % 5)};
            if (prove::is_valid(x, s)) prove::execute(x, s);
            else k--;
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
            ASSERT_NE(bounds.judge(at, after), prove::verdict::cut) << "sample " << sample;
            checked++;
            break;
        }
    }
    EXPECT_EQ(checked, 5000);
}

}  // namespace
