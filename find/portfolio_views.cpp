// The views of a find's findings: find.txt, find.json, the files of code, report.html, the live
// table's lines and what the library hands over.
#include <algorithm>
#include <sstream>

#include "analysis/emit.h"
#include "analysis/html_report.h"
#include "analysis/svg.h"
#include "find/portfolio.h"
#include "find/portfolio_parts.h"
#include "formats/json.h"
#include "formats/names.h"
#include "formats/tool.h"

namespace {

// "0-13, 15, 17-18": a set of members as ranges.
std::string ranges_text(const std::vector<long>& members) {
    std::string text;
    for (size_t i = 0; i < members.size();) {
        // A run grows while each next member is one more than the last, and the loop resumes after
        // the run. For {0,1,2,5,7,8} the runs are 0-2, 5 and 7-8, giving "0-2, 5, 7-8". Input must
        // be ascending for runs to join, and an empty list gives "". Callers pass members gathered
        // from std::map and std::set keys, so the order holds.
        size_t j = i;
        while (j + 1 < members.size() && members[j + 1] == members[j] + 1) j++;
        text += (text.empty() ? "" : ", ") + std::to_string(members[i]) +
                (j > i ? "-" + std::to_string(members[j]) : "");
        i = j + 1;
    }
    return text;
}

// "-" stands for a named S-box or inverse for which nothing is held yet, in find.txt and the live
// table alike.
std::string length_text(const shortest& s) {
    return s.holder ? std::to_string(s.length) : "-";
}

// The member of the holder, "3s" when shrunk from a record of member 3, "c" when constructive.
std::string member_text(const shortest& s) {
    // Reads the kind of the holder. Constructive and beam programs have no member, so they show
    // "c" and "b". A prove member's program shows "p" plus its number, such as "p3". A shrunk
    // record shows its member with "s", and a search record shows the plain member number.
    if (!s.holder) return "-";
    const record_kind kind = kind_of(*s.holder);
    if (kind == record_kind::constructive) return "c";
    if (kind == record_kind::beam) return "b";
    if (kind == record_kind::proved) return "p" + std::to_string(member_of(*s.holder));
    return std::to_string(member_of(*s.holder)) + (kind == record_kind::shrunk ? "s" : "");
}

// Only search and shrunk holders show a record number, taken from the holder's own record fields.
// Constructive, proved and beam programs show "-".
std::string number_text(const shortest& s) {
    return s.holder && kind_of(*s.holder) != record_kind::constructive && kind_of(*s.holder) != record_kind::proved &&
                   kind_of(*s.holder) != record_kind::beam
               ? std::to_string(s.holder->fields.number)
               : "-";
}

// Decides whether find.txt prints its legend for c, s and p. Any held kind other than search
// counts, so a beam program alone also prints this legend.
bool any_helper_holds(const std::vector<named_result>& results) {
    for (const named_result& n : results)
        for (const shortest* s : {&n.direct, &n.of_inverse})
            if (s->holder && kind_of(*s->holder) != record_kind::search) return true;
    return false;
}

// Gates the separate "member b" legend line, so it appears only when a beam program is actually
// named somewhere.
bool any_beam_holds(const std::vector<named_result>& results) {
    for (const named_result& n : results)
        for (const shortest* s : {&n.direct, &n.of_inverse})
            if (s->holder && kind_of(*s->holder) == record_kind::beam) return true;
    return false;
}

// Beside a length: ">= B" for a proven bound B, "shortest" when the length meets it.
std::string bound_text(const shortest& s, int bound) {
    // A bound of -1 means none is known, shown as "-". Otherwise meets() decides whether the held
    // length reaches the bound ("shortest"); when it does not, the bound is shown as ">= B".
    if (bound < 0) return "-";
    return meets(s, bound) ? "shortest" : ">= " + std::to_string(bound);
}

// The bound key is null when there is no bound. The met key is written even then, with whatever
// meets() returns for -1.
void write_bound(json_writer& json, const char* key, const char* met_key, const shortest& s, int bound) {
    json.key(key);
    if (bound >= 0) json.value(bound);
    else json.null();
    json.key(met_key).value(meets(s, bound));
}

// The sum needs both programs. With lengths 14 and 15 it gives "29"; if either side is missing it
// gives "-".
std::string sum_text(const named_result& n) {
    if (!n.direct.holder || !n.of_inverse.holder) return "-";
    return std::to_string(n.direct.length + n.of_inverse.length);
}

// Exactly three deadlines are written, from deadline[0] to deadline[2] of the limits.
void write_limits(json_writer& json, const search_limits& l) {
    json.key("max_length").value(l.length);
    json.key("deadlines").begin_array().value(l.deadline[0]).value(l.deadline[1]).value(l.deadline[2]).end_array();
}

// A shortest program: how it was found ("search", "shrunk" or "constructive"), and for a member's
// record or one shrunk from it the member, record, file, seed and limits (null when
// constructive); a shrunk one also has the length it was shrunk from.
void write_shortest(json_writer& json, const shortest& s, const std::string& code_file, const member_plan& plan,
                    const located_record* source, const std::map<uint64_t, double>& found_seconds) {
    // A named S-box or inverse with no program becomes JSON null, not an object.
    if (!s.holder) {
        json.null();
        return;
    }
    const record& r = s.holder->fields;
    const record_kind kind = kind_of(*s.holder);
    json.begin_object();
    json.key("length").value(s.length);
    json.key("how").value(kind_names[static_cast<int>(kind)]);
    // Proved, constructive and beam programs keep the same member keys as null, so every shortest
    // object has the same keys. Only a proved one adds prove_member.
    if (kind == record_kind::proved) {
        for (const char* key : {"member", "record", "file", "seed", "max_length", "deadlines"}) json.key(key).null();
        json.key("prove_member").value(member_of(*s.holder));
    } else if (kind == record_kind::constructive || kind == record_kind::beam) {
        for (const char* key : {"member", "record", "file", "seed", "max_length", "deadlines"}) json.key(key).null();
    } else {
        // Search and shrunk records take member, seed and limits from the plan the caller found
        // for the holder (plan_of_holder). The file is the holder's own file.
        json.key("member").value(plan.member);
        json.key("record").value(r.number);
        json.key("file").value(s.holder->file);
        json.key("seed").value(static_cast<long long>(plan.seed));
        write_limits(json, plan.limits);
    }
    // Only a shrunk record whose source is known gets the length it had before shrinking, counted
    // from the source record's instructions.
    if (kind == record_kind::shrunk && source) json.key("shrunk_from_length").value(instruction_count(source->fields));
    json.key("record_sbox").value(hex_text(r.sbox));
    json.key("wiring").begin_object();
    json.key("inputs").values(s.match.how.reads);
    json.key("outputs").values(output_registers(s.match.how, r.locks));
    json.key("input_xor").value(s.match.in_xor);
    json.key("output_xor").value(s.match.out_xor);
    json.key("text").value(match_wiring_text(s.match, r.locks));
    json.end_object();
    json.key("program").begin_array();
    for (const ot& x : r.program) json.value(instruction_text(x));
    json.end_array();
    // The direct program and the inverse share one code file, NAME.c, because code() writes both
    // into it.
    json.key("code").value(code_file);
    json.key("found_seconds");
    // Seconds are looked up by the holder's rank. They exist only for records taken after
    // start_clock, so a program found by an earlier run writes null.
    const auto found = found_seconds.find(s.holder->rank);
    if (found != found_seconds.end()) json.value(found->second, 3);
    else json.null();
    json.end_object();
}

// How the code's comment names where a program came from, as find.txt does: "member 3, record
// 5", with ", shrunk" for a shrunk one, or "a constructive program".
std::string code_source(const located_record& r) {
    // Gives the source as named in the comment of each generated function. For example, a record
    // shrunk from member 3's record 5 reads "member 3, record 5, shrunk".
    const record_kind kind = kind_of(r);
    if (kind == record_kind::constructive) return "a constructive program";
    if (kind == record_kind::beam) return "the beam search";
    if (kind == record_kind::proved) return "prove member " + std::to_string(member_of(r));
    return "member " + std::to_string(member_of(r)) + ", record " + std::to_string(r.fields.number) +
           (kind == record_kind::shrunk ? ", shrunk" : "");
}


}  // namespace

