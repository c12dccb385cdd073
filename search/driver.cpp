#include "search/driver.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <sstream>

#include "classes/quikfnd3.h"
#include "foundation/init.h"
#include "random/random.h"
#include "search/checkpoint.h"
#include "search/enumerate.h"
#include "search/interrupt.h"
#include "search/machine.h"
#include "search/output.h"
#include "search/perm.h"
#include "search/status.h"
#include "search/targets.h"

void run_context::console_write(const std::string& text) {
    if (failed()) return;
    if (status) {
        status->write(*console, text);
    } else {
        *console << text;
        console->flush();
    }
}

void print_summary(run_context& run, const search_counters& c, double seconds) {
    std::ostringstream text;
    text << seconds << " ";
    for (int i = 2; i <= 8; i++) text << c.nodecnt[i] << (i < 8 ? "  " : "\n");
    for (int i = 9; i <= 16; i++) text << c.nodecnt[i] << (i < 16 ? "  " : "\n");
    for (int i = 17; i <= 20; i++) text << c.nodecnt[i] << (i < 20 ? "  " : "\n");
    text << c.l1 << "  " << c.l2 << "  " << c.l3 << "  " << c.l4 << "\n";
    run.console_write(text.str());
}

// Runs start pair `pair`: reset the machine, execute the pair, enumerate every continuation.
void run_start_pair(search_state& s, int pair) {
    select2(pair, s.prog);
    init_state(s);
    doinst(s, s.prog, start_pair_length);
    s.facts[start_pair_length] = facts_of(s.prog, start_pair_length);
    addop2(s, start_pair_length, -1);
}

std::shared_ptr<class_tables> new_class_tables() {
    // Left uninitialised: the loader resets every table it fills, and clearing 17 MB first
    // would double the cost of a load.
    return std::shared_ptr<class_tables>(new class_tables);
}

void prepare_search(class_tables& t, const std::string& list_path, std::ostream& console,
                    const std::string& list_name) {
    init_startup();
    console << "Starting Test\n";
    load_valid(t, console, list_path, list_name);
    init_perm(console);
    init_dsi(t);
}

void start_up(run_context& run) {
    const std::shared_ptr<class_tables> tables = new_class_tables();
    prepare_search(*tables, run.path("sb2.txt"), *run.console);
    run.tables = tables;
}

void fail_run(run_context& run, const std::string& message, int status) {
    if (run.failed()) return;
    run.fault = message;
    run.fault_status = status;
    run.cancelled = true;
}

run_start begin_search(run_context& run) {
    run.dn.assign(run.tables->sbcnt, {-1, -1});
    run_start start;
    if (!run.settings.resume) {
        srand_ansic(run.generators, run.settings.seed);
        rand_init2(run.generators);
        if (run.settings.checkpoints) remove_checkpoint(run);
        if (!run.failed()) open_output(run);
        return start;
    }
    const checkpoint& c = *run.settings.resume;
    for (const checkpoint::reached_row& r : c.reached) run.dn[r.row] = {r.number, r.length};
    run.generators = c.generators;
    reopen_output(run, c.output_size);
    start.pass = c.pass;
    start.counters = c.counters;
    start.merged_subtrees = c.subtrees;
    return start;
}

namespace {

// Writes the checkpoint from which a run goes on with `pass`, when the run keeps one.
void keep_checkpoint(run_context& run, int pass, const search_counters& counters, const generator_state& generators) {
    if (!run.settings.checkpoints) return;
    write_checkpoint(run, checkpoint_now(run, pass, counters, generators));
    arm_stop_note();
}

}  // namespace

void begin_pass(run_context& run, int pass, const search_counters& counters, const generator_state& generators) {
    run.pass = pass;
    keep_checkpoint(run, pass, counters, generators);
    write_pass_start(run, pass);
    if (run.status) run.status->pass(pass, counters);
}

void keep_checkpoint_within_pass(run_context& run, int pass, uint64_t subtrees, const search_counters& walker_at_start,
                                 const search_counters& merged, const generator_state& generators) {
    if (!run.settings.checkpoints) return;
    checkpoint c = checkpoint_now(run, pass, walker_at_start + merged, generators);
    c.subtrees = subtrees;
    write_checkpoint(run, c);
    arm_stop_note();
}

void end_run(run_context& run, int next_pass, const search_counters& counters, const generator_state& generators) {
    keep_checkpoint(run, next_pass, counters, generators);
}

namespace {

// The sequential search's checkpoints within a pass. The pass is cut where the parallel search
// hands draw-free subtrees over, and counted alike, so that a checkpoint of either goes on in
// the other: the search runs each subtree where it meets it, through the subtree hook, and
// writes a checkpoint after one once the latest is old enough. Going on from within a pass,
// it walks the pass again from its start, as it draws the same numbers, but runs only the
// subtrees after those the checkpoint counts, and prints no progress line before them.
class pass_cuts {
public:
    explicit pass_cuts(run_context& run) : run_(run) {}

