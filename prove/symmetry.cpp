/*
 * Builds, for each of the 24 input-bit permutations, two byte tables that permute a 16-bit word.
 * It keeps the identity and, only when use is true, the permutations that map the target set onto
 * itself. With more than one kept, it precomputes for every word its smallest image and a bitmask
 * of the permutations that give it. canonical_key uses those masks to narrow the permutations
 * worth applying, then takes the least sorted key among their images.
 */
#include "prove/symmetry.h"

#include <algorithm>
#include <set>

#include "sbox/permute.h"

namespace prove {

namespace {

// The key of a state whose words are given in any order (count 4 or 5).
state_key key_of(std::array<uint16_t, register_count> w, int count) {
    // Insertion sort: at most five words.
    for (int i = 1; i < count; i++)
        for (int j = i; j > 0 && w[j - 1] > w[j]; j--) std::swap(w[j - 1], w[j]);
    // The smallest word goes to the top 16 bits, so comparing low as a number compares the sorted
    // words in order; words 1,2,3,4 give 0x0001000200030004.
    const uint64_t low = uint64_t{w[0]} << 48 | uint64_t{w[1]} << 32 | uint64_t{w[2]} << 16 | uint64_t{w[3]};
    // Bit 16 is set only when there are five words, so a four-word state never equals a five-word
    // one whose fifth word is 0.
    return {low, count == register_count ? (uint32_t{w[4]} | 1u << 16) : 0u};
}

}  // namespace

word_symmetries::word_symmetries(const std::vector<coordinate_set>& targets, bool use) {
    const std::set<coordinate_set> all(targets.begin(), targets.end());
    for (int k = 0; k < 24; k++) {
        // Bit x of the image is bit P_k(x) of the word: byte tables built input by input.
        std::array<uint16_t, 256> low{}, high{};
        for (int b = 0; b < 256; b++)
            for (int x = 0; x < 16; x++) {
                // Bit x of the image is taken from input bit y: the low table covers y in 0..7 and
                // the high table covers y in 8..15, and apply ORs the two lookups.
                const int y = permute_input(k, x);
                if (y < 8 && (b >> y & 1)) low[b] = static_cast<uint16_t>(low[b] | 1 << x);
                if (y >= 8 && (b >> (y - 8) & 1)) high[b] = static_cast<uint16_t>(high[b] | 1 << x);
            }
        low_.push_back(low);
        high_.push_back(high);
        // The tables are pushed first so that apply(g, ...) can test this permutation, and popped
        // again if it is rejected.
        const int g = size() - 1;
        bool identity = true;
        for (int x = 0; x < 16; x++) identity = identity && permute_input(k, x) == x;
        bool closed = true;
        for (const coordinate_set& t : targets) {
            coordinate_set image;
            for (int i = 0; i < 4; i++) image[i] = apply(g, t[i]);
            // Permuting can reorder the coordinates' values, so the image is sorted before its
            // membership in all is looked up.
            std::sort(image.begin(), image.end());
            closed = closed && all.count(image) != 0;
        }
        if (!identity && (!use || !closed)) {
            low_.pop_back();
            high_.pop_back();
        }
    }
    if (size() == 1) return;
    // giving_smallest_ holds one bit per kept permutation, so at most 24 bits are used.
    static_assert(sizeof(uint32_t) * 8 >= 24, "a bit per permutation");
    smallest_image_.resize(65536);
    giving_smallest_.resize(65536);
    for (int w = 0; w < 65536; w++) {
        uint16_t smallest = 0xffff;
        uint32_t giving = 0;
        for (int g = 0; g < size(); g++) {
            const uint16_t image = apply(g, static_cast<uint16_t>(w));
            if (image < smallest) {
                smallest = image;
                giving = 0;
            }
            // Ties keep every permutation that gives the smallest image, not only the first.
            if (image == smallest) giving |= 1u << g;
        }
        smallest_image_[w] = smallest;
        giving_smallest_[w] = giving;
    }
}

state_key word_symmetries::canonical_key(const machine_state& s) const {
    const int count = s.spare_in_use ? register_count : register_count - 1;
    if (size() == 1) return key_of(s.words, count);
    uint16_t smallest = 0xffff;
    uint32_t candidates = 0;
    for (int i = 0; i < count; i++) {
        const uint16_t m = smallest_image_[s.words[i]];
        if (m < smallest) {
            smallest = m;
            candidates = 0;
        }
        // Equal minima coming from different words OR their masks together, since any of those
        // permutations may give the least key.
        if (m == smallest) candidates |= giving_smallest_[s.words[i]];
    }
    state_key best{~uint64_t{0}, ~uint32_t{0}};
    // The loop clears the lowest set bit each turn, so each candidate permutation is tried once.
    for (; candidates != 0; candidates &= candidates - 1) {
        const int g = __builtin_ctz(candidates);
        // This is copied from s.words, so the unused register-4 slot keeps its word; key_of
        // ignores it when count is 4.
        std::array<uint16_t, register_count> image = s.words;
        for (int i = 0; i < count; i++) image[i] = apply(g, s.words[i]);
        const state_key k = key_of(image, count);
        if (k < best) best = k;
    }
    return best;
}

}  // namespace prove
