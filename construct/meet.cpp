// The bidirectional search. The side from the identity does not depend on the S-box: it is
// grown once per state limit, level by level in cost over states up to register and input-bit
// order (class_key), and shared by every construction in the process. Each construction grows
// only its own side, from the S-box, against it. The same ball answers, by one lookup, how
// far any bijection is from the identity, which the waypoint shortening relies on.
#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "construct/reversible.h"

namespace {

// Costs of the states held stay below max_cost.
constexpr int max_cost = 64;

// The steps of each cost: level c is made from the states of level c - k through the steps of
// cost k, so that no state is held before its cost is known.
const std::vector<std::vector<reversible_step>>& steps_by_cost() {
    static const std::vector<std::vector<reversible_step>> by_cost = [] {
        std::vector<std::vector<reversible_step>> out(8);
        for (const reversible_step& step : all_steps()) out.at(step.cost).push_back(step);
        return out;
    }();
    return by_cost;
}

// One side of the search: its table, the states of each cost in turn (levels[c]), and the last
// level it holds completely.
struct side {
    class_cost_table table;
    std::vector<std::vector<uint64_t>> levels;
    int complete = -1;
};

// When a search must stop whatever its state limit says: a guard that a run within its state
// limits does not reach on any usual machine, so that results do not depend on time.
struct deadline {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    double seconds = 0;  // 0: none
    bool passed() const {
        return seconds > 0 && std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > seconds;
    }
};

// Grows level `cost` of s until the table holds `cap` states or the deadline passes; every state
// added is also looked up in `other` (when given) and the cheapest meeting kept. True when the
// level is complete.
bool grow_level(side& s, int cost, size_t cap, const class_cost_table* other, int& best, uint64_t& meet_key,
                const deadline& guard) {
    s.levels.resize(cost + 1);
    const std::vector<std::vector<reversible_step>>& by_cost = steps_by_cost();
    for (int k = 1; k <= cost && k < int(by_cost.size()); ++k) {
        if (by_cost[k].empty()) continue;
        const std::vector<uint64_t>& from = s.levels[cost - k];
        for (size_t f = 0; f < from.size(); ++f) {
            if (s.table.size() >= cap || ((f & 4095) == 4095 && guard.passed())) return false;
            const word_state words = words_of_key(from[f]);
            for (const reversible_step& step : by_cost[k]) {
                word_state next = words;
                apply_step(step, next);
                const uint64_t next_key = class_key(next);
                if (!s.table.lower(next_key, cost)) continue;
                s.levels[cost].push_back(next_key);
                if (!other) continue;
                const int there = other->cost_of(next_key);
                if (there >= 0 && cost + there < best) {
                    best = cost + there;
                    meet_key = next_key;
                }
            }
        }
    }
    return true;
}

// The steps that lead from words, in a class of cost c in table, to a state of cost 0, found by
// trying every step: some step reaches a class held at c minus its cost. Leaves words at the
// state reached.
std::vector<reversible_step> descend(const class_cost_table& table, word_state& words) {
    std::vector<reversible_step> path;
    int cost = table.cost_of(class_key(words));
    while (cost > 0) {
        bool stepped = false;
        for (const reversible_step& step : all_steps()) {
            if (step.cost > cost) continue;
            word_state next = words;
            apply_step(step, next);
            if (table.cost_of(class_key(next)) != cost - step.cost) continue;
            path.push_back(step);
            words = next;
            cost -= step.cost;
            stepped = true;
            break;
        }
        if (!stepped) return {};  // cannot happen: every state held was reached by some step
    }
    return path;
}

// The step with its word positions renamed: position i becomes to[i].
reversible_step renamed(reversible_step s, const std::array<int, 4>& to) {
    uint8_t targets = 0;
    for (int i = 0; i < 4; ++i)
        if (s.targets >> i & 1) targets = uint8_t(targets | 1 << to[i]);
    s.targets = targets;
    const int sources = s.kind == reversible_step::chain ? s.links + 1 : s.kind == reversible_step::add ? 1 : 0;
    for (int k = 0; k < sources; ++k) s.sources[k] = uint8_t(to[s.sources[k]]);
    return s;
}

}  // namespace

