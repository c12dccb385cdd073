#include "construct/reversible.h"

#include <algorithm>

namespace {

// Every step on four word positions, cheapest kinds first.
std::vector<reversible_step> make_steps() {
    std::vector<reversible_step> steps;
    for (int t = 0; t < 4; ++t)
        steps.push_back({reversible_step::complement, uint8_t(1 << t), {0, 0, 0}, {machine::opcode::or_op, machine::opcode::or_op}, 0, false, 1});
    for (int t = 0; t < 4; ++t)
        for (int s = 0; s < 4; ++s)
            if (s != t)
                steps.push_back({reversible_step::add, uint8_t(1 << t), {uint8_t(s), 0, 0}, {machine::opcode::or_op, machine::opcode::or_op}, 0, false, 1});
    const machine::opcode and_or[2] = {machine::opcode::and_op, machine::opcode::or_op};
    // One link: x op y (or ~x op y) into one or both of the other two words.
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y) {
            if (x == y) continue;
            const int others = 15 & ~(1 << x) & ~(1 << y);
            for (int targets = 1; targets < 16; ++targets) {
                if ((targets & others) != targets) continue;
                const int count = __builtin_popcount(targets);
                for (machine::opcode op : and_or)
                    for (int negate = 0; negate < 2; ++negate) {
                        if (!negate && y < x) continue;  // x op y = y op x
                        steps.push_back({reversible_step::chain, uint8_t(targets), {uint8_t(x), uint8_t(y), 0},
                                         {op, machine::opcode::or_op}, 1, negate != 0, uint8_t(2 + negate + count)});
                    }
            }
        }
    // Two links: (x op1 y) op2 z into the fourth word; op2 XOR would be two cheaper steps.
    const machine::opcode any_op[3] = {machine::opcode::and_op, machine::opcode::or_op, machine::opcode::xor_op};
    for (int t = 0; t < 4; ++t)
        for (int z = 0; z < 4; ++z) {
            if (z == t) continue;
            int pair[2], n = 0;
            for (int k = 0; k < 4; ++k)
                if (k != t && k != z) pair[n++] = k;
            for (machine::opcode op1 : any_op)
                for (machine::opcode op2 : and_or)
                    steps.push_back({reversible_step::chain, uint8_t(1 << t),
                                     {uint8_t(pair[0]), uint8_t(pair[1]), uint8_t(z)}, {op1, op2}, 2, false, 4});
        }
    return steps;
}

// Sorts four words (a sorting network).
inline void sort4(uint16_t& a, uint16_t& b, uint16_t& c, uint16_t& d) {
    auto order = [](uint16_t& x, uint16_t& y) {
        if (y < x) std::swap(x, y);
    };
    order(a, b);
    order(c, d);
    order(a, c);
    order(b, d);
    order(b, c);
}

// permuted[p][half][v]: the part of a truth table permuted by input-bit permutation p that
// comes from byte `half` of the table being v (the permuted table is the OR of both parts).
struct permutation_tables {
    uint16_t permuted[24][2][256];
    permutation_tables() {
        int order[4] = {0, 1, 2, 3};
        for (int p = 0; p < 24; ++p) {
            int image[16];  // x -> the input whose value the permuted table holds at x
            for (int x = 0; x < 16; ++x) {
                image[x] = 0;
                for (int b = 0; b < 4; ++b) image[x] |= (x >> b & 1) << order[b];
            }
            for (int half = 0; half < 2; ++half)
                for (int v = 0; v < 256; ++v) {
                    const uint16_t word = uint16_t(v << (8 * half));
                    uint16_t out = 0;
                    for (int x = 0; x < 16; ++x) out = uint16_t(out | (word >> image[x] & 1) << x);
                    permuted[p][half][v] = out;
                }
            std::next_permutation(order, order + 4);
        }
    }
};

const permutation_tables& permutations() {
    static const permutation_tables tables;
    return tables;
}

// The words in ascending order, packed.
inline uint64_t sorted_key(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    sort4(a, b, c, d);
    return uint64_t(a) | uint64_t(b) << 16 | uint64_t(c) << 32 | uint64_t(d) << 48;
}


// For every word, its least image under the 24 input-bit permutations and the permutations
// that give it (bit p), so that class_key tries only the permutations that make the least
// word of the state as small as it can be.
struct least_images {
    std::vector<uint16_t> least;
    std::vector<uint32_t> perms;
    least_images() : least(1 << 16), perms(1 << 16) {
        const permutation_tables& t = permutations();
        for (uint32_t w = 0; w < (1u << 16); ++w) {
            uint16_t best = 0xffff;
            uint32_t which = 0;
            for (int p = 0; p < 24; ++p) {
                const uint16_t image = t.permuted[p][0][w & 255] | t.permuted[p][1][w >> 8];
                if (image < best) {
                    best = image;
                    which = 0;
                }
                if (image == best) which |= 1u << p;
            }
            least[w] = best;
            perms[w] = which;
        }
    }
};

}  // namespace

