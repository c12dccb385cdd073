/*
 * Gathers the records of a find and keeps, for each named S-box and its inverse, the shortest
 * program that computes it. Member outputs come in through take_output, are parsed and checked,
 * ranked, and put on per-target stairs; a record that climbs the stairs queues a shrink task. The
 * constructor queues one constructive task per distinct S-box, and each constructive result queues
 * a beam task. Helper and prove threads take tasks with take_task and report through task_done and
 * prove_ended. Those results feed combine and reconcile_bounds. The public methods take lock_ and
 * bump version_ whenever what they report changes.
 */
#include "find/portfolio.h"
#include "find/portfolio_parts.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>

#include "analysis/emit.h"
#include "analysis/html_report.h"
#include "analysis/svg.h"
#include "formats/json.h"
#include "formats/names.h"
#include "formats/tool.h"
#include "foundation/out_of_memory.h"

namespace {


// A record's rank: its kind (members' records, then shrunk ones, constructive ones, the prove
// members' and the beam's), then its member and number (for a shrunk record, its source's; for
// a constructive or beam one, the constructive task's number), so that earlier members name a
// program first.
constexpr int number_bits = 32;
// Layout of a rank: the kind sits in the top three bits (61 to 63), the member in bits 32 to 60,
// and the record number in bits 0 to 31. For example, member 5's record 7 has rank (5 << 32) | 7.
// A member's own record gets no kind bits, so kind_of reads it as kind 0.
constexpr int kind_shift = 61;
// Clears the kind bits. For a shrunk record this leaves its source's rank, and member_of shifts
// that down to a member.
constexpr uint64_t base_mask = (uint64_t(1) << kind_shift) - 1;

uint64_t kind_rank(record_kind kind, uint64_t base) {
    return static_cast<uint64_t>(kind) << kind_shift | base;
}

// Takes `located` for `target` when it computes it and comes before what is held; its length
// for the target, or -1 when it does not compute it.
long consider(const located_record& located, const sbox_values& target, const accepted_constants& accepted,
              shortest& held) {
    // find_match is given the target and the accepted constants; no match means this record does
    // not compute the target at all.
    const std::optional<program_match> m = find_match(target, located.fields.sbox, accepted);
    if (!m) return -1;
    const long length = match_length(located.fields, *m);
    // A record replaces the held one when it is shorter, or as short with a lower rank. So with
    // two records of 12 instructions, member 2's beats member 3's.
    if (!held.holder || length < held.length || (length == held.length && located.rank < held.holder->rank))
        held = {&located, *m, length};
    return length;
}

// Puts a record of the given rank and length for a target on its stairs when no record of lower
// rank there is as short, taking off those of higher rank that are not shorter. Whether it went on.
bool climb(std::map<uint64_t, std::pair<long, const located_record*>>& stairs, const located_record& r, long length) {
    // The stairs keep lengths strictly falling as ranks rise. For stairs {10: 20, 30: 15}, a
    // record of rank 20 and length 15 goes on: rank 10 holds 20 > 15, and rank 30 is erased
    // because 15 >= 15. The result is {10: 20, 20: 15}.
    auto at = stairs.lower_bound(r.rank);
    // The nearest lower rank is the only one checked, since every lower rank is longer than it.
    if (at != stairs.begin() && std::prev(at)->second.first <= length) return false;
    while (at != stairs.end() && at->second.first >= length) at = stairs.erase(at);
    stairs.emplace(r.rank, std::make_pair(length, &r));
    return true;
}

// "members/K/prgs1b.txt": the output of member K, relative to DIR.
std::string output_of(long member) {
    return "members/" + std::to_string(member) + "/prgs1b.txt";
}

// Identifiers for the named S-boxes, made distinct with "_2", "_3", ... in order.
std::vector<std::string> distinct_identifiers(const std::vector<named_result>& results) {
    // Each identifier is chosen only when both it and its "_inverse" form are new. For two S-boxes
    // named alike, say x, the second one becomes x_2.
    std::vector<std::string> ids;
    std::set<std::string> taken;
    for (const named_result& n : results) {
        const std::string base = c_identifier_of(n.name, hex_text(n.sbox));
        std::string id = base;
        for (int k = 2; !taken.insert(id).second || !taken.insert(id + "_inverse").second; k++)
            id = base + "_" + std::to_string(k);
        ids.push_back(id);
    }
    return ids;
}

}  // namespace