// Unlocked: the caller must already hold lock_. Each known member lands in exactly one list: done
// if complete, else running, else stopped. Only complete members count toward their setting, and
// plan.setting indexes the schedule's settings.
std::string portfolio::done_text() const {
    std::vector<long> done, running, stopped;
    std::vector<long> per_setting(schedule_.settings().size(), 0);
    for (const auto& [k, m] : members_) {
        if (m.complete) per_setting[m.plan.setting]++;
        (m.complete ? done : m.running ? running : stopped).push_back(k);
    }
    std::string text = "members done: " + std::to_string(done.size()) +
                       (done.empty() ? "" : " (" + ranges_text(done) + ")") + "\nby limits:";
    for (size_t s = 0; s < per_setting.size(); s++)
        text += (s ? ", " : " ") + limits_label(schedule_.settings()[s].limits) + " " + std::to_string(per_setting[s]);
    text += "\n";
    if (!running.empty()) text += "running (their records so far count): " + ranges_text(running) + "\n";
    if (!stopped.empty()) text += "stopped within their pass (their records so far count): " + ranges_text(stopped) + "\n";
    // Prove members count as done only when their outcome is complete. Running or stopped ones are
    // not listed here.
    if (definition_.proving) {
        std::vector<long> proved;
        for (const auto& [j, o] : proofs_run_)
            if (o.complete) proved.push_back(j);
        text += "prove members done: " + std::to_string(proved.size()) +
                (proved.empty() ? "" : " (" + ranges_text(proved) + ")") + "\n";
    }
    return text;
}

