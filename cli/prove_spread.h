// The hook through which sbtool-mpi prove spreads the walk of each length of sbtool prove over
// the ranks of an MPI job: rank 0 runs the command and walks its share of the subtrees, the
// other ranks walk theirs, and their outcomes are merged into rank 0's before it records the
// length.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "prove/prover.h"

struct prove_spread {
    std::string command = "sbtool prove";  // the command named in progress lines and resume hints
    // The command as a user runs it again to go on (empty: this program's path and " prove").
    std::string resume_head;
    std::string help_head;                 // printed before the options in --help
    int share_count = 1;                   // this process walks the subtrees i with i % share_count == 0
    // Called before this process walks its share of a length: the target set, the settings,
    // the length, the table's size and the seconds left (negative: no deadline).
    std::function<void(const std::vector<prove::coordinate_set>&, const prove::prove_settings&, int, size_t, double)>
        announce;
    // Merges the other shares' outcomes into this one's.
    std::function<void(prove::length_outcome&)> combine;
};

// sbtool prove, with each length spread as `spread` says.
int prove_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const prove_spread& spread);
