// sbtool-mpi prove: sbtool prove with each length's subtrees spread over the ranks of an MPI
// job. Rank 0 runs the command (its files, its options) and announces each length to the other
// ranks; rank r walks the subtrees r, r + P, r + 2P, ... of the length with its own threads and
// table, and the ranks merge what they found: the earliest subtree with a program gives the
// program, as on one machine, so the lengths, programs and results are those of sbtool prove.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// Rank 0: sbtool-mpi prove with its arguments (after "prove"). Returns the exit status; a
// refusal is a tool_error. The other ranks are released however it ends.
int cluster_prove_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Every rank but 0: walks its share of each length rank 0 announces until it says stop.
int serve_prove();
