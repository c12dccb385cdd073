#include "find/find_run.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <ostream>
#include <sstream>
#include <thread>

#include "foundation/out_of_memory.h"
#include "search/checkpoint.h"
#include "search/interrupt.h"
#include "find/find_helpers.h"
#include "find/find_plan.h"
#include "find/member_runs.h"
#include "find/prove_members.h"
#include "analysis/html_report.h"
#include "formats/tool.h"
#include "run/search_setup.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point begin) {
    return std::chrono::duration<double>(clock_type::now() - begin).count();
}

// "1:05:09" or "5:09".
std::string clock_text(double seconds) {
    const long s = static_cast<long>(seconds);
    char text[32];
    if (s >= 3600) std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

// The live table on standard error when it is a terminal: redrawn in place, the cursor left on
// the line below it, so that a note written after a stop comes under the last table drawn.
class live_table {
public:
    explicit live_table(bool wanted) : active_(wanted && isatty(2) == 1) {}
    void draw(const std::vector<std::string>& lines) {
        if (!active_) return;
        std::string text = drawn_ ? "\033[" + std::to_string(drawn_) + "A" : "";
        for (const std::string& line : lines) text += "\r\033[K" + line + "\n";
        text += "\033[J";
        drawn_ = lines.size();
        put(text);
    }
    void clear() {
        if (!active_ || drawn_ == 0) return;
        put("\033[" + std::to_string(drawn_) + "A\r\033[J");
        drawn_ = 0;
    }

private:
    static void put(const std::string& text) {
        if (::write(2, text.data(), text.size()) < 0) return;  // nothing to be done about a refused write
    }
    bool active_;
    size_t drawn_ = 0;
};

// Writes the findings that changed: find.txt, report.html and the C files at once, find.json (which changes
// with every member) at most once a second unless `now`.
class findings_writer {
public:
    explicit findings_writer(std::string dir) : dir_(std::move(dir)) {}
    void write(const portfolio& findings, bool now) {
        const uint64_t version = findings.version();
        if (version == written_version_ && !json_due_) return;
        if (version != written_version_) {
            put("find.txt", findings.text());
            put(find_report_name, findings.html());
            for (const code_file& c : findings.code()) put(c.name, c.text);
            written_version_ = version;
            json_due_ = true;
        }
        if (json_due_ && (now || seconds_since(json_time_) >= 1)) {
            put("find.json", findings.json());
            json_due_ = false;
            json_time_ = clock_type::now();
        }
    }

private:
    void put(const std::string& name, const std::string& text) {
        std::string& last = written_[name];
        if (last == text) return;
        write_whole_file(dir_.empty() ? name : dir_ + "/" + name, text);
        last = text;
    }
    std::string dir_;
    std::map<std::string, std::string> written_;
    uint64_t written_version_ = ~uint64_t(0);
    bool json_due_ = false;
    clock_type::time_point json_time_;
};

// While it lives, a stop (Ctrl-C, SIGTERM) waits for the find's loop, which looks for one
// with pending_stop; at its end a stop that came ends the process.
class held_stops {
public:
    held_stops() { begin_record_write(); }
    ~held_stops() { end_record_write(); }
    held_stops(const held_stops&) = delete;
    held_stops& operator=(const held_stops&) = delete;
};

// The first member from k on that is not done.
long next_to_run(const portfolio& findings, long k) {
    while (findings.complete(k)) k++;
    return k;
}

std::string members_path(const std::string& dir) {
    return dir.empty() ? "members" : dir + "/members";
}

// The first prove member from j on that is not done.
long next_proof_to_run(const portfolio& findings, long j) {
    while (findings.proving() && findings.prove_complete(j)) j++;
    return j;
}

// The estimated work of the members of each kind before a given one, summed as they are asked
// for (both only grow).
class work_sums {
public:
    explicit work_sums(const portfolio& findings) : findings_(findings) {}
    unsigned __int128 search_before(long k) {
        while (static_cast<long>(search_.size()) <= k)
            search_.push_back(search_.empty() ? 0 : search_.back() + findings_.plan(static_cast<long>(search_.size()) - 1).work);
        return search_[static_cast<size_t>(k)];
    }
    unsigned __int128 proofs_before(long j) {
        while (static_cast<long>(proofs_.size()) <= j)
            proofs_.push_back(proofs_.empty() ? 0
                                              : proofs_.back() + findings_.prove_plan_of(static_cast<long>(proofs_.size()) - 1).work);
        return proofs_[static_cast<size_t>(j)];
    }

private:
    const portfolio& findings_;
    std::vector<unsigned __int128> search_, proofs_;
};

}  // namespace

