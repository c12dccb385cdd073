// Admissible bounds: how many instructions a state needs at least before its registers hold
// one of the target coordinate sets. Each is argued where it is computed (bounds.cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "prove/machine.h"

namespace prove {

// Which of the bounds and cuts beyond "missing words <= instructions left" are used (all by
// default; switching one off only slows the search down, for measuring what it buys).
struct prove_cuts {
    bool symmetry = true;     // a state and its input-permuted images are one state
    bool table = true;        // the transposition table
    bool one_step = true;     // +1 when no missing word is one instruction away
    bool two_step = true;     // +2 when none is within two
    bool degree = true;       // +1 when the missing words' degree cannot be reached in time
    bool injectivity = true;  // registers that no longer tell the inputs apart are dead
    bool commuting = true;    // of two independent instructions, the order the parent tried first
};

enum class verdict { reached, open, cut };

class target_bounds {
public:
    // At most 64 target sets, each of four distinct words.
    target_bounds(const std::vector<coordinate_set>& targets, const prove_cuts& cuts);

    // reached: the registers hold a target set; cut: no program of at most `left` more
    // instructions reaches one; open otherwise.
    verdict judge(const machine_state& s, int left) const;
    // What judge found about the instructions worth trying from an open state.
    struct move_hint {
        // 0, or targets one of which every program of at most `left` instructions reaches with
        // its first instruction writing a missing word of it.
        uint64_t must_write = 0;
        // 0, or the targets still open when each has exactly one instruction to spare (and no
        // other target is open): after an instruction that writes none of their missing words they
        // have none to spare, so one of their missing words must then be one instruction away
        // (see one_step_without and one_step_from).
        uint64_t one_spare = 0;
    };
    verdict judge(const machine_state& s, int left, move_hint& hint) const;
    // Per register d (register 4 too while unused): of the targets, those with a missing word of
    // s that one instruction makes from the registers in use other than d.
    void one_step_without(const machine_state& s, uint64_t targets, uint64_t without[register_count]) const;
    // Whether one instruction makes a word of one of the targets from w (in register d) and the
    // registers of s in use other than d (a superset of the missing words it can make).
    bool one_step_from(const machine_state& s, int d, uint16_t w, uint64_t targets) const;
    // Whether word w, written into some register of s, is a word that one of the targets in the
    // mask has and s does not hold.
    bool writes_missing_word(const machine_state& s, uint16_t w, uint64_t targets) const {
        if ((targets_holding(w) & targets) == 0) return false;
        const int used = s.spare_in_use ? register_count : register_count - 1;
        for (int i = 0; i < used; i++)
            if (s.words[i] == w) return false;
        return true;
    }
    // The smallest `left` that judge does not cut at the start state.
    int start_bound() const;

private:
    // Of the targets whose missing words number `left`, those that the extra bounds leave open.
    uint64_t still_open(const machine_state& s, int used, uint64_t tight) const;
    // Whether one of the targets has a missing word that two instructions can make.
    bool within_two_steps(const machine_state& s, int used, uint64_t targets) const;

    std::vector<coordinate_set> targets_;
    // The targets holding a word: bit t set when target t does; 0 for most words, which the
    // bit map of words held by any target (8 KiB, it stays in the first-level cache) says.
    uint64_t targets_holding(uint16_t w) const { return (any_[w >> 6] >> (w & 63) & 1) ? member_of_[w] : 0; }
    std::vector<uint64_t> member_of_;  // per word: bit t set when target t holds it
    std::vector<uint64_t> any_;        // bit w: some target holds word w
    const std::vector<uint8_t>& degree_;  // per word: its algebraic degree
    uint64_t all_ = 0;
    prove_cuts cuts_;
};

// Algebraic degree of a 16-bit truth table (4 variables; 0 for constants).
int algebraic_degree(uint16_t w);
// Whether the registers in use still tell the 16 inputs apart (no two inputs give the same
// column of register bits).
bool separates_inputs(const machine_state& s);

}  // namespace prove