// The end of the first line of an S-box's C file, after the name: the S-box and its inverse.
std::string code_head_end(const named_result& n) {
    return " (" + hex_text(n.sbox) + ") and its inverse (" + hex_text(n.inverse) +
           "): the shortest programs sbtool find has found. */";
}

// The first line of an S-box's file of code in lang: how the comment opens, then its name, then
// the rest (the C file's line as it has always been).
std::string code_head_open(const std::string& lang) {
    // Cuts the comment line of empty text just after its first space, which leaves the way the
    // language's comment opens.
    return code_comment_line(lang, "").substr(0, code_comment_line(lang, "").find(' ') + 1);
}
std::string code_head_rest(const std::string& lang, const named_result& n) {
    // C keeps its fixed wording. Other languages put the same words through their comment line and
    // drop that opening, so the rest starts with a space.
    if (lang == "c") return code_head_end(n);
    const std::string line = code_comment_line(lang, "(" + hex_text(n.sbox) + ") and its inverse (" +
                                                         hex_text(n.inverse) +
                                                         "): the shortest programs sbtool find has found.");
    return " " + line.substr(code_head_open(lang).size());
}

// The files of an S-box's code in lang beside NAME.c, stem being NAME: one that holds the
// programs for the S-box and its inverse, or, for a picture (svg: an XML document has one root),
// one per program, NAME.svg and NAME_inverse.svg.
std::vector<std::string> code_file_names(const std::string& stem, const std::string& lang) {
    // An SVG document has one root, so each of the two programs gets its own picture file.
    if (lang == "svg") return {stem + code_extension(lang), stem + "_inverse" + code_extension(lang)};
    return {stem + code_extension(lang)};
}

const char* const kind_names[5] = {"search", "shrunk", "constructive", "proved", "beam"};

// Whether the program held for s is proven shortest: its length meets the bound.
bool meets(const shortest& s, int bound) {
    // A bound below zero means no bound is known, so nothing can be proven shortest then.
    return bound >= 0 && s.holder && s.length == bound;
}


// Returns the first code file in DIR that find would write but did not write itself, or an empty
// string when there is none. A name a language refuses is a data error. C is always checked,
// first.
std::string foreign_code_file(const find_definition& d, const std::string& dir, const std::vector<std::string>& langs) {
    const std::vector<named_result> results = named_results(d.named);
    const std::vector<std::string> names = distinct_identifiers(results);
    std::vector<std::string> all = {"c"};
    for (const std::string& lang : langs)
        if (lang != "c") all.push_back(lang);
    for (size_t i = 0; i < results.size(); i++) {
        for (const std::string& lang : all) {
            for (const std::string& name : {names[i], names[i] + "_inverse"}) {
                const std::string problem = name_problem(lang, name, false);
                if (!problem.empty())
                    data_error("the code of " + shown_name(results[i].name) + " would be named " + name + ", which is " +
                               problem + ": leave --lang " + lang + " out or rename the S-box");
            }
            for (const std::string& name : code_file_names(names[i], lang)) {
                const std::string path = (dir.empty() ? "" : dir + "/") + name;
                struct stat info;
                // A path that does not exist is free to write. lstat does not follow links, so a
                // symbolic link is not a regular file and counts as foreign.
                if (::lstat(path.c_str(), &info) != 0) continue;
                std::string head;
                std::ifstream file(path);
                const bool read = S_ISREG(info.st_mode) && std::getline(file, head);
                const std::string open = code_head_open(lang);
                const std::string end = code_head_rest(lang, results[i]);
                // A file counts as written by find when its first line opens with the comment
                // opening and ends with this S-box's rest, hex values included. A file naming
                // another S-box is foreign.
                const bool own = read && head.rfind(open, 0) == 0 && head.size() >= end.size() &&
                                 head.compare(head.size() - end.size(), end.size(), end) == 0;
                if (!own) return path;
            }
        }
    }
    return "";
}

long member_of(const located_record& r) {
    return static_cast<long>((r.rank & base_mask) >> number_bits);
}

record_kind kind_of(const located_record& r) {
    return static_cast<record_kind>(r.rank >> kind_shift);
}

