// The beam search for long programs. A state is the five registers, which of them hold a value,
// which are fixed (hold an output word and are never written again) and which output words
// they hold. Every instruction that writes a register not fixed leads to a child; children whose
// registers no longer tell the 16 inputs apart are dropped (no bijection can follow), as are
// those with more outputs missing than instructions left. Of the children that differ up to the
// order of their free registers, the `width` with the best estimate go on to the next length.
#include "construct/improve.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "foundation/out_of_memory.h"
#include "include/sboxsearch.h"

namespace {

// How much one fixed output weighs against the estimate's distances (two per bit): fixing an
// output outweighs every distance.
constexpr int fixed_weight = 20;

// A state of the beam and how it was reached: the instruction from the state `parent` of the
// length before.
struct beam_state {
    uint16_t reg[machine::register_count];
    uint8_t defined;  // registers holding a value (bit r)
    uint8_t fixed;    // registers holding an output word, never written again
    uint8_t outputs;  // output words held in fixed registers (bit i: output bit i)
    uint8_t op, dst, src;
    int16_t estimate;  // lower is nearer
    uint32_t parent;
    uint64_t key;  // the state up to the order of its free registers
};

// Whether the registers holding values still tell the 16 inputs apart.
bool separates_inputs(const beam_state& s) {
    uint32_t seen = 0;
    for (int x = 0; x < 16; ++x) {
        int code = 0;
        for (int r = 0; r < machine::register_count; ++r)
            if (s.defined >> r & 1) code |= (s.reg[r] >> x & 1) << r;
        if (seen >> code & 1) return false;
        seen |= 1u << code;
    }
    return true;
}

int distance(uint16_t a, uint16_t b) {
    return __builtin_popcount(static_cast<uint16_t>(a ^ b));
}

// The estimate: minus the outputs fixed, weighted, plus for every output not yet held the
// fewest bits by which a free register misses it, or by which one instruction on a free
// register and another would (counted as half a bit more).
int estimate_of(const beam_state& s, const std::array<uint16_t, 4>& goal) {
    int total = -fixed_weight * __builtin_popcount(s.outputs);
    for (int i = 0; i < 4; ++i) {
        if (s.outputs >> i & 1) continue;
        int nearest = 32;
        for (int r = 0; r < machine::register_count; ++r) {
            if (!(s.defined >> r & 1) || (s.fixed >> r & 1)) continue;
            nearest = std::min(nearest, 2 * distance(s.reg[r], goal[i]));
            for (int q = 0; q < machine::register_count; ++q) {
                if (q == r || !(s.defined >> q & 1)) continue;
                const uint16_t a = s.reg[r], b = s.reg[q];
                const int d = std::min({distance(a & b, goal[i]), distance(a | b, goal[i]), distance(a ^ b, goal[i])});
                nearest = std::min(nearest, 1 + 2 * d);
            }
        }
        total += nearest;
    }
    return total;
}

// The key: the fixed registers by name, the free ones as a sorted multiset (any order of free
// registers leads to the same programs, renamed).
uint64_t key_of(const beam_state& s) {
    uint64_t h = (uint64_t(s.outputs) << 8 | s.fixed) * 0x9e3779b97f4a7c15ull;
    uint32_t free_words[machine::register_count];
    int n = 0;
    for (int r = 0; r < machine::register_count; ++r) {
        if (s.fixed >> r & 1) h = (h ^ s.reg[r]) * 0x100000001b3ull + uint64_t(r);
        else free_words[n++] = (s.defined >> r & 1) ? uint32_t(s.reg[r]) + 1 : 0;
    }
    // At most five words: an insertion sort.
    for (int k = 1; k < n; ++k)
        for (int j = k; j > 0 && free_words[j - 1] > free_words[j]; --j) std::swap(free_words[j - 1], free_words[j]);
    for (int k = 0; k < n; ++k) h = (h ^ free_words[k]) * 0x100000001b3ull + 7;
    return h;
}

// Executes op dst,src on s; false when it reads a register without a value or changes nothing.
bool execute(beam_state& s, machine::opcode op, int dst, int src) {
    const int reads = op == machine::opcode::mov_op   ? 1 << src
                      : op == machine::opcode::not_op ? 1 << dst
                                                      : (1 << dst | 1 << src);
    if ((s.defined & reads) != reads) return false;
    uint16_t& d = s.reg[dst];
    const uint16_t before = d;
    d = machine::apply(op, d, s.reg[src]);
    const bool newly = !(s.defined >> dst & 1);
    s.defined |= uint8_t(1 << dst);
    return newly || d != before;
}

// Fixes the register when it now holds an output word not yet held.
void fix_output(beam_state& s, int r, const std::array<uint16_t, 4>& goal) {
    for (int i = 0; i < 4; ++i)
        if (!(s.outputs >> i & 1) && s.reg[r] == goal[i]) {
            s.outputs |= uint8_t(1 << i);
            s.fixed |= uint8_t(1 << r);
            return;
        }
}

// A set of keys in open addressing, cleared per length.
class key_set {
public:
    void reset(size_t expected) {
        size_t capacity = 1024;
        while (capacity < 2 * expected) capacity *= 2;
        keys_.assign(capacity, 0);
        mask_ = capacity - 1;
    }
    // Whether the key was new.
    bool insert(uint64_t key) {
        key |= 1;  // never 0, the empty slot
        for (size_t i = (key * 0x9e3779b97f4a7c15ull >> 17) & mask_;; i = (i + 1) & mask_) {
            if (keys_[i] == key) return false;
            if (keys_[i] == 0) {
                keys_[i] = key;
                return true;
            }
        }
    }

private:
    std::vector<uint64_t> keys_;
    size_t mask_ = 0;
};

// Keeps the `width` nearest states by estimate, ties broken by key (distinct within a length),
// so that the choice is the same on any machine. Pruning a part of a length's children keeps
// every state that is among the nearest of all, so the beam prunes as it goes and holds at
// most four times its width.
void keep_nearest(std::vector<beam_state>& states, size_t width) {
    if (states.size() <= width) return;
    const auto nearer = [](const beam_state& a, const beam_state& b) {
        return a.estimate != b.estimate ? a.estimate < b.estimate : a.key < b.key;
    };
    std::nth_element(states.begin(), states.begin() + long(width), states.end(), nearer);
    states.resize(width);
}

// The program that ends with `last`, a child of the last level: levels[k] holds the states
// after k instructions, levels[0] the start state alone.
machine::program program_of(const std::vector<std::vector<beam_state>>& levels, const beam_state& last) {
    machine::program program{{static_cast<machine::opcode>(last.op), last.dst, last.src}};
    uint32_t parent = last.parent;
    for (size_t level = levels.size() - 1; level > 0; --level) {
        const beam_state& s = levels[level][parent];
        program.push_back({static_cast<machine::opcode>(s.op), s.dst, s.src});
        parent = s.parent;
    }
    std::reverse(program.begin(), program.end());
    return program;
}

}  // namespace