local_slots::local_slots(int slots, const std::string& dir, const find_definition& d, portfolio& findings)
    : members_dir_(members_path(dir)),
      definition_(d),
      members_(slots, [&findings](long member, const std::string& output) {
          const std::string fault = findings.take_output(member, output);
          if (!fault.empty()) broken_invariant(fault);
      }) {}

void local_slots::start(const member_plan& p) {
    make_directory(members_dir_);
    members_.start(p, member_dir(members_dir_, p.member), definition_.lists[static_cast<size_t>(p.sbox)]);
}

// More members than any find runs at once, whatever its threads and ranks.
constexpr long members_started_together_at_most = 1 << 16;

void take_members_on_disk(portfolio& findings, const std::string& dir, const find_definition& d) {
    const std::string base = members_path(dir);
    std::vector<long> members;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(base, error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (std::to_string(std::stol(name)) == name && entry.is_directory()) members.push_back(std::stol(name));
    }
    std::sort(members.begin(), members.end());
    long highest = -1;
    for (long k : members) {
        const std::string at = member_dir(base, k);
        // A folder with no output and no checkpoint holds nothing of the find (one made by hand,
        // or a member that had not begun to write): it is not taken as a member, nor planned.
        if (access((at + "/prgs1b.txt").c_str(), F_OK) != 0 && access((at + "/" + checkpoint_name).c_str(), F_OK) != 0)
            continue;
        // Members start in order, a bounded number at a time, so a folder far beyond the members
        // before it holds no run of this find; planning it would cost time and memory in
        // proportion to its number.
        if (k > highest + members_started_together_at_most)
            data_error("cannot resume: " + printable(at) + " holds files, but lies beyond every member this find " +
                       "can have started (the highest before it is " + std::to_string(highest) +
                       "): it holds no run of this find; move it away");
        highest = k;
        const member_plan p = findings.plan(k);
        const member_on_disk m = inspect_member(at, p, content_hash(d.lists[static_cast<size_t>(p.sbox)]));
        // A folder with no output and no finished pass holds nothing of the find (one made by
        // hand, or a member that had not begun to write): it is not taken as a member.
        if (m.output.empty() && !m.complete) continue;
        const std::string fault = findings.take_output(k, m.output.substr(0, m.output.find('\0')));
        // A member stopped within its pass runs again and writes its records again.
        if (!fault.empty() && m.complete) data_error("cannot resume: " + printable(dir.empty() ? fault : dir + "/" + fault));
        findings.member_ended(k, m.complete, m.seconds);
    }
    // The prove members kept: those whose outcome is there.
    for (long j = 0; findings.proving(); j++) {
        const prove_plan p = findings.prove_plan_of(j);
        const std::string at = prove_member_dir(base, j);
        if (p.target < 0) break;
        if (access(at.c_str(), F_OK) != 0) continue;
        const prove_outcome o = inspect_prove_member(at, p);
        if (o.complete) findings.prove_ended(p, o);
    }
}

