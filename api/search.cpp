// The library's runs: one run of the search on a thread of its own, with its records and its
// progress handed to the thread that drives it.
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>

#include "api/loaded_list.h"
#include "include/sboxsearch.h"
#include "include/sboxsearch.h"
#include "formats/tool.h"
#include "foundation/whole_file.h"
#include "search/checkpoint.h"
#include "search/directory_lock.h"
#include "search/driver.h"
#include "search/parallel.h"
#include "search/run.h"
#include "formats/input_file.h"
#include "run/search_options.h"
#include "run/search_setup.h"

namespace sboxsearch {

namespace {

using clock_type = std::chrono::steady_clock;

// The run's directory keeps the list it searches as sb2.txt, so that sbtool can go on with the
// run and tell what it searched: written when missing, refused when it holds another list.
void keep_list(const std::string& dir, const std::string& text) {
    const std::string path = dir.empty() ? "sb2.txt" : dir + "/sb2.txt";
    bool exists = false;
    const std::string there = read_if_present(path, &exists);
    if (exists && there != text)
        throw error(status_bad_data, "sb2.txt " + where(dir) +
                                         " holds another list than the loaded one: load that list, or run elsewhere");
    if (exists) return;
    if (const int failure = write_whole(path, text))
        throw error(status_bad_data, "cannot write sb2.txt " + where(dir) + ": " + std::strerror(failure));
}

// A note as sbtool writes it on standard error, without its "note: " and its line end.
std::string plain_note(std::string note) {
    if (note.compare(0, 6, "note: ") == 0) note.erase(0, 6);
    while (!note.empty() && note.back() == '\n') note.pop_back();
    return note;
}

// The failure of a run's thread as the library's error.
[[noreturn]] void rethrow_as_error(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const error&) {
        throw;
    } catch (const std::exception& e) {
        throw error(status_bad_data, e.what());
    }
}

}  // namespace

struct search::impl {
    run_options options;
    search_options settings;
    // The list the run searches: given, or else the current list once the run starts (held
    // as current until it ends).
    std::shared_ptr<const loaded_list::impl> list;
    bool on_current = false;
    directory_claim claim;
    run_context run;
    checkpoint resume_from;
    std::ostream nowhere{nullptr};  // the console of a run nobody watches
    std::string note;
    bool started = false;
    std::thread worker;
    std::mutex joining;  // held while a thread joins the worker, so that only one does
    clock_type::time_point began = clock_type::now();

    // What the run's thread hands over, guarded by lock.
    std::mutex lock;
    std::condition_variable changed;
    std::deque<record> records;   // written, not yet taken by next()
    progress figures;
    bool pair_begun = false;      // a start pair began since next() last gave the figures
    bool finished = false;
    std::exception_ptr failure;

    explicit impl(const run_options& o) : options(o), settings(library_search_options(o)) {}

    // Everything before the run's thread starts, on `list`. False when a resumed run has
    // nothing left to do.
    bool prepare();
    // Gives back what a run holds once it has ended or was refused: the current list, if it
    // runs on that, and its directory.
    void let_go() {
        if (on_current) end_run_on_current_list();
        on_current = false;
        claim.release();
    }
    // Hands the run's records and figures over as the run reaches them.
    void observe();
    // The run itself, on its thread.
    void work();
    // Waits for the run's thread to end; any number of threads may wait at once.
    void join_worker() {
        std::lock_guard<std::mutex> hold(joining);
        if (worker.joinable()) worker.join();
    }
    // The figures now.
    progress figures_now() {
        progress p = figures;
        p.seconds = std::chrono::duration<double>(clock_type::now() - began).count();
        return p;
    }
};

bool search::impl::prepare() {
    const std::string& text = list->text;
    keep_list(settings.dir, text);
    std::ostringstream notes;
    bool resuming = false;
    const bool go = choose_run_start(settings, content_hash(text), resume_from, &resuming, notes);
    note = plain_note(notes.str());
    if (!go) return false;
    run.tables = list->tables;
    configure_run(run, settings, content_hash(text), resuming ? &resume_from : nullptr);
    run.settings.quiet = options.quiet || !options.console;
    run.console = options.console ? options.console : &nowhere;
    if (resuming) {
        figures.pass = resume_from.pass;
        figures.passes_done = resume_from.pass;
        figures.records = static_cast<long>(resume_from.counters.l5);
    }
    observe();
    return true;
}