// Probes are used only when there is one for each searched list; otherwise the schedule gets
// default probes, one per list.
portfolio::portfolio(const find_definition& d)
    : schedule_(d.settings,
                d.probes.size() == d.searched.size() ? d.probes : std::vector<list_probe>(d.searched.size())),
      definition_(d),
      accepted_(constants_of(d.variants)),
      results_(named_results(d.named)),
      prove_schedule_(d.provers),
      decided_none_(d.provers.size(), -1),
      decided_found_(d.provers.size(), -1) {
    code_names_ = distinct_identifiers(results_);
    search_results_ = results_;
    // Two stairs per named result: 2i holds the direct S-box and 2i+1 its inverse.
    stairs_.resize(2 * results_.size());
    // A constructive task per distinct S-box among the named ones and their inverses.
    std::set<sbox_values> asked;
    for (const named_result& n : results_)
        for (const sbox_values& s : {n.sbox, n.inverse})
            if (asked.insert(s).second) {
                helper_task t;
                // Task numbers start at 1 and index constructed_ and beamed_ as number minus 1. An
                // S-box that is its own inverse, or that repeats, gets one task.
                t.number = static_cast<long>(tasks_.size()) + 1;
                t.sbox = s;
                tasks_.push_back(t);
            }
    constructed_.resize(tasks_.size(), nullptr);
    beamed_.resize(tasks_.size(), nullptr);
}

bool portfolio::take_task(helper_task& task) {
    std::lock_guard<std::mutex> hold(lock_);
    // One beam at a time, so that the members keep the other threads.
    auto next = tasks_.begin();
    while (next != tasks_.end() && next->beam && beams_running_ > 0) ++next;
    if (next == tasks_.end()) return false;
    task = std::move(*next);
    tasks_.erase(next);
    tasks_running_++;
    beams_running_ += task.beam;
    return true;
}

void portfolio::task_done(const helper_task& task, const std::string& result) {
    std::lock_guard<std::mutex> hold(lock_);
    tasks_running_--;
    beams_running_ -= task.beam;
    // A shrunk record takes the kind bits over its source's rank, so source_of and the file lookup
    // can find the source again. Constructive and beam records take the task number.
    const uint64_t rank = task.shrink ? kind_rank(record_kind::shrunk, task.source)
                          : kind_rank(task.beam ? record_kind::beam : record_kind::constructive,
                                      static_cast<uint64_t>(task.number));
    const located_record* made = nullptr;
    if (!result.empty()) {
        take_helper_record(result, rank);
        // Only a non-empty result makes a record; an empty one leaves a null entry, which combine
        // skips.
        made = &helper_records_.back();
    }
    if (task.shrink) {
        shrunk_[task.source] = made;
    } else if (task.beam) {
        beamed_[static_cast<size_t>(task.number - 1)] = made;
    } else {
        constructed_[static_cast<size_t>(task.number - 1)] = made;
        // Each constructive program asks for the beam, for a program shorter than it.
        const long length = made ? instruction_count(made->fields) : 0;
        if (length > 0) {
            helper_task beam = task;
            beam.beam = true;
            // The beam is asked only for programs shorter than the constructive one. A
            // constructive program of 40 instructions asks for at most 39.
            beam.max_length = static_cast<int>(length) - 1;
            tasks_.push_back(beam);
        }
    }
    combine();
    reconcile_bounds();
    version_++;
}

long portfolio::tasks_left() const {
    std::lock_guard<std::mutex> hold(lock_);
    // The beams queued count as one, the one that can run next, and none while one runs.
    const long beams = std::count_if(tasks_.begin(), tasks_.end(), [](const helper_task& t) { return t.beam; });
    // For example, with 3 queued tasks of which 2 are beams, no beam running and 1 task running,
    // the count is 3 - 2 + 1 + 1 = 3.
    return static_cast<long>(tasks_.size()) - beams + (beams > 0 && beams_running_ == 0) + tasks_running_;
}

long portfolio::tasks_running() const {
    std::lock_guard<std::mutex> hold(lock_);
    return tasks_running_;
}

