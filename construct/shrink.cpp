// The shrinker: a program of the register machine is a path through concrete machine states
// (five truth tables), so any stretch of it can be replaced by any shorter sequence that
// leaves the registers read afterwards with the same values; the search for one is exhaustive
// over the machine's instructions up to a few of them.
#include <algorithm>

#include "foundation/out_of_memory.h"
#include "include/sboxsearch.h"
#include <chrono>
#include <stdexcept>

#include "construct/construct.h"

namespace {

// The registers and which of them hold a value: the spare register holds none until a mov
// writes it, and no instruction may read it before.
struct machine_point {
    machine::registers reg;
    int defined;
};

machine_point start_point() {
    return {machine::start_registers(), 15};
}

int reads_of(const machine::instruction& x) {
    if (x.op == machine::opcode::mov_op) return 1 << x.s;
    if (x.op == machine::opcode::not_op) return 1 << x.d;
    return 1 << x.d | 1 << x.s;
}

// Executes x; false when it reads a register without a value.
bool step(machine_point& p, const machine::instruction& x) {
    if ((reads_of(x) & p.defined) != reads_of(x)) return false;
    uint16_t& d = p.reg[x.d];
    const uint16_t s = p.reg[x.s];
    d = machine::apply(x.op, d, s);
    p.defined |= 1 << x.d;
    return true;
}

// The points before each instruction and after the last; empty when an instruction reads a
// register without a value.
std::vector<machine_point> trace(const machine::program& program) {
    std::vector<machine_point> points{start_point()};
    for (const machine::instruction& x : program) {
        machine_point p = points.back();
        if (!step(p, x)) return {};
        points.push_back(p);
    }
    return points;
}

// Registers of the final point holding the goal words, in goal order, distinct; false when a
// goal word is in no register.
bool find_goal(const machine_point& p, const std::array<uint16_t, 4>& goal, std::array<int, 4>& locks) {
    for (int i = 0; i < 4; ++i) {
        locks[i] = -1;
        for (int r = 0; r < machine::register_count && locks[i] < 0; ++r)
            if ((p.defined >> r & 1) && p.reg[r] == goal[i]) locks[i] = r;
        if (locks[i] < 0) return false;
    }
    return true;
}

// Whether the program still leaves every goal word in a register; sets locks when it does.
bool keeps_goal(const machine::program& program, const std::array<uint16_t, 4>& goal, std::array<int, 4>& locks) {
    const std::vector<machine_point> points = trace(program);
    return !points.empty() && find_goal(points.back(), goal, locks);
}

// The registers read before being written from point j on (live[j]); the end reads none, as
// the goal words may sit in any register there.
std::vector<int> live_registers(const machine::program& program) {
    std::vector<int> live(program.size() + 1, 0);
    for (size_t k = program.size(); k-- > 0;) {
        const machine::instruction& x = program[k];
        int l = live[k + 1];
        if (x.op == machine::opcode::mov_op) l &= ~(1 << x.d);
        live[k] = l | reads_of(x);
    }
    return live;
}

// Every instruction of the machine, for the window search.
std::vector<machine::instruction> every_instruction() {
    std::vector<machine::instruction> all;
    for (int d = 0; d < machine::register_count; ++d) {
        const auto dst = static_cast<uint8_t>(d);
        all.push_back({machine::opcode::not_op, dst, dst});
        for (uint8_t s = 0; s < machine::register_count; ++s)
            if (s != d)
                for (machine::opcode op : {machine::opcode::xor_op, machine::opcode::and_op, machine::opcode::or_op,
                                           machine::opcode::mov_op})
                    all.push_back({op, dst, s});
    }
    return all;
}

// The search for the best replacement of a window starting at point `from`.
class window_search {
public:
    window_search(const std::vector<machine_point>& points, const std::vector<int>& live,
                  const std::array<uint16_t, 4>& goal, size_t from, const shrink_options& options)
        : points_(points), live_(live), goal_(goal), from_(from), options_(options), all_(every_instruction()) {
        last_ = std::min(points.size() - 1, from + size_t(options.max_window));
    }

    // Searches; true when some window [from, end) has a shorter replacement.
    bool run() {
        machine_point p = points_[from_];
        sequence_.clear();
        dfs(p);
        return best_saving_ > 0;
    }
    size_t end() const { return best_end_; }
    const machine::program& replacement() const { return best_; }

private:
    // Registers of p that differ from what window end j needs: live registers with other
    // values, or, at the program's end, goal words held nowhere.
    int mismatches(const machine_point& p, size_t j) const {
        if (j + 1 == points_.size()) {
            int missing = 0;
            for (uint16_t w : goal_) {
                bool held = false;
                for (int r = 0; r < machine::register_count; ++r) held |= (p.defined >> r & 1) && p.reg[r] == w;
                missing += !held;
            }
            return missing;
        }
        int count = 0;
        for (int r = 0; r < machine::register_count; ++r)
            if ((live_[j] >> r & 1) && (!(p.defined >> r & 1) || p.reg[r] != points_[j].reg[r])) ++count;
        return count;
    }

