#include "find/prove_members.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <sstream>

#include "find/find_plan.h"
#include "find/member_runs.h"
#include "formats/input_file.h"
#include "formats/program_record.h"
#include "formats/tool.h"
#include "prove/bounds.h"
#include "prove/prover.h"
#include "prove/table.h"
#include "search/interrupt.h"
#include "run/search_setup.h"

namespace {

const char* const outcome_name = "proof.txt";

// The estimated work of deciding a length, in the units of the search members' work (probe
// nodes of the search, of which a member's pass does 6 to 10 million a second on one core): the
// prover decides length 10 of a cipher S-box with its input-bit permutations in about half a
// second (Piccolo: 0.96 million nodes, 0.5 s), and each instruction more costs about ten times
// as much (10.1 and 90.4 million nodes at 11 and 12).
constexpr uint64_t work_at_ten = 5000000;
constexpr uint64_t growth_per_instruction = 10;
// Lengths beyond any S-box's shortest program: a target is never planned past it.
constexpr int longest_decided = 30;

uint64_t work_of_length(int length) {
    uint64_t work = work_at_ten;
    for (int l = 10; l < length; l++) work *= growth_per_instruction;
    for (int l = length; l < 10 && work > 1; l++) work /= growth_per_instruction;
    return std::max<uint64_t>(1, work);
}

// The coordinate sets of the S-box with its input bits in every order.
std::vector<prove::coordinate_set> coordinate_sets(const sbox_values& values) {
    sourced_sbox s;
    s.values = values;
    variant_options perms;
    perms.perms = true;
    std::vector<prove::coordinate_set> sets;
    for (const Sbox& t : target_variants({s}, perms)) {
        prove::coordinate_set words = coordinate_words(t);
        std::sort(words.begin(), words.end());
        if (std::find(sets.begin(), sets.end(), words) == sets.end()) sets.push_back(words);
    }
    return sets;
}

// The table of one prove member when `slots` may run at once: a gigabyte, or less so that
// all of them together take at most a quarter of the machine's memory (its pages are touched
// only as it fills); at least 16M.
size_t table_bytes(int slots) {
    const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGESIZE);
    const size_t share = pages > 0 && page > 0 ? static_cast<size_t>(pages) / 4 / static_cast<size_t>(std::max(1, slots)) *
                                                     static_cast<size_t>(page)
                                               : 0;
    return std::max<size_t>(size_t{16} << 20, std::min<size_t>(share, size_t{1} << 30));
}

std::string outcome_text(const prove_plan& p, const prove_outcome& o) {
    std::string text = "length " + std::to_string(p.length) + " target " + std::to_string(p.target) + " " +
                       (o.skipped ? "skipped" : o.found ? "found" : "none") + " " + std::to_string(o.nodes) + " nodes\n";
    for (const std::string& x : o.program) text += "  " + x + "\n";
    return text;
}

// The child of a prove member: decides its length and keeps the outcome. A stop of the find
// (SIGTERM) ends it at once; nothing is kept then.
[[noreturn]] void run_prove_member(const prove_plan& p, const prove_target& t, const std::string& dir, pid_t parent,
                                   size_t table_size) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);
    if (close_range(3, ~0u, 0) != 0)
        for (int fd = 3; fd < 1024; fd++) close(fd);
    set_stop_note("");
    install_clean_stop();
    end_record_write();  // the find holds its stops while it runs; the member must not
    try {
        // A smaller table where the machine cannot give this one now: it only costs time.
        std::unique_ptr<prove::transposition_table> made;
        for (size_t bytes = table_size; !made; bytes /= 2) {
            try {
                made = std::make_unique<prove::transposition_table>(bytes);
            } catch (const std::bad_alloc&) {
                if (bytes <= (size_t{16} << 20)) throw;
            }
        }
        prove::transposition_table& table = *made;
        prove::prove_settings settings;
        prove::prover solver(coordinate_sets(t.values), settings, table);
        const prove::length_outcome decided = solver.decide(p.length, std::chrono::steady_clock::time_point::max());
        if (!decided.complete) _exit(1);
        prove_outcome o;
        o.complete = true;
        o.found = decided.found;
        o.nodes = decided.nodes;
        for (const prove::instruction& x : decided.program) o.program.push_back(prove::instruction_text(x));
        write_whole_file(dir + "/" + outcome_name, outcome_text(p, o));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sbtool find: prove member %ld: %s\n", p.number, e.what());
        _exit(1);
    }
    _exit(0);
}

}  // namespace