void portfolio::take_helper_record(const std::string& text, uint64_t rank) {
    const std::vector<raw_record> raws = split_output(text).records;
    located_record located;
    std::string problem;
    // A helper's output must hold exactly one record that parses and computes the S-box it prints;
    // anything else is treated as a broken invariant, not as bad data.
    if (raws.size() != 1 || !parse_record(raws[0], located.fields, problem) || !computes_printed_sbox(located.fields))
        broken_invariant("a helper's record does not parse or compute its S-box: " + problem);
    located.rank = rank;
    const record_kind kind = kind_of(located);
    const bool shrunk = kind == record_kind::shrunk;
    // by_rank_.at throws when the source's rank was never taken, so a shrink task can only come
    // from a record that take stored.
    located.file = shrunk ? by_rank_.at(rank & base_mask)->file : "";
    located.id = std::string(kind_names[static_cast<int>(kind)]) + ":" + std::to_string(located.fields.number);
    if (clock_started_)
        found_seconds_[rank] = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    helper_records_.push_back(std::move(located));
}

void portfolio::combine() {
    // Starts again from the member records' bests, then lets the helper and proved records
    // compete. This way a helper record never stays in search_results_.
    results_ = search_results_;
    for (const std::vector<const located_record*>* helped : {&constructed_, &beamed_})
        for (const located_record* c : *helped)
            if (c) consider_record(*c, results_, accepted_);
    for (const located_record* c : proved_) consider_record(*c, results_, accepted_);
    std::set<uint64_t> stepped;
    for (const auto& stairs : stairs_)
        for (const auto& [rank, step] : stairs) stepped.insert(rank);
    // A shrunk record counts only while its source's rank is still on some stairs. Once a shorter
    // record pushes the source off, its shrunk form drops out too.
    for (uint64_t rank : stepped) {
        const auto at = shrunk_.find(rank);
        if (at != shrunk_.end() && at->second) consider_record(*at->second, results_, accepted_);
    }
}

const located_record* portfolio::source_of(const located_record& r) const {
    if (kind_of(r) != record_kind::shrunk) return nullptr;
    const auto at = by_rank_.find(r.rank & base_mask);
    return at == by_rank_.end() ? nullptr : at->second;
}

std::string portfolio::source_text(const located_record& r) const {
    const record_kind kind = kind_of(r);
    if (kind == record_kind::constructive) return "constructive";
    if (kind == record_kind::beam) return "beam search";
    if (kind == record_kind::proved)
        return "prove member " + std::to_string(member_of(r)) + " (length " +
               std::to_string(instruction_count(r.fields)) + ")";
    const member_plan by = plan(member_of(r));
    const std::string search = "member " + std::to_string(by.member) + " (" + limits_label(by.limits) + ", seed " +
                               std::to_string(by.seed) + ") record " + std::to_string(r.fields.number);
    if (kind == record_kind::search) return search;
    const located_record* source = source_of(r);
    return "shrunk from " + search + " (" + std::to_string(source ? instruction_count(source->fields) : 0) +
           " instructions)";
}

std::string portfolio::take_output(long member, const std::string& output) {
    std::lock_guard<std::mutex> hold(lock_);
    return take(member, output);
}

