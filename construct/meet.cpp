// The bidirectional search: level by level in cost, from a start and from every target at
// once, over states up to register and input-bit order (class_key), until a level meets the
// other side or the budget is spent. The cheapest meeting of that level is taken; a cheaper
// one may need a few more levels, which the shrinker partly makes up for.
#include <chrono>
#include <vector>

#include "construct/reversible.h"

namespace {

// Costs of the states held stay below max_cost.
constexpr int max_cost = 64;

// The states one side has reached and the cheapest cost of each, in open addressing over
// keys (a key is never 0: the four words are distinct).
class cost_table {
public:
    cost_table() { resize(1 << 16); }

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

private:
    size_t slot(uint64_t key) const { return (key * 0x9e3779b97f4a7c15ull >> 20) & mask_; }
    void resize(size_t capacity) {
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

    std::vector<uint64_t> keys_;
    std::vector<uint8_t> costs_;
    size_t mask_ = 0;
    size_t size_ = 0;
};

// One side of the search: every state it has settled with its cost, and the states of each
// cost in turn (levels[c]).
struct side {
    cost_table table;
    std::vector<std::vector<uint64_t>> levels;

    void add(uint64_t key, int cost) {
        if (levels.size() <= size_t(cost)) levels.resize(cost + 1);
        if (table.lower(key, cost)) levels[cost].push_back(key);
    }
    int next() const { return static_cast<int>(levels.size()); }
};

// The steps that lead from key, at cost c on side s, back to the side's start (a state of
// cost 0), found by trying every step: some step reaches a state held at c minus its cost.
std::vector<reversible_step> path_to_start(const side& s, uint64_t key, word_state words) {
    std::vector<reversible_step> path;
    int cost = s.table.cost_of(key);
    while (cost > 0) {
        bool stepped = false;
        for (const reversible_step& step : all_steps()) {
            if (step.cost > cost) continue;
            word_state next = words;
            apply_step(step, next);
            if (s.table.cost_of(class_key(next)) != cost - step.cost) continue;
            path.push_back(step);
            words = next;
            cost -= step.cost;
            stepped = true;
            break;
        }
        if (!stepped) return {};  // cannot happen: every state was reached by some step
    }
    return path;
}

}  // namespace

meeting meet_in_the_middle(const word_state& start_words, const std::vector<word_state>& targets,
                           const construct_budget& budget) {
    const auto start = std::chrono::steady_clock::now();
    auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    // The steps of each cost: a new level c takes the states of level c - k through the steps
    // of cost k, so that no state is held before its cost is known.
    std::vector<std::vector<reversible_step>> steps_costing(8);
    for (const reversible_step& step : all_steps()) steps_costing.at(step.cost).push_back(step);
    const std::vector<reversible_step>& steps = all_steps();

    side forward, backward;
    forward.add(class_key(start_words), 0);
    for (const word_state& t : targets) backward.add(class_key(t), 0);
    int best = max_cost;
    uint64_t meet_key = 0;
    if (backward.table.cost_of(class_key(start_words)) == 0) {
        best = 0;
        meet_key = class_key(start_words);
    }
    size_t expanded = 0;
    bool out_of_budget = false;
    // Levels grow on the side whose last level is smaller, until some level meets the other
    // side: the cheapest meeting among them is taken.
    while (best == max_cost && !out_of_budget && forward.next() + backward.next() < max_cost) {
        const bool go_forward = forward.levels.back().size() <= backward.levels.back().size();
        side& here = go_forward ? forward : backward;
        const side& there = go_forward ? backward : forward;
        if (here.table.size() > budget.states_per_side) break;
        const int cost = here.next();
        here.levels.emplace_back();
        for (int k = 1; k <= cost && k < int(steps_costing.size()) && !out_of_budget; ++k) {
            if (steps_costing[k].empty()) continue;
            const std::vector<uint64_t>& from = here.levels[cost - k];
            for (size_t f = 0; f < from.size(); ++f) {
                const word_state words = words_of_key(from[f]);
                for (const reversible_step& step : steps_costing[k]) {
                    word_state next = words;
                    apply_step(step, next);
                    const uint64_t next_key = class_key(next);
                    if (!here.table.lower(next_key, cost)) continue;
                    here.levels[cost].push_back(next_key);
                    const int other = there.table.cost_of(next_key);
                    if (other >= 0 && cost + other < best) {
                        best = cost + other;
                        meet_key = next_key;
                    }
                }
                if ((++expanded & 255) == 0 && (seconds() > budget.seconds ||
                                                 here.table.size() > budget.states_per_side + budget.states_per_side / 4)) {
                    out_of_budget = true;
                    break;
                }
            }
        }
    }
    meeting m;
    m.states = forward.table.size() + backward.table.size();
    if (best == max_cost) return m;
    // The forward half is walked from the meeting back to the start and reversed; the
    // backward half leads from the meeting on to a target.
    const word_state meet_words = words_of_key(meet_key);
    std::vector<reversible_step> first = path_to_start(forward, meet_key, meet_words);
    // Steps are their own inverses but were found on the canonical order of each state, so
    // the forward half is replayed from the start to recover the positions it used.
    word_state words = start_words;
    std::vector<uint64_t> keys;
    {
        word_state w = meet_words;
        keys.push_back(class_key(w));
        for (const reversible_step& s : first) {
            apply_step(s, w);
            keys.push_back(class_key(w));
        }
    }
    // keys runs from the meeting to the start; walk it the other way with real words.
    for (size_t k = keys.size() - 1; k > 0; --k) {
        const int step_cost = forward.table.cost_of(keys[k - 1]) - forward.table.cost_of(keys[k]);
        bool stepped = false;
        for (const reversible_step& s : steps) {
            if (s.cost != step_cost) continue;
            word_state next = words;
            apply_step(s, next);
            if (class_key(next) != keys[k - 1]) continue;
            m.steps.push_back(s);
            words = next;
            stepped = true;
            break;
        }
        if (!stepped) return meeting{false, {}, 0, {}, m.states};
    }
    // From the meeting (now held in the real order of words) on to a target.
    for (const reversible_step& s : path_to_start(backward, meet_key, words)) {
        m.steps.push_back(s);
        apply_step(s, words);
    }
    for (size_t t = 0; t < targets.size(); ++t)
        if (class_key(targets[t]) == class_key(words)) {
            m.found = true;
            m.target = t;
            m.end = words;
            return m;
        }
    return meeting{false, {}, 0, {}, m.states};
}