uint64_t class_key(const word_state& w) {
    // The canonical member: among the permutations that make the least word as small as any
    // permutation can, the one whose sorted words pack to the least key. Which permutations
    // those are depends on the class alone, so the key does too.
    static const permutation_tables& t = permutations();
    static const least_images images;
    uint16_t smallest = 0xffff;
    for (int i = 0; i < 4; ++i) smallest = std::min(smallest, images.least[w[i]]);
    uint32_t candidates = 0;
    for (int i = 0; i < 4; ++i)
        if (images.least[w[i]] == smallest) candidates |= images.perms[w[i]];
    uint64_t best = ~uint64_t(0);
    for (; candidates; candidates &= candidates - 1) {
        const uint16_t(*table)[256] = t.permuted[__builtin_ctz(candidates)];
        const uint16_t a = table[0][w[0] & 255] | table[1][w[0] >> 8];
        const uint16_t b = table[0][w[1] & 255] | table[1][w[1] >> 8];
        const uint16_t c = table[0][w[2] & 255] | table[1][w[2] >> 8];
        const uint16_t d = table[0][w[3] & 255] | table[1][w[3] >> 8];
        best = std::min(best, sorted_key(a, b, c, d));
    }
    return best;
}

const std::vector<reversible_step>& all_steps() {
    static const std::vector<reversible_step> steps = make_steps();
    return steps;
}

uint64_t canonical_key(const word_state& w) {
    return sorted_key(w[0], w[1], w[2], w[3]);
}

word_state words_of_key(uint64_t key) {
    return {uint16_t(key), uint16_t(key >> 16), uint16_t(key >> 32), uint16_t(key >> 48)};
}

word_state words_of(const sbox_table& s) {
    word_state w{};
    for (int x = 0; x < 16; ++x)
        for (int i = 0; i < 4; ++i)
            if (s[x] >> i & 1) w[i] = uint16_t(w[i] | 1 << x);
    return w;
}

step_writer::step_writer() : home_{0, 1, 2, 3}, scratch_(4) {}

void step_writer::write(const reversible_step& s, machine::program& out) {
    const auto put = [&](machine::opcode op, int d, int src) {
        out.push_back({op, static_cast<uint8_t>(d), static_cast<uint8_t>(src)});
    };
    if (s.kind == reversible_step::complement) {
        put(machine::opcode::not_op, home_[__builtin_ctz(s.targets)], 0);
        return;
    }
    if (s.kind == reversible_step::add) {
        put(machine::opcode::xor_op, home_[__builtin_ctz(s.targets)], home_[s.sources[0]]);
        return;
    }
    put(machine::opcode::mov_op, scratch_, home_[s.sources[0]]);
    if (s.negate_first) put(machine::opcode::not_op, scratch_, 0);
    for (int k = 0; k < s.links; ++k) put(s.ops[k], scratch_, home_[s.sources[k + 1]]);
    for (int t = 0; t < 4; ++t)
        if (s.targets >> t & 1) put(machine::opcode::xor_op, home_[t], scratch_);
}

std::vector<reversible_step> transformation_steps(const word_state& target) {
    // value[x]: the bijection's value at x; gates are applied on its output side until it is
    // the identity, and the identity reaches it by the same gates in reverse order.
    int value[16];
    for (int x = 0; x < 16; ++x) {
        value[x] = 0;
        for (int i = 0; i < 4; ++i) value[x] |= (target[i] >> x & 1) << i;
    }
    std::vector<reversible_step> gates;
    auto gate = [&](int bit, int controls) {
        for (int x = 0; x < 16; ++x)
            if ((value[x] & controls) == controls) value[x] ^= 1 << bit;
        uint8_t src[3] = {0, 0, 0};
        int n = 0;
        for (int c = 0; c < 4; ++c)
            if (controls >> c & 1) src[n++] = uint8_t(c);
        const uint8_t target_mask = uint8_t(1 << bit);
        if (n == 0)
            gates.push_back({reversible_step::complement, target_mask, {0, 0, 0}, {machine::opcode::or_op, machine::opcode::or_op}, 0, false, 1});
        else if (n == 1)
            gates.push_back({reversible_step::add, target_mask, {src[0], 0, 0}, {machine::opcode::or_op, machine::opcode::or_op}, 0, false, 1});
        else
            gates.push_back({reversible_step::chain, target_mask, {src[0], src[1], src[2]},
                             {machine::opcode::and_op, machine::opcode::and_op}, uint8_t(n - 1), false, uint8_t(n + 2)});
    };
    for (int i = 0; i < 16; ++i) {
        if (value[i] == i) continue;
        // Set the bits of i the image lacks, controlled by the image's ones; then clear the
        // image's extra bits, controlled by i's ones. Neither touches an input below i, whose
        // image is itself and so no superset of the controls.
        for (int b = 0; b < 4; ++b)
            if ((i >> b & 1) && !(value[i] >> b & 1)) gate(b, value[i]);
        for (int b = 0; b < 4; ++b)
            if (!(i >> b & 1) && (value[i] >> b & 1)) gate(b, i);
    }
    std::reverse(gates.begin(), gates.end());
    return gates;
}

void class_cost_table::resize(size_t capacity) {
    std::vector<uint64_t> old_keys(capacity, 0);
    std::vector<uint8_t> old_costs(capacity, 0);
    old_keys.swap(keys_);
    old_costs.swap(costs_);
    mask_ = capacity - 1;
    for (size_t k = 0; k < old_keys.size(); ++k) {
        if (old_keys[k] == 0) continue;
        size_t i = slot(old_keys[k]);
        while (keys_[i] != 0) i = (i + 1) & mask_;
        keys_[i] = old_keys[k];
        costs_[i] = old_costs[k];
    }
}
