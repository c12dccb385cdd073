// The prover: decides, for a set of target coordinate sets, whether some program of at most L
// instructions on the register machine (prove/machine.h) ends with one of them in its
// registers. A depth-first walk over every program, cut only where no program of the length
// can lie (bounds.h, symmetry.h, table.h); lengths are tried upwards by the caller, so the
// first length with a program is the shortest.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "prove/bounds.h"
#include "prove/machine.h"
#include "prove/symmetry.h"
#include "prove/table.h"

namespace prove {

struct prove_settings {
    int threads = 1;
    prove_cuts cuts;
    // Lengths above split_depth + 1 are cut into the subtrees split_depth instructions deep
    // (tasks), which the threads share; shorter ones are walked whole by one thread.
    int split_depth = 3;
    // This process walks only the tasks i with i % share_count == share_index (sbtool-mpi
    // prove gives each rank its share); the others are some other process's.
    int share_index = 0;
    int share_count = 1;
};

// What deciding one length gave.
struct length_outcome {
    bool complete = false;  // decided: a program was found, or the whole tree was walked
    bool found = false;
    std::vector<instruction> program;  // the first program in the walk's order, when found
    size_t found_task = SIZE_MAX;      // the task that holds it (the earliest with a program)
    uint64_t nodes = 0;                // states visited
};

class prover {
public:
    // targets: at most 64 coordinate sets; table: shared by the threads, cleared here.
    prover(const std::vector<coordinate_set>& targets, const prove_settings& settings, transposition_table& table);

    // No program shorter than this reaches a target (the bounds at the start state).
    int start_bound() const { return bounds_.start_bound(); }
    // How many input-bit permutations map the target set onto itself (1: the identity only).
    int symmetry_count() const { return symmetries_.size(); }
    // Whether a program of at most `length` instructions reaches a target. Stops, incomplete,
    // at the deadline or once stop is set.
    length_outcome decide(int length, std::chrono::steady_clock::time_point deadline,
                          const std::atomic<bool>* stop = nullptr);

private:
    friend class walker;
    target_bounds bounds_;
    word_symmetries symmetries_;
    transposition_table& table_;
    prove_settings settings_;
};

}  // namespace prove