    // Hooks s to the cuts.
    void hook(search_state& s) {
        s.hooks.subtree = on_subtree;
        s.hooks.progress = on_progress;
        s.hooks.context = this;
    }
    // Pass `pass` begins (or goes on after `merged` subtrees), with the search's counters and
    // the generators as it starts (as carried into it).
    void begin(int pass, uint64_t merged, const search_counters& counters, const generator_state& generators) {
        pass_ = pass;
        handed_ = 0;
        skip_ = merged;
        at_start_ = counters;
        subtree_work_ = search_counters{};
        generators_ = generators;
        last_checkpoint_ = std::chrono::steady_clock::now();
    }
    // At the end of the pass: whether it met the subtrees a checkpoint counted as done.
    bool met_the_merged() const { return handed_ >= skip_; }
    uint64_t handed() const { return handed_; }
    uint64_t merged() const { return skip_; }

private:
    static pass_cuts& of(search_state& s) { return *static_cast<pass_cuts*>(s.hooks.context); }

    // Runs the subtree as the search without hooks would (see descend), unless it was run
    // before the run went on; nested calls below it are no subtrees of their own.
    static void on_subtree(search_state& s, int j, ot x, int outputs, int last) {
        pass_cuts& c = of(s);
        if (++c.handed_ <= c.skip_) return;
        const search_counters before = s.counters();
        s.hooks.subtree = nullptr;
        enter_call(s, j - 1, x, outputs);
        enumerate_from(s, j, last);
        restore_state(s, s.st[j - 1]);
        s.hooks.subtree = on_subtree;
        c.subtree_work_ += s.counters() - before;
        // The clock is read every few subtrees only: most take microseconds.
        if ((c.handed_ & 255) == 0) c.checkpoint_when_due();
    }

    static void on_progress(search_state& s, int j) {
        if (of(s).handed_ < of(s).skip_) return;
        print_progress(*s.run, s, s.prog, j);
    }

    // A checkpoint at this point of the pass when the latest is old enough: the counters as the
    // pass began and what its subtrees added, as the parallel search's merge keeps them.
    void checkpoint_when_due() {
        if (run_.cancelled.load() || !run_.settings.checkpoints) return;
        const auto now = std::chrono::steady_clock::now();
        if (std::chrono::duration<double>(now - last_checkpoint_).count() < run_.settings.checkpoint_seconds) return;
        keep_checkpoint_within_pass(run_, pass_, handed_, at_start_, subtree_work_, generators_);
        last_checkpoint_ = now;
    }

    run_context& run_;
    int pass_ = 0;
    uint64_t handed_ = 0;            // subtrees met in this pass, skipped ones too
    uint64_t skip_ = 0;              // subtrees of this pass run before the run went on
    search_counters at_start_;       // the counters as the pass began (or went on)
    search_counters subtree_work_;   // what the subtrees run since then added
    generator_state generators_{};   // the generators as the pass began
    std::chrono::steady_clock::time_point last_checkpoint_;
};

}  // namespace

search_counters search_bounded(run_context& run, long max_start_pairs) {
    // The state is large (snapshots and facts per index); it lives on the heap, not the stack.
    const std::unique_ptr<search_state> state = std::make_unique<search_state>(search_for(run));
    search_state& s = *state;
    const run_start start = begin_search(run);
    if (run.failed()) return s;
    s.counters() = start.counters;
    // Without checkpoints the search runs without hooks, as prgs1 always has.
    pass_cuts cuts(run);
    const bool cut = run.settings.checkpoints || start.merged_subtrees > 0;
    if (cut) cuts.hook(s);
    long done = 0;
    for (int pass = start.pass;; pass++) {
        if (run_ends_before(run, pass)) {
            end_run(run, pass, s, run.generators);
            return s;
        }
        if (max_start_pairs >= 0 && done == max_start_pairs) return s;
        const uint64_t merged = pass == start.pass ? start.merged_subtrees : 0;
        if (merged > 0) {
            // The pass's start, its line and checkpoint were written before the run stopped.
            run.pass = pass;
            if (run.status) run.status->pass(pass, s);
        } else {
            begin_pass(run, pass, s, run.generators);
        }
        cuts.begin(pass, merged, s, run.generators);
        const time_t begin = time(nullptr);
        for (int pair = 0; pair < start_pairs; pair++) {
            if (max_start_pairs >= 0 && done == max_start_pairs) return s;
            run_start_pair(s, pair);
            if (run.cancelled.load()) return s;
            done++;
        }
        if (cut && !cuts.met_the_merged()) {
            fail_run(run, subtrees_beyond_pass(pass, cuts.merged(), cuts.handed()), 1);
            return s;
        }
        print_summary(run, s, difftime(time(nullptr), begin));
        if (run.observer.pass_done) run.observer.pass_done(pass, s);
    }
}
