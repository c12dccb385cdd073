#include "prove/prover.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <mutex>
#include <set>
#include <thread>

namespace prove {

namespace {

// The longest program a walk records.
constexpr int max_length = 64;
// States with fewer instructions left are not looked up in the table: on PRESENT's proofs up
// to 10 instructions no state with 2 or 3 left was ever found there twice, and keying costs.
constexpr int table_from = 3;
// Nodes between two looks at the clock and the other threads.
constexpr uint64_t poll_interval = 1024;

// Instructions as a set: bit op * 25 + d * 5 + s (not: s = 0).
struct instruction_set {
    uint64_t bits[2] = {0, 0};
    static int index(const instruction& x) { return static_cast<int>(x.op) * 25 + x.d * register_count + x.s; }
    void add(const instruction& x) { bits[index(x) >> 6] |= uint64_t{1} << (index(x) & 63); }
    bool has(const instruction& x) const { return bits[index(x) >> 6] >> (index(x) & 63) & 1; }
};

// Whether x and y give the same state in either order: neither writes what the other reads or
// writes.
bool independent(const instruction& x, const instruction& y) {
    const auto reads = [](const instruction& a, int r) {
        return (a.op != opcode::mov_op && a.d == r) || (a.op != opcode::not_op && a.s == r);
    };
    return x.d != y.d && !reads(y, x.d) && !reads(x, y.d);
}

// What the walk leaves out of a state's instructions beyond for_each_move's own rules.
struct move_filter {
    const target_bounds* bounds = nullptr;
    target_bounds::move_hint hint;         // see target_bounds::judge
    uint64_t one_step_without[register_count] = {};  // with hint.one_spare: see target_bounds
    const instruction* via = nullptr;      // the instruction that led here from the parent
    const instruction_set* failed = nullptr;  // the parent's instructions tried before `via`, all failed
};

// Calls f(instruction, child) for every instruction worth trying in s, until f returns true;
// returns whether it did. What is left out cannot begin the rest of a shortest program:
// - A register whose word a lower register also holds is neither written nor read (the lower
//   one gives the same multiset of words), except that xor of two equal words (which zeroes
//   one of them) is tried once.
// - An instruction that leaves its register's word unchanged leaves the state unchanged: a
//   program with it has a shorter one without it.
// - With injectivity: while register 4 is unused the four registers hold a bijection of the
//   inputs' bits, so and, or and mov into one of them merge two inputs; after any and, or or
//   mov the child is dropped when its registers no longer tell the inputs apart. Every later
//   word is a function of the registers' words, so no bijection (no target set: the
//   coordinates of a bijection tell the inputs apart) can be made from such a state.
// - With must_write (not 0), only instructions that write a missing word of one of those
//   targets (target_bounds::judge says why nothing else can begin a program).
// - With hint.one_spare (not 0), an instruction that writes none of those targets' missing
//   words leaves them with no instruction to spare; unless a missing word is then one
//   instruction away (from the registers it left alone, or with the word it wrote), the child
//   would be cut, and it is dropped before it is made.
// - An instruction y independent of `via` (the instruction from the parent P to s) that P
//   tried before `via`: s after y is P after y and then `via`, and P after y was walked with
//   one instruction more left and failed, so no program of the length goes on from there.
//   The same holds for a mov y into the register that `via` wrote: s after y is P after y.
template <typename F>
bool for_each_move(const machine_state& s, bool injectivity, const move_filter& filter, F&& f) {
    const uint64_t must_write = filter.hint.must_write, one_spare = filter.hint.one_spare;
    const auto useful_word = [&](uint16_t w, int d) {
        if (must_write != 0) return filter.bounds->writes_missing_word(s, w, must_write);
        if (one_spare == 0 || (filter.one_step_without[d] & one_spare) != 0) return true;
        return filter.bounds->writes_missing_word(s, w, one_spare) || filter.bounds->one_step_from(s, d, w, one_spare);
    };
    const auto known_to_fail = [&](const instruction& y) {
        if (filter.failed == nullptr || !filter.failed->has(y)) return false;
        return independent(*filter.via, y) || (y.op == opcode::mov_op && y.d == filter.via->d);
    };
    const int used = s.spare_in_use ? register_count : register_count - 1;
    int first[register_count];  // the lowest register holding the same word
    for (int r = 0; r < used; r++) {
        first[r] = r;
        for (int q = 0; q < r && first[r] == r; q++)
            if (s.words[q] == s.words[r]) first[r] = q;
    }
    const bool only_bijective = injectivity && !s.spare_in_use;
    for (int d = 0; d < used; d++) {
        if (first[d] != d) continue;
        machine_state child = s;
        child.words[d] = static_cast<uint16_t>(~s.words[d]);
        const instruction flip{opcode::not_op, static_cast<uint8_t>(d), 0};
        if (useful_word(child.words[d], d) && !known_to_fail(flip) && f(flip, child)) return true;
        bool zeroed = false;
        for (int src = 0; src < used; src++) {
            if (src == d) continue;
            const uint16_t a = s.words[d], b = s.words[src];
            if (a == b) {
                if (zeroed) continue;
                zeroed = true;
                const instruction zero{opcode::xor_op, static_cast<uint8_t>(d), static_cast<uint8_t>(src)};
                if (!useful_word(0, d) || known_to_fail(zero)) continue;
                child.words[d] = 0;
                if (f(zero, child)) return true;
                continue;
            }
            if (first[src] != src) continue;
            const uint16_t results[4] = {static_cast<uint16_t>(a | b), static_cast<uint16_t>(a & b),
                                         static_cast<uint16_t>(a ^ b), b};
            for (int op = 0; op < 4; op++) {
                const bool lossy = op != static_cast<int>(opcode::xor_op);
                if (results[op] == a || (lossy && only_bijective) || !useful_word(results[op], d)) continue;
                const instruction x{static_cast<opcode>(op), static_cast<uint8_t>(d), static_cast<uint8_t>(src)};
                if (known_to_fail(x)) continue;
                child.words[d] = results[op];
                if (lossy && injectivity && !separates_inputs(child)) continue;
                if (f(x, child)) return true;
            }
        }
    }
    if (!s.spare_in_use && must_write == 0)
        for (int src = 0; src < used; src++) {
            if (first[src] != src) continue;
            const instruction x{opcode::mov_op, spare_register, static_cast<uint8_t>(src)};
            if (!useful_word(s.words[src], spare_register) || known_to_fail(x)) continue;
            machine_state child = s;
            child.words[spare_register] = s.words[src];
            child.spare_in_use = true;
            if (f(x, child)) return true;
        }
    return false;
}

// One subtree to walk: the state after a prefix of instructions.
struct task {
    machine_state state;
    std::vector<instruction> prefix;
};

// What the threads of one length share.
struct shared_walk {
    std::chrono::steady_clock::time_point deadline;
    const std::atomic<bool>* stop;
    std::atomic<bool> timed_out{false};
    std::atomic<size_t> next_task{0};
    std::atomic<size_t> best_task{std::numeric_limits<size_t>::max()};  // lowest task with a program
    std::mutex found_lock;
    std::vector<instruction> program;
};

}  // namespace

// A depth-first walk of one thread. The table only ever records states from which the whole
// subtree was walked without finding a program, so a walk that is stopped records nothing for
// the states it leaves.
class walker {
public:
    enum class result { fail, found, stopped };