find_outcome run_find(portfolio& findings, const std::vector<member_slots*>& slots, const find_bounds& bounds,
                      const std::string& dir, const find_watch& watch) {
    findings_writer writer(dir);
    live_table table(watch.live_table);
    uint64_t heard = 0;  // the findings' version on_change last heard of
    // Stops wait for the loop, which marks the members running as stopped in find.txt first.
    const held_stops held;
    const clock_type::time_point begin = clock_type::now();
    findings.start_clock();
    // The helpers run on the first slots' threads: members wait there while helper tasks are
    // left, so that constructive programs come first.
    find_helpers helpers(findings, std::max(1, slots.front()->free()));
    double drawn = -1;
    const auto wanted = [&bounds](long k) { return bounds.members < 0 || k < bounds.members; };
    long next = next_to_run(findings, 0);
    // Prove members run on the first slots' threads, in one order with the search's members:
    // the next is of the kind whose estimated work would end soonest with it (search on a tie),
    // so prove member j comes before search member k when its work ends before k's would.
    prove_processes provers(std::max(1, slots.front()->free()));
    const std::string members = members_path(dir);
    work_sums sums(findings);
    long next_proof = next_proof_to_run(findings, 0);
    const auto proof_wanted = [&](long j) {
        return findings.proving() && findings.prove_plan_of(j).target >= 0 &&
               (bounds.members < 0 || sums.proofs_before(j + 1) < sums.search_before(bounds.members + 1));
    };
    bool stopping = false;
    find_outcome outcome;
    for (;;) {
        std::vector<member_end> ended;
        for (member_slots* s : slots)
            for (const member_end& e : s->finished()) ended.push_back(e);
        // A member that ends as a Ctrl-C reaches it too was stopped, not lost.
        const bool stopped = pending_stop() != 0;
        for (const member_end& e : ended) {
            findings.member_ended(e.member, e.complete, e.seconds);
            if (!e.fault.empty() && !stopped && outcome.fault.empty()) outcome.fault = e.fault;
        }
        std::string proof_fault;
        for (const auto& [plan, decided] : provers.finished(&proof_fault)) findings.prove_ended(plan, decided);
        if (!proof_fault.empty() && !stopped && outcome.fault.empty()) outcome.fault = proof_fault;
        if (stopped) {
            provers.cancel();
            for (member_slots* s : slots) s->cancel();
            findings.members_stopped();
            table.clear();
            writer.write(findings, true);
            end_record_write();
        }
        const double elapsed = seconds_since(begin);
        const bool cancelled = watch.cancel && watch.cancel->load();
        if (!stopping && (!outcome.fault.empty() || cancelled || (bounds.seconds >= 0 && elapsed >= bounds.seconds))) {
            stopping = true;
            helpers.hold();
            provers.cancel();
            for (member_slots* s : slots) s->cancel();
        }
        const long helping = std::min<long>(helpers.threads(), findings.tasks_left());
        for (member_slots* s : slots) {
            const bool first = s == slots.front();
            for (;;) {
                if (stopping || s->free() - (first ? helping + provers.running() : 0) <= 0) break;
                const bool search_next = wanted(next) && (!first || !proof_wanted(next_proof) ||
                                                          sums.search_before(next + 1) <= sums.proofs_before(next_proof + 1));
                if (search_next) {
                    findings.member_started(next);
                    s->start(findings.plan(next));
                    next = next_to_run(findings, next + 1);
                    continue;
                }
                if (!first || !proof_wanted(next_proof)) break;
                const prove_plan p = findings.prove_plan_of(next_proof);
                const std::string at = prove_member_dir(members, p.number);
                findings.prove_started(p.number);
                if (findings.prove_moot(p)) {
                    make_directory(members);
                    keep_skipped(at, p);
                    prove_outcome skipped;
                    skipped.complete = skipped.skipped = true;
                    findings.prove_ended(p, skipped);
                } else {
                    make_directory(members);
                    provers.start(p, findings.prove_target_of(p), at);
                }
                next_proof = next_proof_to_run(findings, next_proof + 1);
            }
        }
        writer.write(findings, false);
        if (watch.on_change && findings.version() != heard) {
            heard = findings.version();
            watch.on_change(findings);
        }
        if (elapsed - drawn >= 1) {
            std::vector<std::string> lines = {"sbtool find  " + clock_text(elapsed) +
                                              (bounds.seconds >= 0 ? " of " + clock_text(bounds.seconds) : "")};
            for (const std::string& line : findings.live_lines()) lines.push_back(line);
            table.draw(lines);
            drawn = elapsed;
        }
        const bool busy = provers.running() > 0 ||
                          std::any_of(slots.begin(), slots.end(), [](member_slots* s) { return s->busy(); });
        // Once every member asked for is done, the helper tasks left are done too, so that the
        // findings are whole; a stop waits for the tasks running alone.
        if (!busy && (stopping ? findings.tasks_running() == 0
                               : !wanted(next) && !proof_wanted(next_proof) && findings.tasks_left() == 0))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    table.clear();
    writer.write(findings, true);
    outcome.all_done = bounds.members >= 0 && next_to_run(findings, 0) >= bounds.members &&
                       !proof_wanted(next_proof_to_run(findings, 0));
    return outcome;
}

int end_find_command(const std::string& name, const portfolio& findings, const find_outcome& outcome,
                     const std::string& place, const std::string& resume, std::ostream& out, std::ostream& err) {
    out << findings.text();
    const std::string refusal = findings.refusal();
    if (!refusal.empty()) {
        out.flush();
        std::istringstream lines(refusal);
        for (std::string line; std::getline(lines, line);) err << name << ": " << line << "\n";
    }
    if (!outcome.fault.empty()) {
        out.flush();
        err << name << ": " << outcome.fault << "; its records so far count, and a resume runs it again: " << resume
            << "\n";
        return status_bad_data;
    }
    if (!outcome.all_done)
        err << name << ": " << findings.members_done() << " members done" << place << "; go on with: " << resume << "\n";
    return refusal.empty() ? 0 : status_bad_data;
}

void write_findings(const portfolio& findings, const std::string& dir) {
    findings_writer(dir).write(findings, true);
}