    void dfs(machine_point& p) {
        const int depth = static_cast<int>(sequence_.size());
        bool useful = false;
        for (size_t j = from_ + depth + 1; j <= last_; ++j) {
            const int window = static_cast<int>(j - from_);
            const int missing = mismatches(p, j);
            if (missing == 0 && window - depth > best_saving_) {
                best_saving_ = window - depth;
                best_end_ = j;
                best_ = sequence_;
            }
            // Each instruction fixes at most one register; a replacement must stay shorter
            // than its window and beat the best saving found.
            if (depth + missing <= options_.max_replacement && window - (depth + std::max(missing, 1)) > best_saving_)
                useful = true;
        }
        if (!useful || depth >= options_.max_replacement) return;
        for (const machine::instruction& x : all_) {
            machine_point next = p;
            if (!step(next, x) || (next.reg == p.reg && next.defined == p.defined)) continue;
            sequence_.push_back(x);
            dfs(next);
            sequence_.pop_back();
        }
    }

    const std::vector<machine_point>& points_;
    const std::vector<int>& live_;
    const std::array<uint16_t, 4>& goal_;
    size_t from_;
    size_t last_;
    const shrink_options& options_;
    const std::vector<machine::instruction> all_;
    machine::program sequence_;
    machine::program best_;
    size_t best_end_ = 0;
    int best_saving_ = 0;
};

// Drops one instruction, or one mov with the two registers' names swapped after it, where the
// goal stays; true when it did.
bool drop_one(machine::program& program, const std::array<uint16_t, 4>& goal, std::array<int, 4>& locks) {
    for (size_t k = program.size(); k-- > 0;) {
        machine::program shorter = program;
        shorter.erase(shorter.begin() + k);
        std::array<int, 4> moved{};
        if (keeps_goal(shorter, goal, moved)) {
            program.swap(shorter);
            locks = moved;
            return true;
        }
        if (program[k].op != machine::opcode::mov_op) continue;
        const int a = program[k].d, b = program[k].s;
        for (size_t m = k; m < shorter.size(); ++m)
            for (uint8_t* r : {&shorter[m].d, &shorter[m].s})
                *r = static_cast<uint8_t>(*r == a ? b : *r == b ? a : *r);
        if (keeps_goal(shorter, goal, moved)) {
            program.swap(shorter);
            locks = moved;
            return true;
        }
    }
    return false;
}

}  // namespace

void shrink_program(machine::program& program, std::array<int, 4>& locks, const shrink_options& options) {
    for (const machine::instruction& x : program)
        if (static_cast<int>(x.op) >= machine::opcode_count || x.d >= machine::register_count ||
            (x.op != machine::opcode::not_op && x.s >= machine::register_count))
            throw sboxsearch::error(1, "\"" + machine::text(x) + "\" is not an instruction of the five-register machine");
    int used = 0;
    for (int r : locks) {
        if (r < 0 || r >= machine::register_count || (used >> r & 1))
            throw sboxsearch::error(1, "the output registers are not four distinct registers 0..4");
        used |= 1 << r;
    }
    const std::vector<machine_point> original = trace(program);
    if (original.empty()) throw sboxsearch::error(1, "the program reads register 4 before writing it");
    std::array<uint16_t, 4> goal{};
    for (int i = 0; i < 4; ++i) goal[i] = original.back().reg[locks[i]];
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < i; ++k)
            if (goal[i] == goal[k]) throw sboxsearch::error(1, "two output registers hold the same word");

    const auto start = std::chrono::steady_clock::now();
    auto out_of_time = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > options.seconds;
    };
    for (bool changed = true; changed && !out_of_time();) {
        changed = drop_one(program, goal, locks);
        if (changed) continue;
        const std::vector<machine_point> points = trace(program);
        const std::vector<int> live = live_registers(program);
        for (size_t from = 0; from + 1 < points.size() && !changed && !out_of_time(); ++from) {
            window_search search(points, live, goal, from, options);
            if (!search.run()) continue;
            machine::program shorter(program.begin(), program.begin() + from);
            shorter.insert(shorter.end(), search.replacement().begin(), search.replacement().end());
            shorter.insert(shorter.end(), program.begin() + search.end(), program.end());
            std::array<int, 4> moved{};
            if (shorter.size() < program.size() && keeps_goal(shorter, goal, moved)) {
                program.swap(shorter);
                locks = moved;
                changed = true;
            }
        }
    }
    std::array<int, 4> final_locks{};
    if (!keeps_goal(program, goal, final_locks)) broken_invariant("the shrinker lost an output word");
    // Locks stay where they were when those registers still hold the goal words.
    bool same = true;
    for (int i = 0; i < 4; ++i) same &= machine::run(program).at(locks[i]) == goal[i];
    if (!same) locks = final_locks;
}
