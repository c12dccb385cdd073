// Programs for any bijective 4-bit S-box by construction, and a shrinker that shortens
// programs of the register machine (machine/instruction.h).
//
// constructive_program always ends with a program: a bidirectional search over reversible
// steps when it meets within its budget, transformation-based syntheses shortened between
// waypoints when that is shorter or the search does not meet, and the shrinker on either. shrink_program shortens any program of the machine.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/instruction.h"

using sbox_table = std::array<int, 16>;  // S(0) .. S(15)

// The S-box a program computes when output bit i is register locks[i] at its end.
sbox_table computed_sbox(const machine::program& program, const std::array<int, 4>& locks);

// Whether a construction may compute the inverse of the S-box instead of the S-box. The order
// of the input bits and of the output bits is free anyway: a program that computes the S-box
// with its inputs permuted computes it exactly once its input registers are renamed, and the
// locks say which register holds which output bit.
struct construct_variants {
    bool inverse = false;
};

// What a construction may spend, in states, so that the same S-box gives the same program on
// every run. The side of the bidirectional search from the identity holds up to
// states_per_side states (built once per process and shared, about 35 bytes a state), the side
// from the S-box an eighth of that. `seconds` and shrink_seconds are guards against a machine
// far slower than usual, which a run within its limits does not reach. With both
// infinite there is no time guard at all: the program depends on the S-box and the budget alone.
struct construct_budget {
    double seconds = 45;
    size_t states_per_side = size_t(8) << 20;
    double shrink_seconds = 10;
};

// How a program was made: the bidirectional search from the identity met the S-box; or a path
// of the transformation-based synthesis was shorter, shortened between states along it
// (waypoints) by jumps through the search's side from the identity, or taken as it is.
enum class construct_method { meet_in_the_middle, waypoints, transformation };

struct constructed_program {
    machine::program program;
    std::array<int, 4> locks{};  // register holding output bit i at the end
    sbox_table computes{};       // the S-box or its inverse, which the program computes exactly
    bool inverse = false;        // computes is the inverse
    construct_method method = construct_method::transformation;
    long unshrunk_length = 0;    // before the shrinker
    size_t states = 0;           // states the bidirectional search kept on the S-box's side
    double seconds = 0;
};

// A program for a bijective S-box (or one of the variants allowed), checked on all 16 inputs.
// Throws the library's error (bad data) when sbox is not a bijection of 0..15.
constructed_program constructive_program(const sbox_table& sbox, const construct_variants& variants,
                                         const construct_budget& budget);

// How hard the shrinker looks: replacement sequences up to max_replacement instructions for
// windows up to max_window instructions; it repeats until nothing shrinks or the time is out.
struct shrink_options {
    int max_window = 8;
    int max_replacement = 4;
    double seconds = 10;
};

// Shortens the program without changing the words its locked registers hold at its end
// (locks may move to other registers): drops dead instructions, folds register copies away and
// replaces windows by shorter sequences found by exhaustive search. Never lengthens it.
// Throws the library's error (bad data) for a program that names a register outside 0..4 or an
// opcode outside or..not, or whose locks are not four distinct registers 0..4.
void shrink_program(machine::program& program, std::array<int, 4>& locks, const shrink_options& options);