// Everything below reads shared state, so the whole text is built under one hold of lock_. That is
// also why done_text and source_text are the unlocked helpers.
std::string portfolio::text() const {
    std::lock_guard<std::mutex> hold(lock_);
    std::ostringstream out;
    const std::vector<int>& searched = definition_.searched;
    out << "S-boxes: " << results_.size() << " named (variants: " << variants_text(definition_.variants)
        << "), members shared between their lists by estimated work\n";
    // Lists are printed only when fewer lists than named S-boxes are searched, for example when an
    // S-box is named together with its inverse. Otherwise each S-box has its own list and this
    // section is skipped.
    if (searched.size() != results_.size()) {
        // Some S-boxes share a list (one named with its inverse): the lists, each with the
        // S-boxes it serves.
        for (size_t l = 0; l < searched.size(); l++) {
            std::string names;
            for (size_t i = 0; i < results_.size(); i++)
                if (definition_.list_of[i] == static_cast<int>(l))
                    names += (names.empty() ? "" : ", ") + shown_name(results_[i].name);
            out << "list " << l << " for " << names << "\n";
        }
    }
    out << done_text() << "\n";
    // Narrow headers, so that the table fits 80 columns with names of up to 11 characters.
    std::vector<std::vector<std::string>> rows = {
        {"name", "sbox", "len", "member", "record", "inverse", "member", "record", "sum"}};
    // The bound columns are inserted at 3, then at 7. The second index already counts the first
    // insertion, so each "bound" lands right after its own length (len, bound, …, inverse, bound).
    // Swapping the two inserts would misplace the columns.
    if (shows_bounds()) {
        rows[0].insert(rows[0].begin() + 3, "bound");
        rows[0].insert(rows[0].begin() + 7, "bound");
    }
    for (size_t i = 0; i < results_.size(); i++) {
        const named_result& n = results_[i];
        rows.push_back({shown_name(n.name), hex_text(n.sbox), length_text(n.direct), member_text(n.direct),
                        number_text(n.direct), length_text(n.of_inverse), member_text(n.of_inverse),
                        number_text(n.of_inverse), sum_text(n)});
        if (!shows_bounds()) continue;
        // These row inserts use the same indices and order as the header, so cells stay under
        // their headings.
        rows.back().insert(rows.back().begin() + 3, bound_text(n.direct, bounds_of(i).direct));
        rows.back().insert(rows.back().begin() + 7, bound_text(n.of_inverse, bounds_of(i).inverse));
    }
    print_columns(rows, out);
    if (shows_bounds())
        out << "(bound: no shorter program exists, as sbtool prove proved; shortest: the length meets it)\n";
    if (any_helper_holds(results_))
        out << "(member c: a constructive program; 3s: a record of member 3, shrunk; p3: the program of prove "
               "member 3)\n";
    if (any_beam_holds(results_)) out << "(member b: a program of the beam search)\n";
    std::string wirings;
    // Wirings are listed per held program, direct then inverse. code_names_ is indexed in step
    // with results_, so the file named matches that S-box's C file.
    for (size_t i = 0; i < results_.size(); i++) {
        const named_result& n = results_[i];
        for (const shortest* s : {&n.direct, &n.of_inverse}) {
            if (!s->holder) continue;
            wirings += shown_name(n.name) + (s == &n.of_inverse ? " inverse" : "") + ": " + source_text(*s->holder) +
                       ", in " + code_names_[i] + ".c\n    " + match_wiring_text(s->match, s->holder->fields.locks) +
                       "\n";
        }
    }
    if (!wirings.empty()) out << "\n" << wirings;
    out << "\nrecords that compute no named S-box: " << unmatched_ << "\n";
    return out.str();
}