// The whole output is read again on each call, so records already taken are skipped by number. On
// a bad record, the error text is returned and the records before it stay taken.
std::string portfolio::take(long member, const std::string& output) {
    member_report& m = report_of(member);
    const std::string file = output_of(member);
    for (const raw_record& raw : split_output(output).records) {
        // A record cut short is still being written; it is skipped and taken again on a later call
        // once it is whole.
        if (is_cut_short(raw)) continue;
        located_record located;
        record& r = located.fields;
        std::string problem;
        if (!parse_record(raw, r, problem)) return file + ": " + problem;
        if (r.number <= m.records) continue;
        // Numbers must follow on with no gap, and must fit in the 32 number bits of the rank.
        if (r.number != m.records + 1 || r.number >= (1L << number_bits))
            return file + ": record " + std::to_string(r.number) + " follows record " + std::to_string(m.records);
        if (!computes_printed_sbox(r))
            return file + ": record " + std::to_string(r.number) + ": the program does not compute the S-box it prints";
        located.file = file;
        located.id = std::to_string(member) + ":" + std::to_string(r.number);
        // The record's rank has no kind bits, so kind_of reads it as the kind whose value is 0.
        located.rank = static_cast<uint64_t>(member) << number_bits | static_cast<uint64_t>(r.number);
        if (clock_started_)
            found_seconds_[located.rank] =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
        records_.push_back(std::move(located));
        const located_record& taken = records_.back();
        // by_rank_ keeps a pointer to the stored record, which shrunk records and source_of look
        // up later.
        by_rank_[taken.rank] = &taken;
        // A record that goes on no stairs changes no best, so the findings are combined again
        // only when one does.
        bool matched = false, climbed = false;
        for (size_t i = 0; i < search_results_.size(); i++) {
            named_result& n = search_results_[i];
            for (int inverse = 0; inverse < 2; inverse++) {
                const long length = consider(taken, inverse ? n.inverse : n.sbox, accepted_,
                                             inverse ? n.of_inverse : n.direct);
                if (length < 0) continue;
                matched = true;
                // A record that goes on the stairs is shrunk, once.
                if (!climb(stairs_[2 * i + inverse], taken, length)) continue;
                climbed = true;
                // shrunk_ marks the source at once with null, so a record that climbs both the
                // direct and the inverse stairs queues one shrink only.
                if (!shrunk_.count(taken.rank)) {
                    shrunk_[taken.rank] = nullptr;
                    helper_task t;
                    t.shrink = true;
                    t.number = taken.fields.number;
                    t.source = taken.rank;
                    t.program = taken.fields;
                    tasks_.push_back(std::move(t));
                }
            }
        }
        if (!matched) unmatched_++;
        if (climbed) {
            combine();
            reconcile_bounds();
        }
        // Updated record by record, so an error on a later record keeps this count at the last
        // good one.
        m.records = r.number;
        version_++;
    }
    return "";
}

member_report& portfolio::report_of(long member) {
    auto at = members_.find(member);
    // A member first heard of gets a report built from its plan.
    if (at == members_.end()) at = members_.emplace(member, member_report{plan(member)}).first;
    return at->second;
}

void portfolio::member_started(long member) {
    std::lock_guard<std::mutex> hold(lock_);
    report_of(member).running = true;
    version_++;
}

void portfolio::member_ended(long member, bool complete, double seconds) {
    std::lock_guard<std::mutex> hold(lock_);
    member_report& m = report_of(member);
    m.running = false;
    m.complete = complete;
    // Only a complete pass keeps its time; -1 stands for none.
    m.seconds = complete ? seconds : -1;
    version_++;
}

void portfolio::members_stopped() {
    std::lock_guard<std::mutex> hold(lock_);
    for (auto& [k, m] : members_)
        if (m.running) m.running = false;
    proofs_running_.clear();
    version_++;
}

void portfolio::take_bounds(std::vector<proven_bounds> bounds, const std::string& path) {
    std::lock_guard<std::mutex> hold(lock_);
    proofs_.push_back({path, std::move(bounds), false});
    reconcile_bounds();
    version_++;
}

std::string portfolio::refusal() const {
    std::lock_guard<std::mutex> hold(lock_);
    return refusal_;
}

proven_bounds portfolio::bounds_of(size_t sbox) const {
    proven_bounds highest;
    for (size_t t = 0; t < definition_.provers.size(); t++) {
        const prove_target& target = definition_.provers[t];
        // The start bound, raised by every length decided without a program.
        const int bound = std::max(target.start_bound, decided_none_[t] + 1);
        if (target.values == results_[sbox].sbox) highest.direct = std::max(highest.direct, bound);
        if (target.values == results_[sbox].inverse) highest.inverse = std::max(highest.inverse, bound);
    }
    for (const proof_source& p : proofs_) {
        if (p.refused) continue;
        // The bounds of a source are indexed by named result, like results_.
        highest.direct = std::max(highest.direct, p.bounds[sbox].direct);
        highest.inverse = std::max(highest.inverse, p.bounds[sbox].inverse);
    }
    return highest;
}

