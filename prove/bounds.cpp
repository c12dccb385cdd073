#include "prove/bounds.h"

#include <algorithm>
#include <cassert>

namespace prove {

int algebraic_degree(uint16_t w) {
    // The Moebius transform gives the algebraic normal form: bit m is the coefficient of the
    // monomial with variable set m.
    uint32_t a = w;
    a ^= (a & 0x5555) << 1;
    a ^= (a & 0x3333) << 2;
    a ^= (a & 0x0f0f) << 4;
    a ^= (a & 0x00ff) << 8;
    a &= 0xffff;
    int degree = 0;
    for (int m = 0; m < 16; m++)
        if (a >> m & 1) degree = std::max(degree, __builtin_popcount(static_cast<unsigned>(m)));
    return degree;
}

namespace {

// Byte b spread over eight bytes: byte j of the result is bit j of b.
struct spread_table {
    uint64_t bytes[256];
    spread_table() {
        for (int b = 0; b < 256; b++) {
            bytes[b] = 0;
            for (int j = 0; j < 8; j++) bytes[b] |= uint64_t{static_cast<unsigned>(b) >> j & 1} << (8 * j);
        }
    }
};
const spread_table spread;

// The degree of every word, built on first use.
const std::vector<uint8_t>& degree_table() {
    static const std::vector<uint8_t> table = [] {
        std::vector<uint8_t> t(65536);
        for (int w = 0; w < 65536; w++) t[w] = static_cast<uint8_t>(algebraic_degree(static_cast<uint16_t>(w)));
        return t;
    }();
    return table;
}

}  // namespace

bool separates_inputs(const machine_state& s) {
    const int used = s.spare_in_use ? register_count : register_count - 1;
    // Byte x of low (x < 8) and of high (x >= 8) is the column of input x: bit i from word i.
    uint64_t low = 0, high = 0;
    for (int i = 0; i < used; i++) {
        low |= spread.bytes[s.words[i] & 0xff] << i;
        high |= spread.bytes[s.words[i] >> 8] << i;
    }
    uint32_t seen = 0;
    for (int j = 0; j < 64; j += 8) seen |= (1u << (low >> j & 31)) | (1u << (high >> j & 31));
    // Sixteen of the 32 possible columns (a bit count without the library call that a build
    // for any x86-64 makes of __builtin_popcount).
    seen -= (seen >> 1) & 0x55555555u;
    seen = (seen & 0x33333333u) + ((seen >> 2) & 0x33333333u);
    seen = (seen + (seen >> 4)) & 0x0f0f0f0fu;
    return (seen * 0x01010101u) >> 24 == 16;
}

target_bounds::target_bounds(const std::vector<coordinate_set>& targets, const prove_cuts& cuts)
    : targets_(targets), member_of_(65536, 0), any_(1024, 0), degree_(degree_table()), cuts_(cuts) {
    assert(!targets.empty() && targets.size() <= 64);
    for (size_t t = 0; t < targets.size(); t++)
        for (uint16_t w : targets[t]) {
            member_of_[w] |= uint64_t{1} << t;
            any_[w >> 6] |= uint64_t{1} << (w & 63);
        }
    all_ = targets.size() == 64 ? ~uint64_t{0} : (uint64_t{1} << targets.size()) - 1;
}

// Every instruction writes one register, so it adds at most one target word: a target with m
// words missing needs at least m instructions. The registers' words are counted per target
// with three bit-planes of a counter (a word counts once however many registers hold it).
//
// With no instruction to spare for any target (every target misses at least `left` words), a
// program of at most `left` instructions reaches a target t only with exactly `left`, each of
// them the last writer of a register that ends holding one of t's missing words (the missing
// words need distinct registers, and so distinct last writers). So its first instruction
// writes a missing word of t and keeps it to the end: must_write names the targets for which
// that can still happen (those still_open leaves), and the walk tries only such instructions.
verdict target_bounds::judge(const machine_state& s, int left, move_hint& hint) const {
    hint = move_hint{};
    const int used = s.spare_in_use ? register_count : register_count - 1;
    uint64_t b0 = 0, b1 = 0, b2 = 0;
    for (int i = 0; i < used; i++) {
        bool repeated = false;
        for (int j = 0; j < i; j++) repeated = repeated || s.words[j] == s.words[i];
        if (repeated) continue;
        const uint64_t m = targets_holding(s.words[i]);
        const uint64_t c0 = b0 & m;
        b0 ^= m;
        const uint64_t c1 = b1 & c0;
        b1 ^= c0;
        b2 |= c1;
    }
    if (b2 != 0) return verdict::reached;
    // Targets by the number of their words missing: 1, 2, 3, 4.
    const uint64_t missing[5] = {0, b1 & b0, b1 & ~b0, b0 & ~b1, all_ & ~(b0 | b1)};
    const int slack_from = cuts_.two_step ? 2 : 1;  // targets with this many spare instructions or more stay open
    for (int m = 1; m <= left - slack_from && m <= 4; m++)
        if (missing[m] != 0) return verdict::open;
    const uint64_t tight = left <= 4 ? missing[left] : 0;
    const uint64_t one_spare = cuts_.two_step && left >= 2 && left <= 5 ? missing[left - 1] : 0;
    const uint64_t tight_open = tight != 0 ? still_open(s, used, tight) : 0;
    if (tight_open != 0) {
        // Without the one-step cut the walk tries every instruction; with a target that has an
        // instruction to spare, too (rather than paying for the two-step test to narrow it).
        hint.must_write = cuts_.one_step && one_spare == 0 ? tight_open : 0;
        return verdict::open;
    }
    if (one_spare == 0 || !within_two_steps(s, used, one_spare)) return verdict::cut;
    // Targets with no instruction to spare are out of reach here (still_open left none).
    if (cuts_.one_step) hint.one_spare = one_spare;
    return verdict::open;
}

verdict target_bounds::judge(const machine_state& s, int left) const {
    move_hint hint;
    return judge(s, left, hint);
}

void target_bounds::one_step_without(const machine_state& s, uint64_t targets, uint64_t without[register_count]) const {
    const int used = s.spare_in_use ? register_count : register_count - 1;
    const auto missing_of = [&](uint16_t w) {
        const uint64_t holding = targets_holding(w) & targets;
        if (holding == 0) return uint64_t{0};
        for (int i = 0; i < used; i++)
            if (s.words[i] == w) return uint64_t{0};
        return holding;
    };
    for (int d = 0; d < register_count; d++) without[d] = 0;
    const auto add = [&](uint64_t holding, int i, int j) {
        if (holding == 0) return;
        for (int d = 0; d < register_count; d++)
            if (d != i && d != j) without[d] |= holding;
    };
    for (int i = 0; i < used; i++) {
        add(missing_of(static_cast<uint16_t>(~s.words[i])), i, i);
        for (int j = i + 1; j < used; j++) {
            const uint16_t a = s.words[i], b = s.words[j];
            add(missing_of(a ^ b) | missing_of(a & b) | missing_of(a | b), i, j);
        }
    }
}

bool target_bounds::one_step_from(const machine_state& s, int d, uint16_t w, uint64_t targets) const {
    const int used = s.spare_in_use ? register_count : register_count - 1;
    if (targets_holding(static_cast<uint16_t>(~w)) & targets) return true;
    for (int j = 0; j < used; j++) {
        if (j == d) continue;
        const uint16_t r = s.words[j];
        if ((targets_holding(w ^ r) | targets_holding(w & r) | targets_holding(w | r)) & targets) return true;
    }
    return false;
}

// A target with m = left - 1 words missing has one instruction to spare: if its first missing
// word to be made for good (by the last writer of the register that ends holding it) came
// from the third instruction on, the first two would both be spare, m + 2 in all. So one of
// its missing words must be made within two instructions. The words two instructions can make
// are those one can make from the registers (a op b, ~a), and those made from such a word w and
// a register that the first instruction left alone (w op r, ~w); every operation is counted
// here whether or not register 4 is in use (after mov 4,s and and or are allowed), which only
// makes the set larger.
bool target_bounds::within_two_steps(const machine_state& s, int used, uint64_t targets) const {
    const auto wanted = [&](uint16_t w) {
        if ((targets_holding(w) & targets) == 0) return false;
        for (int i = 0; i < used; i++)
            if (s.words[i] == w) return false;
        return true;
    };
    uint16_t first[register_count * (register_count - 1) / 2 * 3 + register_count];
    int count = 0;
    for (int i = 0; i < used; i++) {
        first[count++] = static_cast<uint16_t>(~s.words[i]);
        for (int j = i + 1; j < used; j++) {
            first[count++] = s.words[i] ^ s.words[j];
            first[count++] = s.words[i] & s.words[j];
            first[count++] = s.words[i] | s.words[j];
        }
    }
    for (int k = 0; k < count; k++)
        if (wanted(first[k])) return true;
    for (int k = 0; k < count; k++) {
        const uint16_t w = first[k];
        if (wanted(static_cast<uint16_t>(~w))) return true;
        for (int i = 0; i < used; i++) {
            const uint16_t r = s.words[i];
            if (wanted(w ^ r) || wanted(w & r) || wanted(w | r)) return true;
        }
    }
    return false;
}

// A target with m = left words missing can only be reached if every instruction left is the
// last writer of a register that ends holding one of its missing words. The first of them
// then makes a missing word from the registers as they are now, in one instruction. So when
// no missing word of the target is one instruction away, it needs m + 1: it is cut.
// With register 4 unused, the four registers hold a bijection of the inputs' bits, and an
// and, or or mov into one of them would merge two inputs for good (see separates_inputs):
// only xor and not count as first instructions then.
//
// Degree: and and or at most add the degrees of their operands, xor keeps the larger and not
// and mov keep it, so the largest degree D in the registers at most doubles per instruction.
// If D = 1 and every missing word has degree 3 or more, the first instruction cannot make a
// missing word (its result has degree 2 at most): m + 1 again. (For 4-variable words this is
// the only case where degree adds anything: D >= 2 reaches degree 4 in one instruction.)
uint64_t target_bounds::still_open(const machine_state& s, int used, uint64_t tight) const {
    const auto present = [&](uint16_t w) {
        for (int i = 0; i < used; i++)
            if (s.words[i] == w) return true;
        return false;
    };
    if (cuts_.one_step) {
        uint64_t reachable = 0;
        const auto add = [&](uint16_t w) {
            const uint64_t holding = targets_holding(w);
            if (holding != 0 && !present(w)) reachable |= holding;
        };
        for (int i = 0; i < used; i++) {
            add(static_cast<uint16_t>(~s.words[i]));
            for (int j = i + 1; j < used; j++) {
                add(s.words[i] ^ s.words[j]);
                if (!s.spare_in_use) continue;
                add(s.words[i] & s.words[j]);
                add(s.words[i] | s.words[j]);
            }
        }
        tight &= reachable;
    }
    // Every word one instruction makes from words of degree 1 has degree 2 at most, so with the
    // one-step bound on the degree bound cuts nothing more: it is consulted only without it.
    if (cuts_.degree && !cuts_.one_step && tight != 0) {
        int top = 0;
        for (int i = 0; i < used; i++) top = std::max<int>(top, degree_[s.words[i]]);
        if (top <= 1)
            for (uint64_t rest = tight; rest != 0; rest &= rest - 1) {
                const int t = __builtin_ctzll(rest);
                bool low_missing = false;
                for (uint16_t w : targets_[t]) low_missing = low_missing || (!present(w) && degree_[w] < 3);
                if (!low_missing) tight &= ~(uint64_t{1} << t);
            }
    }
    return tight;
}

int target_bounds::start_bound() const {
    int left = 0;
    while (judge(start_state(), left) == verdict::cut) left++;
    return left;
}

}  // namespace prove
