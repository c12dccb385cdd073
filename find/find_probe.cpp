// The probes of a find's lists: one pass of the search at probe_limits() with the default seed,
// whose node count and outputs fixed the schedule weighs the list's members by.
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "foundation/whole_file.h"
#include "search/driver.h"
#include "search/interrupt.h"
#include "find/find_plan.h"
#include "formats/input_file.h"
#include "find/member_runs.h"
#include "formats/tool.h"
#include "run/search_setup.h"

namespace {

const char* const probe_name = "probe.txt";
// A probe is cut at the first start pair that begins past probe_node_budget nodes: a list whose
// coordinates are all easy to reach makes every pass, the probe's too, far longer than usual.
// The cut is decided on node counts at start-pair boundaries, which are the same on every
// machine, and the cut probe stands for such a list: past the budget, fixing outputs from the
// start and a second one too. Only a probe whose single start pair runs past probe_seconds is
// cut by the clock (then the machine's speed enters the plan; the probe kept in DIR makes a
// resume plan the same).
constexpr uint64_t probe_node_budget = 500000000;
constexpr int probe_seconds = 300;
const list_probe cut_probe = {probe_node_budget, probe_node_budget, 1};

uint64_t nodes_of(const search_counters& c) {
    uint64_t nodes = 0;
    for (int i = 2; i < program_capacity; i++) nodes += c.nodecnt[i];
    return nodes;
}

// "nodes N first F second S", as probe.txt keeps it.
std::string probe_text(const list_probe& p) {
    return "nodes " + std::to_string(p.nodes) + " first " + std::to_string(p.first_fixed) + " second " +
           std::to_string(p.second_fixed) + "\n";
}

bool read_probe(const std::string& text, list_probe& p) {
    std::istringstream in(text);
    std::string a, b, c;
    return static_cast<bool>(in >> a >> p.nodes >> b >> p.first_fixed >> c >> p.second_fixed) && a == "nodes" &&
           b == "first" && c == "second" && p.nodes > 0;
}

// The child of a probe: loads the list in dir, runs the pass, writes probe.txt and ends.
[[noreturn]] void run_probe(const std::string& dir, pid_t parent) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);
    set_stop_note("");
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    std::ostream quiet(nullptr);
    const std::shared_ptr<class_tables> tables = new_class_tables();
    try {
        prepare_search(*tables, dir + "/sb2.txt", quiet);
    } catch (const tool_error&) {
        _exit(3);
    }
    run_context run;
    run.tables = tables;
    run.dir = dir;
    run.limits = probe_limits();
    run.console = &quiet;
    run.settings.passes = 1;
    run.settings.quiet = true;
    bool over_budget = false;
    run.observer.start_pair = [&](int, int, const search_counters& so_far) {
        if (nodes_of(so_far) <= probe_node_budget) return;
        over_budget = true;
        run.cancelled = true;
    };
    const search_counters c = search_bounded(run, -1);
    run.ostr.close();
    if (over_budget) _exit(write_whole(dir + "/" + probe_name, probe_text(cut_probe)) == 0 ? 0 : 1);
    list_probe p;
    p.nodes = std::max<uint64_t>(nodes_of(c), 1);
    p.first_fixed = c.l1;
    p.second_fixed = c.l2;
    _exit(write_whole(dir + "/" + probe_name, probe_text(p)) == 0 ? 0 : 1);
}

}  // namespace

bool probe_lists(const std::string& dir, find_definition& d, const std::function<bool()>& give_up) {
    const std::string base = dir.empty() ? std::string("probes") : dir + "/probes";
    d.probes.assign(d.searched.size(), list_probe{});
    for (size_t l = 0; l < d.searched.size(); l++) {
        const std::string at = member_dir(base, static_cast<long>(l));
        const std::string& list = d.lists[static_cast<size_t>(d.searched[l])];
        bool exists = false;
        const bool same_list = read_if_present(at + "/sb2.txt", &exists) == list && exists;
        if (same_list && read_probe(read_if_present(at + "/" + probe_name, &exists), d.probes[l])) continue;
        make_directory(base);
        make_directory(at);
        if (!same_list) write_whole_file(at + "/sb2.txt", list);
        std::remove((at + "/" + probe_name).c_str());
        std::fflush(nullptr);
        const pid_t parent = getpid();
        const pid_t pid = fork();
        if (pid < 0) data_error(std::string("cannot start a probe's process: ") + std::strerror(errno));
        if (pid == 0) run_probe(at, parent);
        // The clock's cut, for a start pair that alone runs past probe_seconds.
        const auto begin = std::chrono::steady_clock::now();
        int status = 0;
        pid_t ended = 0;
        bool cut = false;
        bool given_up = false;
        while ((ended = waitpid(pid, &status, WNOHANG)) == 0 || (ended < 0 && errno == EINTR)) {
            if (!cut && !given_up && std::chrono::steady_clock::now() - begin > std::chrono::seconds(probe_seconds)) {
                kill(pid, SIGKILL);
                cut = true;
            }
            if (!cut && !given_up && give_up && give_up()) {
                kill(pid, SIGKILL);
                given_up = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (given_up) {
            std::remove((at + "/" + probe_name).c_str());
            return false;
        }
        if (cut) {
            d.probes[l] = cut_probe;
            write_whole_file(at + "/" + probe_name, probe_text(cut_probe));
            continue;
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
            !read_probe(read_if_present(at + "/" + probe_name, &exists), d.probes[l]))
            data_error("the probe pass of " + printable(at) + " failed: see that directory, remove it and start again");
    }
    return true;
}
