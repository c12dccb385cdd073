// The construction: the S-box (and its inverse, where allowed) become the targets of one
// bidirectional search; the transformation-based syntheses of each, over their input-bit orders,
// are shortened between waypoints; the cheapest path of all is written out and the shrinker
// shortens it.
#include <algorithm>

#include "foundation/out_of_memory.h"
#include "include/sboxsearch.h"
#include <chrono>
#include <stdexcept>

#include "construct/construct.h"
#include "construct/reversible.h"
#include "sbox/permute.h"

namespace {


// The most rounds of shortening a candidate path gets (a bound on the work; a path ends sooner
// once a round gains nothing).
constexpr int max_waypoint_rounds = 16;

// The S-box and, where allowed, its inverse: what a program may compute.
std::vector<sbox_table> bases_of(const sbox_table& s, const construct_variants& allowed) {
    std::vector<sbox_table> out{s};
    if (allowed.inverse) {
        sbox_table inverse{};
        for (int x = 0; x < 16; ++x) inverse[s[x]] = x;
        out.push_back(inverse);
    }
    return out;
}

// The bijection with its input bits in the order of permutation k.
sbox_table permuted_inputs(const sbox_table& s, int k) {
    sbox_table out{};
    for (int x = 0; x < 16; ++x) out[x] = s[permute_input(k, x)];
    return out;
}

// The registers holding the bijection's output bits at the end of the program, in bit order;
// false when some bit is in no register.
bool locks_for(const machine::program& program, const sbox_table& s, std::array<int, 4>& locks) {
    const machine::registers reg = machine::run(program);
    const word_state wanted = words_of(s);
    for (int i = 0; i < 4; ++i) {
        locks[i] = -1;
        for (int r = 0; r < machine::register_count && locks[i] < 0; ++r)
            if (reg[r] == wanted[i]) locks[i] = r;
        if (locks[i] < 0) return false;
    }
    return true;
}

// Renames the input registers of a program that computes s with its input bits permuted so
// that it computes s itself: register r of the program starts with input bit r, so reading
// the inputs in another order is a renaming of registers 0..3.
bool rename_inputs(machine::program& program, const sbox_table& s, std::array<int, 4>& locks) {
    int order[5] = {0, 1, 2, 3, 4};
    do {
        machine::program renamed = program;
        for (machine::instruction& x : renamed) {
            x.d = order[x.d];
            if (x.op != machine::opcode::not_op) x.s = order[x.s];
        }
        if (locks_for(renamed, s, locks)) {
            program.swap(renamed);
            return true;
        }
    } while (std::next_permutation(order, order + 4));
    return false;
}

long steps_cost(const std::vector<reversible_step>& steps) {
    long cost = 0;
    for (const reversible_step& s : steps) cost += s.cost;
    return cost;
}

// A bijection as the table of its values.
std::array<int, 16> values_of(const word_state& w) {
    std::array<int, 16> v{};
    for (int x = 0; x < 16; ++x)
        for (int i = 0; i < 4; ++i) v[x] |= (w[i] >> x & 1) << i;
    return v;
}

// The bijection that takes the values of `from` to those of `to` with its inputs read in the
// order of permutation p: to(p(x)) at from(x). Steps that reach it from the identity (up to
// register order) take from to `to` with its inputs permuted, up to register order.
word_state jump_target(const std::array<int, 16>& from, const std::array<int, 16>& to, int p) {
    // permuted[p][x]: x with its bits in the order of permutation p.
    static const std::array<std::array<uint8_t, 16>, 24> permuted = [] {
        std::array<std::array<uint8_t, 16>, 24> t{};
        for (int k = 0; k < 24; ++k)
            for (int x = 0; x < 16; ++x) t[k][x] = uint8_t(permute_input(k, x));
        return t;
    }();
    word_state w{};
    for (int x = 0; x < 16; ++x) {
        const int v = to[permuted[p][x]];
        for (int i = 0; i < 4; ++i) w[i] = uint16_t(w[i] | (v >> i & 1) << from[x]);
    }
    return w;
}

// The cheapest jump from `from` to `to` up to register and input-bit order that the ball holds:
// its cost and input-bit permutation, cost -1 when there is none.
std::pair<int, int> cheapest_jump(const identity_ball& ball, const std::array<int, 16>& from, const std::array<int, 16>& to) {
    std::pair<int, int> best{-1, 0};
    for (int p = 0; p < 24; ++p) {
        const int cost = ball.table.cost_of(class_key(jump_target(from, to, p)));
        if (cost >= 0 && (best.first < 0 || cost < best.first)) best = {cost, p};
    }
    return best;
}

// A path of steps made shorter: the cheapest chain of jumps between the states along it, each
// jump a path through the ball (found by lookups alone), then the same on the states of the
// new path, which differ, until it gains nothing or `rounds` are done. Ends at the path's end
// up to register and input-bit order.
std::vector<reversible_step> between_waypoints(const identity_ball& ball, std::vector<reversible_step> path, int rounds) {
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::array<int, 16>> waypoints{values_of(identity_words)};
        word_state w = identity_words;
        for (const reversible_step& s : path) {
            apply_step(s, w);
            waypoints.push_back(values_of(w));
        }
        // cheapest[j]: the cheapest chain of jumps to waypoint j, coming from waypoint via[j].
        const size_t n = waypoints.size();
        std::vector<long> cheapest(n, -1);
        std::vector<size_t> via(n, 0);
        cheapest[0] = 0;
        for (size_t j = 1; j < n; ++j)
            for (size_t i = 0; i < j; ++i) {
                if (cheapest[i] < 0) continue;
                const int cost = cheapest_jump(ball, waypoints[i], waypoints[j]).first;
                if (cost >= 0 && (cheapest[j] < 0 || cheapest[i] + cost < cheapest[j])) {
                    cheapest[j] = cheapest[i] + cost;
                    via[j] = i;
                }
            }
        if (cheapest[n - 1] < 0 || cheapest[n - 1] >= steps_cost(path)) return path;
        std::vector<size_t> chain{n - 1};
        while (chain.back() != 0) chain.push_back(via[chain.back()]);
        std::reverse(chain.begin(), chain.end());
        std::vector<reversible_step> shorter;
        word_state at = identity_words;
        for (size_t k = 1; k < chain.size(); ++k) {
            const std::array<int, 16> from = values_of(at);
            const int p = cheapest_jump(ball, from, waypoints[chain[k]]).second;
            word_state reached{};
            const std::vector<reversible_step> jump = steps_from_identity(ball, jump_target(from, waypoints[chain[k]], p), reached);
            for (const reversible_step& s : jump) {
                apply_step(s, at);
                shorter.push_back(s);
            }
        }
        // Each jump ends where it was aimed, up to register and input-bit order; a path that
        // did not would be no path to the S-box, and the old one stays.
        if (class_key(at) != class_key(w) || steps_cost(shorter) >= steps_cost(path)) return path;
        path.swap(shorter);
    }
    return path;
}