    walker(prover& p, shared_walk& shared, size_t task) : p_(p), shared_(shared), task_(task) {}

    // via and failed: see move_filter (null at a task's root).
    result walk(const machine_state& s, int left, int depth, const instruction* via = nullptr,
                const instruction_set* failed = nullptr) {
        if (++nodes_ % poll_interval == 0 && must_stop()) return result::stopped;
        move_filter filter;
        filter.bounds = &p_.bounds_;
        const verdict v = p_.bounds_.judge(s, left, filter.hint);
        const uint64_t must_write = filter.hint.must_write;
        if (v == verdict::reached) {
            found_length_ = depth;
            return result::found;
        }
        if (v == verdict::cut) return result::fail;
        const bool tabled = p_.settings_.cuts.table && left >= table_from && must_write == 0;
        state_key key{};
        if (tabled) {
            key = p_.symmetries_.canonical_key(s);
            if (p_.table_.fails_within(key, left)) return result::fail;
        }
        if (filter.hint.one_spare != 0) p_.bounds_.one_step_without(s, filter.hint.one_spare, filter.one_step_without);
        if (p_.settings_.cuts.commuting && via != nullptr) {
            filter.via = via;
            filter.failed = failed;
        }
        result r = result::fail;
        instruction_set tried;
        for_each_move(s, p_.settings_.cuts.injectivity, filter, [&](const instruction& x, const machine_state& child) {
            path_[depth] = x;
            r = walk(child, left - 1, depth + 1, &x, &tried);
            if (r == result::fail) tried.add(x);
            return r != result::fail;
        });
        if (r == result::fail && tabled) p_.table_.store_failure(key, left);
        return r;
    }

