// The construction: the S-box (and its inverse, where allowed) become the targets of one
// bidirectional search; when it does not meet within its budget, the transformation-based
// synthesis stands in, its path shortened between waypoints; the shrinker shortens whichever
// program came out.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>

#include "construct/construct.h"
#include "construct/reversible.h"
#include "sbox/permute.h"

namespace {

constexpr uint16_t start_words[4] = {0xaaaa, 0xcccc, 0xf0f0, 0xff00};

// Rounds of shortening between waypoints; a third gains little.
constexpr int waypoint_rounds = 2;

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
bool locks_for(const machine_program& program, const sbox_table& s, std::array<int, 4>& locks) {
    const std::array<uint16_t, machine_registers> reg = run_machine(program);
    const word_state wanted = words_of(s);
    for (int i = 0; i < 4; ++i) {
        locks[i] = -1;
        for (int r = 0; r < machine_registers && locks[i] < 0; ++r)
            if (reg[r] == wanted[i]) locks[i] = r;
        if (locks[i] < 0) return false;
    }
    return true;
}

// Renames the input registers of a program that computes s with its input bits permuted so
// that it computes s itself: register r of the program starts with input bit r, so reading
// the inputs in another order is a renaming of registers 0..3.
bool rename_inputs(machine_program& program, const sbox_table& s, std::array<int, 4>& locks) {
    int order[5] = {0, 1, 2, 3, 4};
    do {
        machine_program renamed = program;
        for (machine_instruction& x : renamed) {
            x.dst = order[x.dst];
            if (x.op != machine_not) x.src = order[x.src];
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

// A path of steps made shorter: from the state reached so far, the bidirectional search goes
// to the farthest state of the path it meets within a small budget, and on from there. The next
// state of the path is always met (one step away), so this ends with a path to the same end,
// up to input-bit order.
std::vector<reversible_step> between_waypoints(const std::vector<reversible_step>& path, size_t states, double seconds) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<word_state> waypoints;
    word_state w = identity_words;
    for (const reversible_step& s : path) {
        apply_step(s, w);
        waypoints.push_back(w);
    }
    std::vector<reversible_step> shorter;
    word_state current = identity_words;
    for (size_t next = 0; next < waypoints.size();) {
        meeting reached;
        size_t reached_index = next;
        for (size_t j = next; j < waypoints.size(); ++j) {
            construct_budget small;
            small.states_per_side = states;
            const double left = seconds - std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            small.seconds = std::isinf(seconds) ? seconds : j == next ? 60 : std::min(6.0, left);
            if (j > next && left <= 0) break;
            meeting m = meet_in_the_middle(current, {waypoints[j]}, small);
            if (!m.found) break;
            reached = m;
            reached_index = j;
        }
        if (!reached.found) return path;  // cannot happen: the next state is one step away
        shorter.insert(shorter.end(), reached.steps.begin(), reached.steps.end());
        current = reached.end;
        next = reached_index + 1;
    }
    return shorter;
}

}  // namespace

std::array<uint16_t, machine_registers> run_machine(const machine_program& program) {
    std::array<uint16_t, machine_registers> reg = {start_words[0], start_words[1], start_words[2], start_words[3], 0};
    for (const machine_instruction& x : program) {
        uint16_t& d = reg.at(x.dst);
        const uint16_t s = x.op == machine_not ? 0 : reg.at(x.src);
        switch (x.op) {
        case machine_or: d |= s; break;
        case machine_and: d &= s; break;
        case machine_xor: d ^= s; break;
        case machine_mov: d = s; break;
        case machine_not: d = uint16_t(~d); break;
        default: throw std::invalid_argument("unknown opcode " + std::to_string(x.op));
        }
    }
    return reg;
}

sbox_table computed_sbox(const machine_program& program, const std::array<int, 4>& locks) {
    const std::array<uint16_t, machine_registers> reg = run_machine(program);
    sbox_table s{};
    for (int x = 0; x < 16; ++x)
        for (int i = 0; i < 4; ++i) s[x] |= (reg.at(locks[i]) >> x & 1) << i;
    return s;
}

std::string machine_instruction_text(const machine_instruction& x) {
    static const char* const names[] = {"nop", "or", "and", "xor", "mov", "not"};
    const std::string name = x.op >= 0 && x.op <= machine_not ? names[x.op] : "?";
    if (x.op == machine_not) return name + " " + std::to_string(x.dst);
    return name + " " + std::to_string(x.dst) + "," + std::to_string(x.src);
}

constructed_program constructive_program(const sbox_table& sbox, const construct_variants& allowed,
                                         const construct_budget& budget) {
    const auto start = std::chrono::steady_clock::now();
    int seen = 0;
    for (int v : sbox) {
        if (v < 0 || v > 15 || (seen >> v & 1)) throw std::invalid_argument("the S-box is not a bijection of 0..15");
        seen |= 1 << v;
    }
    const std::vector<sbox_table> bases = bases_of(sbox, allowed);
    std::vector<word_state> targets;
    for (const sbox_table& b : bases) targets.push_back(words_of(b));
    // The search from the identity gets most of the time; what is left goes to the waypoints.
    construct_budget whole = budget;
    whole.seconds = budget.seconds * 2 / 3;
    const meeting met = meet_in_the_middle(identity_words, targets, whole);

    constructed_program out;
    out.states = met.states;
    std::vector<reversible_step> steps;
    size_t chosen = 0;
    if (met.found) {
        out.method = construct_method::meet_in_the_middle;
        steps = met.steps;
        chosen = met.target;
    } else {
        // The cheapest synthesis over the bases and their input-bit orders.
        long best = -1;
        for (size_t k = 0; k < bases.size(); ++k)
            for (int p = 0; p < 24; ++p) {
                std::vector<reversible_step> candidate = transformation_steps(words_of(permuted_inputs(bases[k], p)));
                const long cost = steps_cost(candidate);
                if (best >= 0 && cost >= best) continue;
                best = cost;
                steps.swap(candidate);
                chosen = k;
            }
        // Its path shortened between waypoints, then once more on the shortened path, whose
        // waypoints differ, while time is left.
        for (int round = 0, shortened = 1; shortened && round < waypoint_rounds; ++round) {
            const double left = budget.seconds - std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (left <= 0) break;
            std::vector<reversible_step> shorter = between_waypoints(steps, budget.states_per_side / 4, left);
            shortened = steps_cost(shorter) < steps_cost(steps);
            if (shortened) {
                steps.swap(shorter);
                out.method = construct_method::waypoints;
            }
        }
    }
    out.computes = bases[chosen];
    out.inverse = chosen == 1;
    step_writer writer;
    for (const reversible_step& s : steps) writer.write(s, out.program);
    if (!rename_inputs(out.program, out.computes, out.locks))
        throw std::logic_error("the steps do not reach the S-box in any input order");
    out.unshrunk_length = static_cast<long>(out.program.size());
    shrink_options shrink;
    shrink.seconds = budget.shrink_seconds;
    shrink_program(out.program, out.locks, shrink);
    if (computed_sbox(out.program, out.locks) != out.computes)
        throw std::logic_error("the constructed program does not compute its S-box");
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return out;
}
