// The findings of sbtool find: the records its members wrote, the shortest program among them
// for each named S-box and its inverse, and what each member did. Members report from any
// thread. Of two programs as short, the one of the lower member, then the lower record number,
// is named, so the findings depend on the records taken and not on the order they came in.
//
// Besides the members' records the portfolio holds programs made by helper tasks (find_helpers.h):
// for every named S-box and its inverse a constructive program, then a program of the beam
// search shorter than it where the beam reaches one (construct/improve.h), and the shrunk program of every
// record that is shorter for some named S-box or inverse than every record of a lower member or
// number (those records, few per S-box, depend on the records taken alone, not on their order).
// Of programs as short, a member's record is named before a shrunk one, and a shrunk one before
// a constructive one.
//
// It holds what the prove members decided too (prove_members.h): per target the lengths with
// no program, which raise the bounds shown beside the lengths, and the program of the first
// length with one, taken as a record (named after every other kind when as short).
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "find/find_plan.h"
#include "find/find_schedule.h"
#include "formats/record.h"
#include "analysis/shortest.h"
#include "find/find_proofs.h"

// What is known of one member.
struct member_report {
    member_plan plan;
    bool complete = false;  // its pass ended
    bool running = false;   // its pass runs now
    double seconds = -1;    // the pass's time in seconds; -1 while not known
    long records = 0;       // records taken from it (numbers 1..records)
};

// Work for the helpers of a find: a constructive program for an S-box, a program of the beam
// search shorter than the constructive one, or the shrink of a record's program. Its
// result is the text of a record, empty when the shrink or the beam gained nothing.
struct helper_task {
    bool shrink = false;
    bool beam = false;
    long number = 0;      // constructive and beam: the constructive task's number from 1; shrink: the record's
    sbox_values sbox{};   // constructive and beam: the S-box to compute
    int max_length = 0;   // beam: the longest program wanted (one less than the constructive one)
    uint64_t source = 0;  // shrink: the record's rank
    record program;       // shrink: the record
};

// A file of C code for one named S-box.
struct code_file {
    std::string name;  // "PRESENT.c"
    std::string text;
};

// One program the findings hold for a named S-box or its inverse, as the library hands it over.
struct held_program {
    bool held = false;                 // a program has been found
    long length = 0;                   // its length, a not per constant bit included
    std::string how;                   // "search", "shrunk", "constructive" or "proved"
    std::vector<std::string> program;  // the record's instructions, "xor 0,1", ...
    int lower_bound = -1;              // the bound that holds; -1: none
    bool shortest = false;             // the length meets the bound
};
struct held_sbox {
    std::string name;
    sbox_values sbox{};
    sbox_values inverse{};
    held_program direct, of_inverse;
};

class portfolio {
public:
    explicit portfolio(const find_definition& d);
    portfolio(const portfolio&) = delete;
    portfolio& operator=(const portfolio&) = delete;

    // Takes the records of a member's output text that have numbers above those taken from the
    // member; a last record cut short is left. Empty, or what is wrong with a record (one that
    // does not parse, or whose program does not compute the S-box it prints).
    std::string take_output(long member, const std::string& output);
    // A member has begun its pass; it has ended it, complete (after `seconds`, -1 when not
    // known) or stopped within it.
    void member_started(long member);
    void member_ended(long member, bool complete, double seconds);
    // Every member running has been stopped within its pass.
    void members_stopped();
    // The find's run begins: records taken from now on keep the seconds since then.
    void start_clock();
    // Proven lower bounds per named S-box read from `path` (read_proofs), shown beside the
    // lengths. Should the find come to hold a checked program shorter than one of them, the
    // file is refused: its bounds are dropped and refusal() says why.
    void take_bounds(std::vector<proven_bounds> bounds, const std::string& path);
    // Why the bounds of --proofs were refused; empty while they stand.
    std::string refusal() const;

    // Prove members (prove_members.h): whether the find runs them, the plan of prove member j,
    // whether it is done, whether it would decide nothing new (its target holds a program of
    // at most its length), and its start and end.
    bool proving() const { return definition_.proving; }
    prove_plan prove_plan_of(long number) const { return prove_schedule_.plan_of(number); }
    const prove_target& prove_target_of(const prove_plan& p) const { return definition_.provers[static_cast<size_t>(p.target)]; }
    bool prove_complete(long number) const;
    bool prove_moot(const prove_plan& p) const;
    void prove_started(long number);
    void prove_ended(const prove_plan& p, const prove_outcome& o);

    // The next helper task, taken off the queue (false when there is none), and its result.
    bool take_task(helper_task& task);
    void task_done(const helper_task& task, const std::string& result);
    // Helper tasks that can run now or run (the beam tasks queued count as one, and as none
    // while one runs), and running.
    long tasks_left() const;
    long tasks_running() const;

    // The plan of member k of this find.
    member_plan plan(long member) const;
    bool complete(long member) const;
    long members_done() const;
    // Counts every change, so that a writer sees whether there is something new to write.
    uint64_t version() const;