identity_ball::identity_ball(size_t states) {
    side s;
    s.table.lower(class_key(identity_words), 0);
    s.levels.push_back({class_key(identity_words)});
    s.complete = 0;
    int unused_best = max_cost;
    uint64_t unused_key = 0;
    for (int cost = 1; cost < max_cost && s.table.size() < states; ++cost) {
        if (!grow_level(s, cost, states, nullptr, unused_best, unused_key, deadline{})) break;
        s.complete = cost;
    }
    table.swap(s.table);
    complete = s.complete;
}

std::shared_ptr<const identity_ball> shared_identity_ball(size_t states) {
    // The last ball built, kept for the next construction; the mutex makes concurrent
    // constructions wait for one build instead of building twice.
    static std::mutex guard;
    static std::shared_ptr<const identity_ball> kept;
    static size_t kept_states = 0;
    std::lock_guard<std::mutex> lock(guard);
    if (!kept || kept_states != states) {
        kept.reset();
        kept = std::make_shared<const identity_ball>(states);
        kept_states = states;
    }
    return kept;
}

std::vector<reversible_step> steps_from_identity(const identity_ball& ball, const word_state& target, word_state& reached) {
    // Descending from the target ends at the identity with its words in some order; the same
    // steps with their positions renamed into the identity's order lead back, reversed.
    word_state words = target;
    if (ball.table.cost_of(class_key(words)) < 0) return {};
    std::vector<reversible_step> down = descend(ball.table, words);
    std::array<int, 4> to{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (words[i] == identity_words[j]) to[i] = j;
    std::vector<reversible_step> up;
    reached = identity_words;
    for (size_t k = down.size(); k-- > 0;) {
        up.push_back(renamed(down[k], to));
        apply_step(up.back(), reached);
    }
    return up;
}

meeting meet_in_the_middle(const identity_ball& ball, const std::vector<word_state>& targets, size_t states,
                           double seconds) {
    deadline guard;
    guard.seconds = seconds;
    side back;
    int best = max_cost;
    uint64_t meet_key = 0;
    std::vector<uint64_t> starts;
    for (const word_state& t : targets) {
        const uint64_t key = class_key(t);
        if (back.table.lower(key, 0)) starts.push_back(key);
        const int there = ball.table.cost_of(key);
        if (there >= 0 && there < best) {
            best = there;
            meet_key = key;
        }
    }
    back.levels.push_back(starts);
    back.complete = 0;
    // Levels grow until the best meeting is the cheapest there is: a path of cost c that was
    // not met has a state within `complete` of the targets and more than ball.complete from the
    // identity, so c > complete + ball.complete - max step cost + 1.
    int longest_step = 0;
    for (const reversible_step& s : all_steps()) longest_step = std::max(longest_step, int(s.cost));
    for (int cost = 1; cost < max_cost; ++cost) {
        if (best < max_cost && best <= back.complete + ball.complete - longest_step + 1) break;
        if (back.table.size() >= states) break;
        if (!grow_level(back, cost, states, &ball.table, best, meet_key, guard)) break;
        back.complete = cost;
    }
    meeting m;
    m.states = back.table.size();
    if (best == max_cost) return m;
    word_state words{};
    std::vector<reversible_step> first = steps_from_identity(ball, words_of_key(meet_key), words);
    if (first.empty() && ball.table.cost_of(meet_key) != 0) return m;
    m.steps = first;
    const std::vector<reversible_step> second = descend(back.table, words);
    m.steps.insert(m.steps.end(), second.begin(), second.end());
    for (size_t t = 0; t < targets.size(); ++t)
        if (class_key(targets[t]) == class_key(words)) {
            m.found = true;
            m.target = t;
            m.end = words;
            return m;
        }
    return meeting{false, {}, 0, {}, m.states};
}