bool beam_program(const sbox_table& sbox, const beam_options& options, machine::program& program,
                  std::array<int, 4>& locks) {
    int seen = 0;
    for (int v : sbox) {
        if (v < 0 || v > 15 || (seen >> v & 1)) throw sboxsearch::error(1, "the S-box is not a bijection of 0..15");
        seen |= 1 << v;
    }
    std::array<uint16_t, 4> goal{};
    for (int x = 0; x < 16; ++x)
        for (int i = 0; i < 4; ++i) goal[i] = uint16_t(goal[i] | (sbox[x] >> i & 1) << x);

    beam_state start{};
    for (int r = 0; r < 4; ++r) start.reg[r] = machine::input_words[r];
    start.defined = 15;
    for (int r = 0; r < 4; ++r) fix_output(start, r, goal);
    if (start.outputs == 15) {  // the identity's words: no instruction at all
        program.clear();
        for (int i = 0; i < 4; ++i)
            for (int r = 0; r < 4; ++r)
                if (start.reg[r] == goal[i]) locks[i] = r;
        return true;
    }

    // levels[k]: the states kept after k instructions.
    std::vector<std::vector<beam_state>> levels{{start}};
    key_set keys;
    for (int length = 1; length <= options.max_length && !levels.back().empty(); ++length) {
        const std::vector<beam_state>& frontier = levels.back();
        std::vector<beam_state> children;
        keys.reset(frontier.size() * 64);
        for (size_t p = 0; p < frontier.size(); ++p) {
            if ((p & 1023) == 0 && options.stop && options.stop->load()) return false;
            const beam_state& from = frontier[p];
            for (int dst = 0; dst < machine::register_count; ++dst) {
                if (from.fixed >> dst & 1) continue;
                for (int k = 0; k < machine::opcode_count; ++k)
                    for (int src = 0; src < machine::register_count; ++src) {
                        const auto op = static_cast<machine::opcode>(k);
                        if (op == machine::opcode::not_op ? src != dst : src == dst) continue;
                        beam_state next = from;
                        if (!execute(next, op, dst, src)) continue;
                        fix_output(next, dst, goal);
                        if (4 - __builtin_popcount(next.outputs) > options.max_length - length) continue;
                        if (!separates_inputs(next)) continue;
                        next.op = uint8_t(k);
                        next.dst = uint8_t(dst);
                        next.src = uint8_t(src);
                        next.parent = uint32_t(p);
                        if (next.outputs == 15) {
                            program = program_of(levels, next);
                            for (int i = 0; i < 4; ++i)
                                for (int r = 0; r < machine::register_count; ++r)
                                    if ((next.fixed >> r & 1) && next.reg[r] == goal[i]) locks[i] = r;
                            if (computed_sbox(program, locks) != sbox)
                                broken_invariant("the beam's program does not compute its S-box");
                            return true;
                        }
                        next.key = key_of(next);
                        if (!keys.insert(next.key)) continue;
                        next.estimate = int16_t(estimate_of(next, goal));
                        children.push_back(next);
                        if (children.size() >= 4 * options.width) keep_nearest(children, options.width);
                    }
            }
        }
        keep_nearest(children, options.width);
        levels.push_back(std::move(children));
    }
    return false;
}
