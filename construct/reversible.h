// Reversible steps on four words that hold a bijection of the 16 inputs (word i: bit i of the
// bijection's value at each input), and how each is written on the register machine with the
// fifth register as scratch. Every step changes some words by XORing a function of the others
// into them, so it is its own inverse.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "construct/construct.h"

using word_state = std::array<uint16_t, 4>;

// A step on word positions 0..3. kind: complement one word, XOR one word into another, or
// compute a chain in the scratch register (mov, optional not, one or two and/or/xor with other
// words) and XOR it into one or two target words.
struct reversible_step {
    enum kind_t : uint8_t { complement, add, chain } kind;
    uint8_t targets;     // bit mask of the words changed
    uint8_t sources[3];  // chain: the words read, in order; add: sources[0]
    uint8_t ops[2];      // chain: machine_and, machine_or or machine_xor per further source
    uint8_t links;       // chain: 1 or 2 further sources
    bool negate_first;   // chain: not after the mov
    uint8_t cost;        // instructions it takes
};

// Every step on four word positions; built once on first use, read-only afterwards.
const std::vector<reversible_step>& all_steps();

// Applies a step to the words.
inline void apply_step(const reversible_step& s, word_state& w) {
    if (s.kind == reversible_step::complement) {
        w[__builtin_ctz(s.targets)] ^= 0xffff;
        return;
    }
    uint16_t g = w[s.sources[0]];
    if (s.kind == reversible_step::chain) {
        if (s.negate_first) g = static_cast<uint16_t>(~g);
        for (int k = 0; k < s.links; ++k) {
            const uint16_t v = w[s.sources[k + 1]];
            g = s.ops[k] == machine_and ? (g & v) : s.ops[k] == machine_or ? (g | v) : (g ^ v);
        }
    }
    for (int t = 0; t < 4; ++t)
        if (s.targets >> t & 1) w[t] ^= g;
}

// The words in ascending order, packed: the state up to register order.
uint64_t canonical_key(const word_state& w);
word_state words_of_key(uint64_t key);

// The state up to register order and input-bit order: the least canonical_key over the 24
// permutations of the input bits. Steps commute with input-bit permutations and the identity
// is one up to register order, so the search runs over these classes; a program reaching a
// permuted target computes the target itself once its input registers are renamed.
uint64_t class_key(const word_state& w);

// The words of the identity: the start state's input registers.
constexpr word_state identity_words = {0xaaaa, 0xcccc, 0xf0f0, 0xff00};

// The words of a bijection (bit i of S(x) as bit x of word i).
word_state words_of(const sbox_table& s);

// Writes steps as instructions: word i lives in register home[i], the fifth register is scratch.
class step_writer {
public:
    step_writer();
    void write(const reversible_step& s, machine_program& out);
    const std::array<int, 4>& home() const { return home_; }

private:
    std::array<int, 4> home_;
    int scratch_;
};

// Steps taking the identity to a bijection by transformation-based synthesis: the inputs in
// ascending order are mapped to themselves one at a time by multi-controlled XORs (at most 16
// steps' worth per input), so that earlier inputs keep their images.
std::vector<reversible_step> transformation_steps(const word_state& target);

// The result of the bidirectional search: steps from the start to one of the targets with its
// input bits in some order, which target, and the words the steps end with; found false when
// the budget ran out first.
struct meeting {
    bool found = false;
    std::vector<reversible_step> steps;
    size_t target = 0;
    word_state end{};
    size_t states = 0;
};

// Bidirectional search over steps, level by level in cost, from the start forwards and from
// all targets backwards, all up to register and input-bit order, until a level meets the other
// side (its cheapest meeting is taken) or the budget is spent.
meeting meet_in_the_middle(const word_state& start, const std::vector<word_state>& targets,
                           const construct_budget& budget);