    // find.txt: per named S-box the shortest program and its inverse's (the table's "inverse"
    // column is the inverse's length), their records and wirings, and the members done. No
    // timings, so that it is the same after the same members on any threads or ranks.
    std::string text() const;
    // find.json: the same, with each member's seed, limits, pass time and records, and for each
    // shortest program the seconds from the start of the run that took it (null when it was
    // found by an earlier run).
    std::string json() const;
    // One C file per named S-box for which a program was found, with code for it and for its
    // inverse where found, each checked on all 16 inputs; and beside it one file per language
    // of set_code_languages (NAME.v, NAME.sse2.c, ...) with the same code in that language.
    std::vector<code_file> code() const;
    // The languages of sbtool emit --lang beside C whose files code() gives too.
    void set_code_languages(const std::vector<std::string>& langs);
    // report.html: per named S-box its analysis and heat maps, and its shortest program and its
    // inverse's as circuits and C code, with how each was found.
    std::string html() const;
    // Per named S-box, what the findings hold for it and its inverse.
    std::vector<held_sbox> found() const;
    // The code of the program held for named S-box i (or its inverse) in a language of sbtool
    // emit --lang, wired to compute it, as the find writes it; empty when none is held.
    std::string code_of(size_t i, bool inverse, const std::string& lang) const;
    // The lines of the live table: one per named S-box, its best length and its inverse's and
    // the members that found them, then the members done per limit setting.
    std::vector<std::string> live_lines() const;

private:
    // Unlocked helpers of the above.
    std::string take(long member, const std::string& output);
    member_report& report_of(long member);
    std::string done_text() const;
    // The plan of the member that holds s (none when s holds no program).
    member_plan plan_of_holder(const shortest& s) const;
    // How the holder of s came: "member 3 (16/7,11,14, seed 0) record 5", "constructive", or
    // "shrunk from member ..." with the length it had.
    std::string source_text(const located_record& r) const;
    // The member record a shrunk record was made from (none for other records).
    const located_record* source_of(const located_record& r) const;
    // results_ again from the members' bests and the helpers' programs that count.
    void combine();
    // Takes the text of a record made by a helper, of the given rank.
    void take_helper_record(const std::string& text, uint64_t rank);

    mutable std::mutex lock_;
    find_schedule schedule_;  // the members' plans, worked out as they are asked for
    find_definition definition_;
    accepted_constants accepted_;
    std::deque<located_record> records_;  // every record taken; results_ point into it
    std::vector<named_result> results_;         // the shortest of all the programs held
    std::vector<named_result> search_results_;  // the shortest of the members' records
    // Per named S-box and inverse (2i, 2i+1): the records shorter for it than every record of
    // lower rank, by rank: their lengths and records.
    std::vector<std::map<uint64_t, std::pair<long, const located_record*>>> stairs_;
    std::map<uint64_t, const located_record*> by_rank_;  // the members' records
    std::deque<located_record> helper_records_;
    prove_schedule prove_schedule_;  // the prove members' plans
    // Per prove member that ran or runs: its outcome (incomplete while running or stopped).
    std::map<long, prove_outcome> proofs_run_;
    std::set<long> proofs_running_;
    // Per prove target: the highest length decided without a program (-1: none), and the
    // lowest with one (-1: none).
    std::vector<int> decided_none_, decided_found_;
    std::vector<const located_record*> proved_;  // the prove members' programs

    std::vector<const located_record*> constructed_;        // per constructive task, once done
    std::vector<const located_record*> beamed_;             // per constructive task, its beam's program
    std::map<uint64_t, const located_record*> shrunk_;      // by the source's rank; null: not shorter
    std::deque<helper_task> tasks_;
    long tasks_running_ = 0;
    long beams_running_ = 0;  // beam tasks running: at most one
    std::vector<std::string> code_names_;  // the C identifier of each named S-box
    std::vector<std::string> code_languages_;  // languages written beside C
    std::map<long, member_report> members_;
    std::chrono::steady_clock::time_point started_;
    bool clock_started_ = false;
    std::map<uint64_t, double> found_seconds_;  // per record's rank, when taken after start_clock
    // The bounds that hold per named S-box (-1: none).
    proven_bounds bounds_of(size_t sbox) const;
    // Whether the findings show bound columns.
    bool shows_bounds() const { return !proofs_.empty() || definition_.proving; }
    // Refuses the bounds of --proofs when a program held is shorter than one of them.
    void reconcile_bounds();

    // The bounds of one --proofs file.
    struct proof_source {
        std::string path;
        std::vector<proven_bounds> bounds;  // per named S-box
        bool refused = false;
    };
    std::vector<proof_source> proofs_;
    std::string refusal_;  // why files were refused, a line each; empty: all stand
    long unmatched_ = 0;  // records that compute no named S-box
    uint64_t version_ = 0;
};

// The first file of code in dir (C, and that of each language of langs) that the find d would
// write but that is not its own: one that is not a plain file, or whose first line is not the
// head the find gives that S-box's code. Empty when there is none, so that the find never
// writes over a file of the user's. Bad data when an S-box's name cannot name code in one of
// the languages (a VHDL reserved word).
std::string foreign_code_file(const find_definition& d, const std::string& dir,
                              const std::vector<std::string>& langs = {});

// The member and record number of a record a portfolio took (for a shrunk record, of the
// record it was made from).
long member_of(const located_record& r);
// How a record a portfolio holds came: from a member's pass, shrunk, constructive, from a
// prove member, or from the beam search.
enum class record_kind { search = 0, shrunk = 1, constructive = 2, proved = 3, beam = 4 };
record_kind kind_of(const located_record& r);
