// Proven lower bounds for a find's S-boxes, from the prove.json that sbtool prove --dir DIR
// writes. A bound is proven over the variants prove ran with: no program shorter computes the
// S-box or any of those variants. It holds for a find's length when every program the find
// counts for it is among those: the find's input-bit permutations need prove's perms; an S-box's
// inverse is bounded by prove's entry for the inverse, or by the S-box's own when prove counted
// the inverse; constants XORed to the inputs or outputs cost nots that the find's length
// includes, so its programs compute the S-box itself on the machine and every bound holds.
#pragma once

#include <string>
#include <vector>

#include "find/find_plan.h"

struct proven_bounds {
    int direct = -1;   // no program shorter computes the S-box; -1: no bound applies
    int inverse = -1;  // the same for its inverse
};

// The prove.json of a sbtool prove --dir DIR.
std::string proofs_file(const std::string& dir);
// Per named S-box of d, the highest bound of DIR/prove.json that holds for it. A bad-data error
// in one line when the file is missing or is not prove's.
std::vector<proven_bounds> read_proofs(const std::string& dir, const find_definition& d);