// The inverse bijection.
sbox_table inverse_of(const sbox_table& s) {
    sbox_table inverse{};
    for (int x = 0; x < 16; ++x) inverse[s[x]] = x;
    return inverse;
}

// Paths from the identity to the base up to register and input-bit order, by
// transformation-based synthesis: of the base with its input bits in every order, and of its
// inverse so, reversed (a path to the inverse, walked backwards, reaches the base).
std::vector<std::vector<reversible_step>> synthesised_paths(const sbox_table& base) {
    std::vector<std::vector<reversible_step>> paths;
    for (int p = 0; p < 24; ++p) {
        const sbox_table permuted = permuted_inputs(base, p);
        paths.push_back(transformation_steps(words_of(permuted)));
        std::vector<reversible_step> back = transformation_steps(words_of(inverse_of(permuted)));
        std::reverse(back.begin(), back.end());
        paths.push_back(back);
    }
    return paths;
}

}  // namespace

sbox_table computed_sbox(const machine::program& program, const std::array<int, 4>& locks) {
    const machine::registers reg = machine::run(program);
    sbox_table s{};
    for (int x = 0; x < 16; ++x)
        for (int i = 0; i < 4; ++i) s[x] |= (reg.at(locks[i]) >> x & 1) << i;
    return s;
}

constructed_program constructive_program(const sbox_table& sbox, const construct_variants& allowed,
                                         const construct_budget& budget) {
    const auto start = std::chrono::steady_clock::now();
    int seen = 0;
    for (int v : sbox) {
        if (v < 0 || v > 15 || (seen >> v & 1)) throw sboxsearch::error(1, "the S-box is not a bijection of 0..15");
        seen |= 1 << v;
    }
    const std::vector<sbox_table> bases = bases_of(sbox, allowed);
    std::vector<word_state> targets;
    for (const sbox_table& b : bases) targets.push_back(words_of(b));
    const std::shared_ptr<const identity_ball> ball = shared_identity_ball(budget.states_per_side);
    const meeting met = meet_in_the_middle(*ball, targets, budget.states_per_side / 8, budget.seconds);

    constructed_program out;
    out.states = met.states;
    // Candidate paths: the meeting's, when the search met, and the syntheses of each base;
    // each is shortened between waypoints and the cheapest taken (the first on a tie).
    struct candidate {
        size_t base;
        std::vector<reversible_step> steps;
        construct_method method;
    };
    std::vector<candidate> candidates;
    if (met.found) candidates.push_back({met.target, met.steps, construct_method::meet_in_the_middle});
    for (size_t k = 0; k < bases.size(); ++k)
        for (std::vector<reversible_step>& path : synthesised_paths(bases[k]))
            candidates.push_back({k, std::move(path), construct_method::transformation});
    long best = -1;
    std::vector<reversible_step> steps;
    size_t chosen = 0;
    for (candidate& c : candidates) {
        const long before = steps_cost(c.steps);
        std::vector<reversible_step> shorter = between_waypoints(*ball, c.steps, max_waypoint_rounds);
        const long cost = steps_cost(shorter);
        if (best >= 0 && cost >= best) continue;
        best = cost;
        steps.swap(shorter);
        chosen = c.base;
        out.method = c.method == construct_method::transformation && cost < before ? construct_method::waypoints : c.method;
    }
    out.computes = bases[chosen];
    out.inverse = chosen == 1;
    step_writer writer;
    for (const reversible_step& s : steps) writer.write(s, out.program);
    if (!rename_inputs(out.program, out.computes, out.locks))
        broken_invariant("the steps do not reach the S-box in any input order");
    out.unshrunk_length = static_cast<long>(out.program.size());
    shrink_options shrink;
    shrink.seconds = budget.shrink_seconds;
    shrink_program(out.program, out.locks, shrink);
    if (computed_sbox(out.program, out.locks) != out.computes)
        broken_invariant("the constructed program does not compute its S-box");
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return out;
}