    std::vector<instruction> path() const { return std::vector<instruction>(path_, path_ + found_length_); }
    uint64_t nodes() const { return nodes_; }

private:
    bool must_stop() {
        if (task_ > shared_.best_task.load(std::memory_order_relaxed)) return true;
        if ((shared_.stop && shared_.stop->load(std::memory_order_relaxed)) ||
            std::chrono::steady_clock::now() >= shared_.deadline) {
            shared_.timed_out.store(true);
            return true;
        }
        return false;
    }

    prover& p_;
    shared_walk& shared_;
    size_t task_;
    uint64_t nodes_ = 0;
    int found_length_ = 0;
    instruction path_[max_length] = {};
};

prover::prover(const std::vector<coordinate_set>& targets, const prove_settings& settings, transposition_table& table)
    : bounds_(targets, settings.cuts), symmetries_(targets, settings.cuts.symmetry), table_(table), settings_(settings) {
    table_.clear();
}

namespace {

// The tasks of a length: the states split_depth instructions deep that the bounds leave
// open, in the walk's order, each state once (a later state with the same canonical key has
// the same programs as the first). A state that reaches a target earlier is a task too.
void collect_tasks(const target_bounds& bounds, const word_symmetries& symmetries, bool injectivity, int split_depth, int length,
                   const task& at, std::vector<task>& tasks, std::set<state_key>& seen, uint64_t& nodes) {
    nodes++;
    const int depth = static_cast<int>(at.prefix.size());
    const verdict v = bounds.judge(at.state, length - depth);
    if (v == verdict::cut) return;
    if (v == verdict::reached || depth == split_depth) {
        if (seen.insert(symmetries.canonical_key(at.state)).second) tasks.push_back(at);
        return;
    }
    for_each_move(at.state, injectivity, move_filter{}, [&](const instruction& x, const machine_state& child) {
        task next{child, at.prefix};
        next.prefix.push_back(x);
        collect_tasks(bounds, symmetries, injectivity, split_depth, length, next, tasks, seen, nodes);
        return false;
    });
}

}  // namespace

length_outcome prover::decide(int length, std::chrono::steady_clock::time_point deadline,
                              const std::atomic<bool>* stop) {
    assert(length >= 0 && length <= max_length);
    length_outcome outcome;
    std::vector<task> tasks;
    if (length <= settings_.split_depth + 1) {
        tasks.push_back({start_state(), {}});
    } else {
        std::set<state_key> seen;
        collect_tasks(bounds_, symmetries_, settings_.cuts.injectivity, settings_.split_depth, length, {start_state(), {}}, tasks, seen,
                      outcome.nodes);
    }
    shared_walk shared;
    shared.deadline = deadline;
    shared.stop = stop;
    std::atomic<uint64_t> nodes{0};
    const auto work = [&]() {
        for (;;) {
            const size_t i = shared.next_task.fetch_add(1);
            if (i >= tasks.size() || i > shared.best_task.load() || shared.timed_out.load()) break;
            if (static_cast<int>(i % static_cast<size_t>(settings_.share_count)) != settings_.share_index) continue;
            const task& t = tasks[i];
            walker w(*this, shared, i);
            const int depth = static_cast<int>(t.prefix.size());
            const walker::result r = w.walk(t.state, length - depth, depth);
            nodes += w.nodes();
            if (r != walker::result::found) continue;
            std::lock_guard<std::mutex> hold(shared.found_lock);
            if (i < shared.best_task.load()) {
                shared.best_task.store(i);
                shared.program = t.prefix;
                const std::vector<instruction> rest = w.path();
                shared.program.insert(shared.program.end(), rest.begin() + depth, rest.end());
            }
        }
    };
    const int threads = std::max(1, std::min<int>(settings_.threads, static_cast<int>(tasks.size())));
    std::vector<std::thread> pool;
    for (int k = 1; k < threads; k++) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    outcome.nodes += nodes.load();
    outcome.found = shared.best_task.load() != std::numeric_limits<size_t>::max();
    outcome.complete = outcome.found || !shared.timed_out.load();
    if (outcome.found) {
        outcome.program = shared.program;
        outcome.found_task = shared.best_task.load();
    }
    return outcome;
}

}  // namespace prove