// The JSON is built under one hold of lock_, so all the S-boxes, members and prove members in it
// come from a single moment.
std::string portfolio::json() const {
    std::lock_guard<std::mutex> hold(lock_);
    std::ostringstream out;
    json_writer json(out);
    json.begin_object();
    json.key("variants").value(variants_text(definition_.variants));
    json.key("sboxes").begin_array();
    for (size_t i = 0; i < results_.size(); i++) {
        const named_result& n = results_[i];
        const std::string file = code_names_[i] + ".c";
        json.begin_object();
        json.key("name").value(n.name);
        json.key("sbox").value(hex_text(n.sbox));
        json.key("inverse").value(hex_text(n.inverse));
        json.key("shortest");
        write_shortest(json, n.direct, file, plan_of_holder(n.direct),
                       n.direct.holder ? source_of(*n.direct.holder) : nullptr, found_seconds_);
        json.key("inverse_shortest");
        write_shortest(json, n.of_inverse, file, plan_of_holder(n.of_inverse),
                       n.of_inverse.holder ? source_of(*n.of_inverse.holder) : nullptr, found_seconds_);
        json.key("sum");
        if (n.direct.holder && n.of_inverse.holder) json.value(n.direct.length + n.of_inverse.length);
        else json.null();
        if (shows_bounds()) {
            write_bound(json, "lower_bound", "proven_shortest", n.direct, bounds_of(i).direct);
            write_bound(json, "inverse_lower_bound", "inverse_proven_shortest", n.of_inverse, bounds_of(i).inverse);
        }
        json.end_object();
    }
    json.end_array();
    json.key("unmatched").value(unmatched_);
    json.key("members").begin_array();
    // Members appear in ascending member number, because members_ is a std::map.
    for (const auto& [k, m] : members_) {
        json.begin_object();
        json.key("member").value(k);
        // The member's plan.sbox picks, in results_, the named S-box whose table is written for
        // this member.
        json.key("sbox").value(hex_text(results_[static_cast<size_t>(m.plan.sbox)].sbox));
        json.key("seed").value(static_cast<long long>(m.plan.seed));
        write_limits(json, m.plan.limits);
        json.key("complete").value(m.complete);
        json.key("pass_seconds");
        if (m.seconds >= 0) json.value(m.seconds, 3);
        else json.null();
        json.key("records").value(m.records);
        json.end_object();
    }
    json.end_array();
    json.key("prove_members").begin_array();
    // Prove members appear in ascending number. An incomplete outcome reads "running" while the
    // member is in proofs_running_, and "stopped" otherwise. A complete one reads skipped, found
    // or none, in that order of precedence.
    for (const auto& [j, o] : proofs_run_) {
        const prove_plan p = prove_schedule_.plan_of(j);
        const prove_target& t = definition_.provers[static_cast<size_t>(p.target)];
        json.begin_object().key("prove_member").value(j).key("sbox").value(hex_text(t.values));
        json.key("inverse").value(t.inverse).key("length").value(p.length).key("outcome");
        json.value(!o.complete ? (proofs_running_.count(j) ? "running" : "stopped")
                   : o.skipped ? "skipped"
                   : o.found   ? "found"
                               : "none");
        json.key("nodes").value(static_cast<long long>(o.nodes)).end_object();
    }
    json.end_array().end_object().finish();
    return out.str();
}

