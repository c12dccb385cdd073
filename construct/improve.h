// A finder for long programs: a beam search over the machine's states, forward from the start
// state, that fixes an output word in its register the moment it appears (as the search does)
// but has no start pairs, no deadlines and no random gate. Of each length it keeps only the
// `width` states nearest the S-box by an estimate, so it finds programs of 18 to 22
// instructions for S-boxes whose outputs come late, which the search's rules cut and the
// prover's depth does not reach. It finds, it proves nothing: a state it drops may have led to
// a shorter program.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>

#include "construct/construct.h"

// What the beam may hold and how long a program it looks for. The result depends on the S-box
// and these alone (no clock, no random numbers), so it is the same on every machine.
struct beam_options {
    size_t width = 100000;  // states kept per length
    int max_length = 22;    // the longest program wanted
    // When given and set, the search ends at once and finds nothing (a find that stops).
    const std::atomic<bool>* stop = nullptr;
};

// The first program the beam reaches that computes the S-box (outputs in any registers,
// locks[i] the register of output bit i at its end), checked on all 16 inputs; false when no
// program of at most max_length instructions is reached or the stop is set. Throws the library's error (bad data) when
// the S-box is not a bijection of 0..15.
bool beam_program(const sbox_table& sbox, const beam_options& options, machine::program& program,
                  std::array<int, 4>& locks);