void portfolio::reconcile_bounds() {
    for (proof_source& p : proofs_)
        for (size_t i = 0; i < p.bounds.size() && i < results_.size() && !p.refused; i++)
            for (const bool inverse : {false, true}) {
                const shortest& s = inverse ? results_[i].of_inverse : results_[i].direct;
                const int bound = inverse ? p.bounds[i].inverse : p.bounds[i].direct;
                // A bound is broken when a checked program is shorter than it. The whole source is
                // then refused once, and bounds_of ignores it from then on.
                if (p.refused || !s.holder || s.length >= bound) continue;
                refusal_ += "--proofs: " + printable(p.path) + " is refused: it says no program shorter than " +
                            std::to_string(bound) + " computes " + shown_name(results_[i].name) +
                            (inverse ? "'s inverse" : "") + ", but the find holds a checked program of " +
                            std::to_string(s.length) + " instructions; its bounds are not shown (prove it again)\n";
                p.refused = true;
            }
}

bool portfolio::prove_complete(long number) const {
    std::lock_guard<std::mutex> hold(lock_);
    const auto at = proofs_run_.find(number);
    return at != proofs_run_.end() && at->second.complete;
}

bool portfolio::prove_moot(const prove_plan& p) const {
    std::lock_guard<std::mutex> hold(lock_);
    const prove_target& t = definition_.provers[static_cast<size_t>(p.target)];
    const int found = decided_found_[static_cast<size_t>(p.target)];
    // A prove plan of length L is moot when proving has already found a program of at most L for
    // its target, or when any held best for the same S-box values is that short.
    if (found >= 0 && found <= p.length) return true;
    for (const named_result& n : results_)
        for (const shortest* held : {&n.direct, &n.of_inverse})
            if ((held == &n.direct ? n.sbox : n.inverse) == t.values && held->holder && held->length <= p.length)
                return true;
    return false;
}

void portfolio::prove_started(long number) {
    std::lock_guard<std::mutex> hold(lock_);
    proofs_run_[number] = prove_outcome{};
    proofs_running_.insert(number);
    version_++;
}

void portfolio::prove_ended(const prove_plan& p, const prove_outcome& o) {
    std::lock_guard<std::mutex> hold(lock_);
    proofs_running_.erase(p.number);
    proofs_run_[p.number] = o;
    version_++;
    // An incomplete or skipped proof decides nothing.
    if (!o.complete || o.skipped) return;
    const size_t t = static_cast<size_t>(p.target);
    if (!o.found) {
        // With no program at length L, every length up to L is taken as decided empty; the largest
        // such L is kept.
        decided_none_[t] = std::max(decided_none_[t], p.length);
        return;
    }
    // The walk of a length stops at the first program it meets, which may be shorter when the
    // shorter lengths were not all decided first.
    const int found_length = static_cast<int>(o.program.size());
    // The found program may be shorter than the plan's length, so its own size is what is kept,
    // and the smallest of these.
    decided_found_[t] = decided_found_[t] < 0 ? found_length : std::min(decided_found_[t], found_length);
    take_helper_record(proved_record(p, o, definition_.provers[t]),
                       kind_rank(record_kind::proved, static_cast<uint64_t>(p.number) << number_bits));
    proved_.push_back(&helper_records_.back());
    combine();
    reconcile_bounds();
}

void portfolio::start_clock() {
    std::lock_guard<std::mutex> hold(lock_);
    started_ = std::chrono::steady_clock::now();
    clock_started_ = true;
}

member_plan portfolio::plan(long member) const {
    member_plan p = schedule_.plan_of(member);
    // The schedule's plan names the searched list by index; that index is replaced here by the
    // S-box values.
    p.sbox = definition_.searched[static_cast<size_t>(p.sbox)];
    return p;
}

member_plan portfolio::plan_of_holder(const shortest& s) const {
    // Constructive and beam records name no member, so they give an empty plan.
    return s.holder && kind_of(*s.holder) != record_kind::constructive && kind_of(*s.holder) != record_kind::beam
               ? plan(member_of(*s.holder))
               : member_plan{};
}

bool portfolio::complete(long member) const {
    std::lock_guard<std::mutex> hold(lock_);
    const auto at = members_.find(member);
    return at != members_.end() && at->second.complete;
}

long portfolio::members_done() const {
    std::lock_guard<std::mutex> hold(lock_);
    long done = 0;
    // Only completed passes count; members still running or stopped within their pass do not.
    for (const auto& [k, m] : members_) done += m.complete;
    return done;
}

uint64_t portfolio::version() const {
    std::lock_guard<std::mutex> hold(lock_);
    return version_;
}

// "members done: 14 (0-13)", the same per limit setting, and the members running or stopped
// within their pass, whose records so far count.