std::vector<prove_target> prove_targets(const std::vector<sourced_sbox>& named) {
    std::vector<prove_target> targets;
    for (size_t i = 0; i < named.size(); i++)
        for (const bool inverse : {false, true}) {
            prove_target t;
            t.sbox = static_cast<int>(i);
            t.inverse = inverse;
            t.values = inverse ? inverse_of(named[i].values) : named[i].values;
            // One target per S-box: an involution, or an S-box named with its inverse, shares.
            if (std::any_of(targets.begin(), targets.end(), [&](const prove_target& o) { return o.values == t.values; }))
                continue;
            t.start_bound = prove::target_bounds(coordinate_sets(t.values), prove::prove_cuts{}).start_bound();
            targets.push_back(t);
        }
    return targets;
}

std::string proved_record(const prove_plan& p, const prove_outcome& o, const prove_target& t) {
    prove::machine_state m = prove::start_state();
    machine::program program;
    for (const std::string& text : o.program) {
        prove::instruction x{};
        if (!prove::parse_instruction(text, x) || !prove::is_valid(x, m))
            data_error("prove member " + std::to_string(p.number) + " kept \"" + printable(text) +
                       "\", which is no instruction of its machine; remove its folder and resume");
        prove::execute(x, m);
        program.push_back(x);
    }
    // Its outputs: the registers that hold the coordinate words of the target with its input
    // bits in some order; the findings match it to the named S-box as any record.
    std::array<int, 4> locks{};
    bool computes = false;
    sourced_sbox s;
    s.values = t.values;
    variant_options perms;
    perms.perms = true;
    for (const Sbox& v : target_variants({s}, perms)) {
        bool all = true;
        for (int i = 0; i < 4 && all; i++) {
            uint16_t w = 0;
            for (int x = 0; x < 16; x++) w = static_cast<uint16_t>(w | (v.n[x] >> i & 1) << x);
            locks[i] = -1;
            for (int r = 0; r < prove::register_count; r++)
                if ((r != prove::spare_register || m.spare_in_use) && m.words[r] == w && locks[i] < 0) locks[i] = r;
            all = locks[i] >= 0;
        }
        if (all) {
            computes = true;
            break;
        }
    }
    if (!computes || program.empty() || static_cast<int>(program.size()) > p.length)
        data_error("prove member " + std::to_string(p.number) + " kept a program that does not compute " +
                   hex_text(t.values) + " in " + std::to_string(p.length) +
                   " instructions; remove its folder and resume");
    return program_record(p.number, 0, search_program(program), locks, "", "");
}

prove_schedule::prove_schedule(std::vector<prove_target> targets)
    : targets_(std::move(targets)), work_(targets_.size(), 0), next_(targets_.size(), 0) {
    for (size_t t = 0; t < targets_.size(); t++) next_[t] = targets_[t].start_bound;
}

