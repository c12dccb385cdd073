/*
 * Reads the lower bounds that prove wrote for a directory and keeps, per named S-box, the highest
 * that holds for it and for its inverse.
 */
#include "find/find_proofs.h"

#include <algorithm>

#include "prove/proof.h"

std::string proofs_file(const std::string& dir) {
    return prove::proof_json_path(dir);
}

std::vector<proven_bounds> read_proofs(const std::string& dir, const find_definition& d) {
    const prove::proved_bounds proved = prove::read_proved_bounds(dir, "--proofs: ");
    std::vector<proven_bounds> bounds(d.named.size());
    // Input-bit permutations the find counts need a bound that counted them too.
    if (d.variants.perms && !proved.variants.perms) return bounds;
    for (const prove::proved_bound& entry : proved.sboxes)
        for (size_t i = 0; i < d.named.size(); i++) {
            const sbox_values& s = d.named[i].values;
            const sbox_values inverse = inverse_of(s);
            // An entry bounds the S-box when it equals it, or equals its inverse while prove
            // counted inverses; the inverse's bound mirrors this.
            if (entry.sbox == s || (proved.variants.inverse && entry.sbox == inverse))
                bounds[i].direct = std::max(bounds[i].direct, entry.lower_bound);
            if (entry.sbox == inverse || (proved.variants.inverse && entry.sbox == s))
                bounds[i].inverse = std::max(bounds[i].inverse, entry.lower_bound);
        }
    return bounds;
}