// Copies the results out under the lock, so callers can use them without holding the portfolio.
std::vector<held_sbox> portfolio::found() const {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<held_sbox> all;
    for (size_t i = 0; i < results_.size(); i++) {
        const named_result& n = results_[i];
        held_sbox f{n.name, n.sbox, n.inverse, {}, {}};
        const proven_bounds bounds = bounds_of(i);
        for (const shortest* s : {&n.direct, &n.of_inverse}) {
            held_program& p = s == &n.direct ? f.direct : f.of_inverse;
            // The bound is filled in even when no program is held, so a caller sees a proven bound
            // for a side that has no program yet.
            p.lower_bound = s == &n.direct ? bounds.direct : bounds.inverse;
            if (!s->holder) continue;
            p.held = true;
            p.length = s->length;
            p.how = kind_names[static_cast<int>(kind_of(*s->holder))];
            for (const ot& x : s->holder->fields.program) p.program.push_back(instruction_text(x));
            // shortest is set only for held programs, so an unheld side stays false even when a
            // bound exists.
            p.shortest = meets(*s, p.lower_bound);
        }
        all.push_back(f);
    }
    return all;
}

// results_.at throws std::out_of_range for an index past the named S-boxes, instead of reading out
// of range. A missing program gives "".
std::string portfolio::code_of(size_t i, bool inverse, const std::string& lang) const {
    std::lock_guard<std::mutex> hold(lock_);
    const named_result& n = results_.at(i);
    const shortest& s = inverse ? n.of_inverse : n.direct;
    if (!s.holder) return "";
    return code_for(s.holder->fields, s.match, inverse ? n.inverse : n.sbox, lang,
                    code_names_[i] + (inverse ? "_inverse" : ""), code_source(*s.holder));
}

// Named S-boxes with neither a program nor an inverse program get no files at all. Every other
// named S-box gets NAME.c, then one or two files for each extra language.
std::vector<code_file> portfolio::code() const {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<code_file> files;
    for (size_t i = 0; i < results_.size(); i++) {
        const named_result& n = results_[i];
        if (!n.direct.holder && !n.of_inverse.holder) continue;
        // The first line of the C file is the head that foreign_code_file looks for, so the find
        // knows the file as its own and can write over it again.
        std::string text = "/* " + code_comment_name("c", n.name) + code_head_end(n) + "\n#include <stdint.h>\n";
        for (const shortest* s : {&n.direct, &n.of_inverse}) {
            const bool inverse = s == &n.of_inverse;
            text += "\n";
            if (!s->holder) {
                text += "/* No program for the " + std::string(inverse ? "inverse" : "S-box") + " has been found yet. */\n";
                continue;
            }
            text += c_function_for(s->holder->fields, s->match, inverse ? n.inverse : n.sbox,
                                   code_names_[i] + (inverse ? "_inverse" : ""), code_source(*s->holder));
        }
        files.push_back({code_names_[i] + ".c", text});
        for (const std::string& lang : code_languages_) {
            const std::string head =
                code_head_open(lang) + code_comment_name(lang, n.name) + code_head_rest(lang, n) + "\n\n";
            // Indexed by the bool inverse: 0 holds the S-box's code and 1 the inverse's.
            std::string programs[2];  // the code for the S-box and for its inverse
            for (const shortest* s : {&n.direct, &n.of_inverse}) {
                const bool inverse = s == &n.of_inverse;
                const std::string none =
                    "No program for the " + std::string(inverse ? "inverse" : "S-box") + " has been found yet.";
                // A missing side still gets a placeholder, as an SVG note for svg or a comment
                // line in the language, so each file shows both sides.
                if (!s->holder) programs[inverse] = lang == "svg" ? note_svg(none) : code_comment_line(lang, none) + "\n";
                else
                    programs[inverse] = code_for(s->holder->fields, s->match, inverse ? n.inverse : n.sbox, lang,
                                                 code_names_[i] + (inverse ? "_inverse" : ""), code_source(*s->holder));
            }
            const std::vector<std::string> names = code_file_names(code_names_[i], lang);
            // With one file name, both programs share one file. Two names (the svg pictures) split
            // them, with the same head on each.
            if (names.size() == 1) {
                files.push_back({names[0], head + programs[0] + "\n" + programs[1]});
            } else {
                files.push_back({names[0], head + programs[0]});
                files.push_back({names[1], head + programs[1]});
            }
        }
    }
    return files;
}

