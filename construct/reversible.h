// Reversible steps on four words that hold a bijection of the 16 inputs (word i: bit i of the
// bijection's value at each input), and how each is written on the register machine with the
// fifth register as scratch. Every step changes some words by XORing a function of the others
// into them, so it is its own inverse.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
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
    machine::opcode ops[2];  // chain: and, or or xor per further source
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
            g = s.ops[k] == machine::opcode::and_op ? (g & v) : s.ops[k] == machine::opcode::or_op ? (g | v) : (g ^ v);
        }
    }
    for (int t = 0; t < 4; ++t)
        if (s.targets >> t & 1) w[t] ^= g;
}

// The words in ascending order, packed: the state up to register order.
uint64_t canonical_key(const word_state& w);
word_state words_of_key(uint64_t key);

// The state up to register order and input-bit order: one canonical_key among those of the 24
// permutations of the input bits. Steps commute with input-bit permutations and the identity
// is one up to register order, so the search runs over these classes; a program reaching a
// permuted target computes the target itself once its input registers are renamed.
uint64_t class_key(const word_state& w);

// The words of the identity: the start state's input registers.
constexpr word_state identity_words = machine::input_words;

// The words of a bijection (bit i of S(x) as bit x of word i).
word_state words_of(const sbox_table& s);

// Writes steps as instructions: word i lives in register home[i], the fifth register is scratch.
class step_writer {
public:
    step_writer();
    void write(const reversible_step& s, machine::program& out);
    const std::array<int, 4>& home() const { return home_; }

private:
    std::array<int, 4> home_;
    int scratch_;
};

// Steps taking the identity to a bijection by transformation-based synthesis: the inputs in
// ascending order are mapped to themselves one at a time by multi-controlled XORs (at most 16
// steps' worth per input), so that earlier inputs keep their images.
std::vector<reversible_step> transformation_steps(const word_state& target);

// The states a search has reached and the cheapest cost of each, in open addressing over
// class keys (a key is never 0: the four words are distinct). About 9 bytes a slot, at most
// 70% of the slots used.
class class_cost_table {
public:
    class_cost_table() { resize(1 << 16); }

    // The cost held for key, or -1.
    int cost_of(uint64_t key) const {
        for (size_t i = slot(key);; i = (i + 1) & mask_) {
            if (keys_[i] == key) return costs_[i];
            if (keys_[i] == 0) return -1;
        }
    }
    // Sets the key's cost when it is new or cheaper; whether it did.
    bool lower(uint64_t key, int cost) {
        size_t i = slot(key);
        for (; keys_[i] != 0; i = (i + 1) & mask_)
            if (keys_[i] == key) {
                if (costs_[i] <= cost) return false;
                costs_[i] = uint8_t(cost);
                return true;
            }
        keys_[i] = key;
        costs_[i] = uint8_t(cost);
        if (++size_ * 10 > keys_.size() * 7) resize(keys_.size() * 2);
        return true;
    }
    size_t size() const { return size_; }
    void swap(class_cost_table& other) {
        keys_.swap(other.keys_);
        costs_.swap(other.costs_);
        std::swap(mask_, other.mask_);
        std::swap(size_, other.size_);
    }

private:
    size_t slot(uint64_t key) const { return (key * 0x9e3779b97f4a7c15ull >> 20) & mask_; }
    void resize(size_t capacity);

    std::vector<uint64_t> keys_;
    std::vector<uint8_t> costs_;
    size_t mask_ = 0;
    size_t size_ = 0;
};

// Every class within some cost of the identity, with its cost: all of cost up to `complete`,
// and part of the next level when the state limit cut it short. It does not depend on the
// S-box, so one is built per state limit and shared (shared_identity_ball).
struct identity_ball {
    explicit identity_ball(size_t states);
    class_cost_table table;
    int complete = 0;
};

// The ball for this state limit, built on first use and kept until a construction asks for
// another limit; safe to call from several threads.
std::shared_ptr<const identity_ball> shared_identity_ball(size_t states);

// Steps from the identity to the target's words in some register order (left in reached);
// empty when the target's class is not in the ball (or is the identity's).
std::vector<reversible_step> steps_from_identity(const identity_ball& ball, const word_state& target, word_state& reached);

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

// Bidirectional search from the identity (the ball) and from all targets, up to register and
// input-bit order: the targets' side grows level by level in cost until its cheapest meeting
// with the ball is the cheapest there is or it holds `states` states, and the cheapest meeting
// is taken. `seconds` (0: none) is a guard against a machine far slower than usual.
meeting meet_in_the_middle(const identity_ball& ball, const std::vector<word_state>& targets, size_t states,
                           double seconds);
