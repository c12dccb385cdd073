// The input-bit permutations under which a target set is closed, and the canonical key of a
// machine state under them. Permuting the input bits maps the input words onto each other and
// commutes with every instruction (all of them work bit by bit), so when it maps the target set
// onto itself, a state and its permuted image have programs of the same lengths: they are one
// state. Instructions may name any register, so the order of the registers does not matter
// either: a state is the multiset of its words plus whether register 4 is in use.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "prove/machine.h"

namespace prove {

// A state as the prover's table keys it: its words sorted, the smallest four in low (the
// smallest in the top 16 bits, so that keys compare as their words do), the fifth in the low
// 16 bits of high, and in bit 16 of high whether register 4 is in use.
struct state_key {
    uint64_t low;
    uint32_t high;
    bool operator==(const state_key& o) const { return low == o.low && high == o.high; }
    bool operator<(const state_key& o) const { return low != o.low ? low < o.low : high < o.high; }
};

class word_symmetries {
public:
    // The permutations of the 24 (sbox/permute.h's numbering) that map the set of target
    // coordinate sets onto itself; with use false only the identity.
    word_symmetries(const std::vector<coordinate_set>& targets, bool use);

    int size() const { return static_cast<int>(low_.size()); }
    // Word w with its inputs permuted: bit x of the result is bit P(x) of w.
    uint16_t apply(int g, uint16_t w) const {
        return static_cast<uint16_t>(low_[g][w & 0xff] | high_[g][w >> 8]);
    }
    // The smallest key among the state's images.
    state_key canonical_key(const machine_state& s) const;

private:
    std::vector<std::array<uint16_t, 256>> low_, high_;  // per permutation: the image of each byte
    // Per word (with more than the identity): the smallest of its images, and the permutations
    // (bit g for permutation g) that give it. The canonical key starts with the smallest image
    // of any word of the state, so only the permutations that give that one can give the key.
    std::vector<uint16_t> smallest_image_;
    std::vector<uint32_t> giving_smallest_;
};

}  // namespace prove