prove_plan prove_schedule::plan_of(long number) const {
    std::lock_guard<std::mutex> hold(lock_);
    while (static_cast<long>(planned_.size()) <= number && !targets_.empty()) {
        // The target whose work would end soonest with its next member, the lower on a tie.
        size_t pick = targets_.size();
        uint64_t pick_end = 0;
        for (size_t t = 0; t < targets_.size(); t++) {
            if (next_[t] > longest_decided) continue;
            const uint64_t end = work_[t] + work_of_length(next_[t]);
            if (pick == targets_.size() || end < pick_end) {
                pick = t;
                pick_end = end;
            }
        }
        if (pick == targets_.size()) break;
        prove_plan p;
        p.number = static_cast<long>(planned_.size());
        p.target = static_cast<int>(pick);
        p.length = next_[pick]++;
        p.work = work_of_length(p.length);
        work_[pick] = pick_end;
        planned_.push_back(p);
    }
    if (number >= static_cast<long>(planned_.size())) {
        prove_plan none;
        none.number = number;
        none.target = -1;
        return none;
    }
    return planned_[static_cast<size_t>(number)];
}

std::string prove_member_dir(const std::string& base, long number) {
    return base + "/p" + std::to_string(number);
}

prove_outcome inspect_prove_member(const std::string& dir, const prove_plan& p) {
    bool exists = false;
    const std::string text = read_if_present(dir + "/" + outcome_name, &exists);
    prove_outcome o;
    if (!exists) return o;
    std::istringstream lines(text);
    std::string line, word, outcome, nodes_word;
    int length = -1, target = -1;
    std::getline(lines, line);
    std::istringstream head(line);
    std::string target_word;
    if (!(head >> word >> length >> target_word >> target >> outcome >> o.nodes >> nodes_word) || word != "length" ||
        target_word != "target" || nodes_word != "nodes" || (outcome != "found" && outcome != "none" && outcome != "skipped"))
        data_error("cannot resume: " + printable(dir + "/" + outcome_name) + " is not the outcome of a prove member");
    if (length != p.length || target != p.target)
        data_error("cannot resume: " + printable(dir) + " holds a run that is not prove member " +
                   std::to_string(p.number) + " of this find (another length or target)");
    while (std::getline(lines, line))
        if (line.size() > 2 && line.compare(0, 2, "  ") == 0) o.program.push_back(line.substr(2));
    o.complete = true;
    o.found = outcome == "found";
    o.skipped = outcome == "skipped";
    return o;
}

void keep_skipped(const std::string& dir, const prove_plan& p) {
    make_directory(dir);
    prove_outcome o;
    o.complete = o.skipped = true;
    write_whole_file(dir + "/" + outcome_name, outcome_text(p, o));
}

prove_processes::~prove_processes() {
    cancel();
    for (running_member& m : running_) waitpid(m.pid, nullptr, 0);
}

void prove_processes::start(const prove_plan& p, const prove_target& t, const std::string& dir) {
    make_directory(dir);
    const pid_t parent = getpid();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) data_error(std::string("cannot start a prove member's process: ") + std::strerror(errno));
    if (pid == 0) run_prove_member(p, t, dir, parent, table_bytes(slots_));
    running_.push_back({pid, p, dir});
}

std::vector<std::pair<prove_plan, prove_outcome>> prove_processes::finished(std::string* fault) {
    std::vector<std::pair<prove_plan, prove_outcome>> ended;
    for (auto m = running_.begin(); m != running_.end();) {
        int status = 0;
        if (waitpid(m->pid, &status, WNOHANG) != m->pid) {
            ++m;
            continue;
        }
        prove_outcome o;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) o = inspect_prove_member(m->dir, m->plan);
        if (!o.complete && !cancelled_ && fault->empty())
            *fault = "prove member " + std::to_string(m->plan.number) +
                     (WIFSIGNALED(status) ? " was killed by signal " + std::to_string(WTERMSIG(status))
                                          : " ended with status " + std::to_string(WEXITSTATUS(status))) +
                     " before it decided its length";
        ended.emplace_back(m->plan, o);
        m = running_.erase(m);
    }
    return ended;
}

void prove_processes::cancel() {
    cancelled_ = true;
    for (running_member& m : running_) kill(m.pid, SIGTERM);
}