// "c" is dropped because code() always writes the C file itself. Keeping it here would emit the C
// code twice. Other languages are kept in the order and number given.
void portfolio::set_code_languages(const std::vector<std::string>& langs) {
    std::lock_guard<std::mutex> hold(lock_);
    code_languages_.clear();
    for (const std::string& lang : langs)
        if (lang != "c") code_languages_.push_back(lang);
}

std::string portfolio::html() const {
    std::lock_guard<std::mutex> hold(lock_);
    report_page page{find_report_generator, "S-box programs of sbtool find", {}, {}};
    // The report's notes are the lines of done_text, the same member summary that find.txt prints.
    std::istringstream done(done_text());
    for (std::string line; std::getline(done, line);) page.notes.push_back(line);
    // Maps the -1 of "no bound" to an empty optional, and any other bound to its value.
    const auto bound = [](int b) { return b < 0 ? std::optional<long>() : std::optional<long>(b); };
    for (size_t i = 0; i < results_.size(); i++) {
        const named_result& n = results_[i];
        const auto program = [this](const shortest& s) {
            return report_program_of(s, s.holder ? source_text(*s.holder) : "");
        };
        const proven_bounds b = bounds_of(i);
        page.sboxes.push_back({n.name, n.sbox, n.inverse, program(n.direct), program(n.of_inverse), bound(b.direct),
                               bound(b.inverse)});
    }
    return html_report(page);
}

// Returns separate lines, not one text, by splitting the printed table and then adding the summary
// lines.
std::vector<std::string> portfolio::live_lines() const {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<std::vector<std::string>> rows = {{"name", "sbox", "length", "member", "inverse", "member"}};
    if (shows_bounds()) {
        // These inserts follow the same rule as find.txt: after the first insert at 3, index 6
        // falls right after the inverse length, so each "proven" column follows its length.
        rows[0].insert(rows[0].begin() + 3, "proven");
        rows[0].insert(rows[0].begin() + 6, "proven");
    }
    for (size_t i = 0; i < results_.size(); i++) {
        const named_result& n = results_[i];
        rows.push_back({shown_name(n.name, 60), hex_text(n.sbox), length_text(n.direct), member_text(n.direct),
                        length_text(n.of_inverse), member_text(n.of_inverse)});
        if (!shows_bounds()) continue;
        rows.back().insert(rows.back().begin() + 3, bound_text(n.direct, bounds_of(i).direct));
        rows.back().insert(rows.back().begin() + 6, bound_text(n.of_inverse, bounds_of(i).inverse));
    }
    std::ostringstream table;
    print_columns(rows, table);
    std::vector<std::string> lines;
    std::string line;
    for (std::istringstream in(table.str()); std::getline(in, line);) lines.push_back(line);
    const size_t settings = schedule_.settings().size();
    // Unlike done_text, a member counts toward running only while its running flag is set. Stopped
    // members appear in neither count.
    std::vector<long> done(settings, 0), running(settings, 0);
    for (const auto& [k, m] : members_) {
        if (m.complete) done[m.plan.setting]++;
        if (m.running) running[m.plan.setting]++;
    }
    // Each setting shows as its limits label, then done, then running in brackets, such as "LABEL
    // 3 (1)". Settings are joined by a comma and two spaces.
    line = "members done (running):";
    for (size_t s = 0; s < settings; s++)
        line += (s ? ",  " : " ") + limits_label(schedule_.settings()[s].limits) + " " + std::to_string(done[s]) +
                " (" + std::to_string(running[s]) + ")";
    lines.push_back(line);
    if (definition_.proving) {
        long proved = 0;
        // The bool complete adds 1 for each finished prove member.
        for (const auto& [j, o] : proofs_run_) proved += o.complete;
        std::string deciding;
        // Each running prove member is shown as its target's name, " inverse" when it targets the
        // inverse, and the length it decides, such as "NAME inverse at 12".
        for (long j : proofs_running_) {
            const prove_plan p = prove_schedule_.plan_of(j);
            const prove_target& t = definition_.provers[static_cast<size_t>(p.target)];
            deciding += (deciding.empty() ? "" : ", ") + shown_name(results_[static_cast<size_t>(t.sbox)].name, 20) +
                        (t.inverse ? " inverse" : "") + " at " + std::to_string(p.length);
        }
        lines.push_back("prove members done: " + std::to_string(proved) +
                        (deciding.empty() ? "" : "; deciding " + deciding));
    }
    return lines;
}