void search::impl::observe() {
    run.observer.record = [this](const record_event& e) {
        record r;
        r.number = e.number;
        r.row = e.row;
        r.length = e.length;
        for (int i = 0; i < e.length; i++) {
            std::ostringstream instruction;
            instruction << e.prog[i];
            r.program.push_back(instruction.str());
        }
        r.text = *e.text;
        std::lock_guard<std::mutex> hold(lock);
        figures.records = e.number;
        records.push_back(std::move(r));
        changed.notify_all();
    };
    run.observer.start_pair = [this](int pass, int pair, const search_counters& c) {
        std::lock_guard<std::mutex> hold(lock);
        figures.pass = pass;
        figures.start_pair = pair;
        figures.verifications = c.verify_calls;
        pair_begun = true;
        changed.notify_all();
    };
    run.observer.pass_done = [this](int pass, const search_counters& c) {
        std::lock_guard<std::mutex> hold(lock);
        figures.passes_done = pass + 1;
        figures.verifications = c.verify_calls;
    };
}

void search::impl::work() {
    std::exception_ptr caught;
    try {
        run_search(run);
        if (run.failed()) throw write_error(run.fault_status, run.fault);
    } catch (...) {
        caught = std::current_exception();
    }
    let_go();
    std::lock_guard<std::mutex> hold(lock);
    failure = caught;
    finished = true;
    changed.notify_all();
}

search::search(const loaded_list& list, const run_options& options) : search(options) {
    impl_->list = list.held();
}

search::search(const run_options& options) : impl_(std::make_unique<impl>(options)) {
    // A missing directory is made (its parent must exist); one that cannot be is refused below.
    if (!options.dir.empty()) ::mkdir(options.dir.c_str(), 0777);
    claim_search_directory(impl_->settings, &impl_->claim);
}

search::~search() {
    cancel();
    impl_->join_worker();
}

void search::start() {
    impl& m = *impl_;
    if (m.started) throw error(status_usage, "this run has begun already: a run runs once");
    m.started = true;
    m.finished = true;  // until its thread runs: a run refused here has ended
    if (!m.list) {
        try {
            m.list = begin_run_on_current_list();
        } catch (...) {
            m.claim.release();
            throw;
        }
        m.on_current = true;
    }
    bool go = false;
    try {
        go = m.prepare();
    } catch (...) {
        m.let_go();
        throw;
    }
    if (!go) {
        m.let_go();
        return;
    }
    m.finished = false;
    m.began = clock_type::now();
    m.worker = std::thread([&m] { m.work(); });
}

search::event search::next(double seconds) {
    impl& m = *impl_;
    if (!m.started) throw error(status_usage, "the run has not begun: start it first");
    // A wait beyond what the clock can hold (inf) or none at all (nan) is no wait to ask for.
    if (!(seconds >= 0 && seconds <= most_progress_seconds))
        throw error(status_usage, "next waits 0 to 3600 seconds, not " + std::to_string(seconds));
    std::unique_lock<std::mutex> hold(m.lock);
    m.changed.wait_for(hold, std::chrono::duration<double>(seconds),
                       [&m] { return !m.records.empty() || m.pair_begun || m.finished; });
    event e;
    e.progress = m.figures_now();
    if (!m.records.empty()) {
        e.kind = event::record_event;
        e.record = std::move(m.records.front());
        m.records.pop_front();
    } else if (m.finished) {
        e.kind = event::end_event;
    } else {
        e.kind = event::progress_event;
        m.pair_begun = false;
    }
    return e;
}

run_summary search::finish() {
    impl& m = *impl_;
    if (!m.started) throw error(status_usage, "the run has not begun: start it first");
    m.join_worker();
    std::exception_ptr failure;
    {
        std::lock_guard<std::mutex> hold(m.lock);
        failure = std::exchange(m.failure, nullptr);
    }
    if (failure) rethrow_as_error(failure);
    run_summary summary;
    summary.cancelled = m.run.cancelled.load();
    summary.figures = m.figures_now();
    summary.note = m.note;
    return summary;
}

run_summary search::run(const run_callbacks& callbacks) {
    start();
    // Without a progress callback nothing needs the thread between the records.
    const double wait = callbacks.on_progress ? impl_->options.progress_seconds : most_progress_seconds;
    try {
        for (;;) {
            const event e = next(wait);
            if (e.kind == event::record_event) {
                if (callbacks.on_record) callbacks.on_record(e.record);
            } else if (callbacks.on_progress) {
                callbacks.on_progress(e.progress);
            }
            if (e.kind == event::end_event) break;
        }
    } catch (...) {
        cancel();
        impl_->join_worker();
        throw;
    }
    return finish();
}

void search::cancel() {
    impl_->run.cancelled = true;
}

}  // namespace sboxsearch
