#include "find/find_helpers.h"

#include <chrono>
#include <limits>
#include <stdexcept>

#include "construct/construct.h"
#include "construct/improve.h"
#include "foundation/out_of_memory.h"
#include "formats/program_record.h"
#include "formats/tool.h"

namespace {

// States per side of the constructive search, as sbtool construct has them: the side from the
// identity is built once per process (about 11 s of one core) and shared by every S-box, whose
// own side then takes a second or two.
constexpr size_t construct_states = construct_budget{}.states_per_side;

constexpr double unbounded = std::numeric_limits<double>::infinity();

std::string constructive_record(const helper_task& task) {
    construct_budget budget;
    budget.seconds = unbounded;
    budget.shrink_seconds = unbounded;
    budget.states_per_side = construct_states;
    const constructed_program c = constructive_program(task.sbox, {false}, budget);
    if (computed_sbox(c.program, c.locks) != task.sbox)
        broken_invariant("the constructive program does not compute " + hex_text(task.sbox));
    return program_record(task.number, 0, search_program(c.program), c.locks, "", "");
}

// States the beam keeps per length: a narrow beam (about a second of one core) for every S-box,
// a wide one (about 15 s and 180 MB for PRINCE) where the constructive program is long, which
// is where the search's members reach nothing.
constexpr size_t narrow_beam = 5000;
constexpr size_t wide_beam = 50000;
constexpr int wide_beam_from_length = 19;  // constructive programs of this length and longer

std::string beam_record(const helper_task& task, const std::atomic<bool>* stop) {
    beam_options o;
    o.width = task.max_length + 1 >= wide_beam_from_length ? wide_beam : narrow_beam;
    o.max_length = task.max_length;
    o.stop = stop;
    machine::program program;
    std::array<int, 4> locks{};
    if (!beam_program(task.sbox, o, program, locks)) return "";
    shrink_options shrink;
    shrink.seconds = unbounded;
    shrink_program(program, locks, shrink);
    if (computed_sbox(program, locks) != task.sbox)
        broken_invariant("the beam's program does not compute " + hex_text(task.sbox));
    return program_record(task.number, 0, search_program(program), locks, "", "");
}

std::string shrunk_record(const helper_task& task) {
    const record& r = task.program;
    machine::program program;
    try {
        program = five_register_program(r.program, "record " + std::to_string(r.number));
    } catch (const tool_error&) {
        return "";  // a program of more registers or constants: not the shrinker's to shorten
    }
    const machine::program before = program;
    std::array<int, 4> locks = r.locks;
    shrink_options o;
    o.seconds = unbounded;
    shrink_program(program, locks, o);
    if (program.size() >= before.size()) return "";
    if (computed_sbox(program, locks) != computed_sbox(before, r.locks))
        broken_invariant("the shrunk program of record " + std::to_string(r.number) +
                               " computes another S-box");
    std::string inverse_line, perm_line;
    for (const inverse_entry& e : r.inverses) inverse_line += " in " + std::to_string(e.row);
    for (int p : r.perms) perm_line += " p " + std::to_string(p);
    return program_record(r.number, r.row, search_program(program), locks, inverse_line, perm_line);
}

}  // namespace

std::string perform_task(const helper_task& task, const std::atomic<bool>* stop) {
    if (task.beam) return beam_record(task, stop);
    return task.shrink ? shrunk_record(task) : constructive_record(task);
}

find_helpers::find_helpers(portfolio& findings, int threads) : findings_(findings) {
    for (int t = 0; t < threads; t++) threads_.emplace_back([this] { work(); });
}

find_helpers::~find_helpers() {
    ending_ = true;
    for (std::thread& t : threads_) t.join();
}

void find_helpers::work() {
    while (!ending_) {
        helper_task task;
        if (holding_ || !findings_.take_task(task)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        try {
            findings_.task_done(task, perform_task(task, &holding_));
        } catch (const std::exception& e) {
            broken_invariant(std::string("a helper task failed: ") + e.what());
        }
    }
}
