/*
 * Derives from search output files what a report needs beyond the records, and writes the report
 * as JSON or as an HTML page. exhaustive_files picks the covering exhaustive run. searched_whole
 * and lacks_input_orders test an S-box against that run's list: the first uses find_relabelling,
 * and the second compares sorted coordinate words for each input order. write_report_json and
 * report_page_text walk the named results, giving a direct and an inverse shortest program per
 * S-box.
 */
#include "analysis/report_views.h"

#include <algorithm>
#include <array>
#include <set>

#include "analysis/relabel.h"
#include "analysis/html_report.h"
#include "formats/json.h"
#include "formats/record.h"

exhaustive_finding exhaustive_files(const std::vector<std::string>& files) {
    exhaustive_finding found;
    for (const std::string& f : files) {
        const run_kind kind = run_kind_of(f);
        // A complete run is taken only when its list is non-empty, and a complete run with an
        // empty list is taken neither as complete nor as unfinished. Later files of either kind
        // are ignored.
        if (kind.complete && !kind.listed.empty() && found.complete.empty()) {
            found.complete = f;
            found.max_length = kind.max_length;
            found.listed = kind.listed;
        } else if (kind.exhaustive && !kind.complete && found.unfinished.empty()) {
            found.unfinished = f;
        }
    }
    return found;
}

bool searched_whole(const exhaustive_finding& e, const sbox_values& sbox) {
    for (const sbox_values& listed : e.listed)
        if (find_relabelling(sbox, listed)) return true;
    return false;
}

namespace {

// The S-box's coordinate words in increasing order: equal for two S-boxes exactly when they
// differ only in the order of their output bits.
std::array<unsigned, 4> output_words(const sbox_values& s) {
    std::array<unsigned, 4> words{};
    for (int i = 0; i < 4; ++i)
        for (int x = 0; x < 16; ++x) words[i] |= ((static_cast<unsigned>(s[x]) >> i) & 1u) << x;
    // Sorting drops which output bit each word belongs to, so the set lookup below ignores output
    // order.
    std::sort(words.begin(), words.end());
    return words;
}

}  // namespace

bool lacks_input_orders(const exhaustive_finding& e, const sbox_values& sbox) {
    std::set<std::array<unsigned, 4>> listed;
    for (const sbox_values& l : e.listed) listed.insert(output_words(l));
    // Only reads is permuted, and from stays the identity because the sorted words already ignore
    // output order. With an empty list the first order is already missing, so the result is true.
    relabelling order{{0, 1, 2, 3}, {0, 1, 2, 3}};
    do {
        if (!listed.count(output_words(relabelled(sbox, order)))) return true;
    } while (std::next_permutation(order.reads.begin(), order.reads.end()));
    return false;
}

namespace {

void write_shortest(json_writer& json, const shortest& s) {
    // An S-box with no program held is written as JSON null.
    if (!s.holder) {
        json.null();
        return;
    }
    const record& r = s.holder->fields;
    json.begin_object();
    json.key("length").value(s.length);
    json.key("file").value(s.holder->file);
    json.key("record").value(r.number);
    json.key("record_sbox").value(hex_text(r.sbox));
    json.key("wiring").begin_object();
    json.key("inputs").values(s.match.how.reads);
    // The registers that hold each output bit of the named S-box, mapped through the record's
    // locks.
    json.key("outputs").values(output_registers(s.match.how, r.locks));
    json.key("text").value(match_wiring_text(s.match, r.locks));
    json.end_object();
    json.key("program").begin_array();
    for (const ot& x : r.program) json.value(instruction_text(x));
    json.end_array().end_object();
}

}  // namespace

void write_report_json(const std::vector<std::string>& files, const std::vector<named_result>& results,
                       const std::vector<const located_record*>& unmatched, const exhaustive_finding& e,
                       std::ostream& out) {
    json_writer json(out);
    json.begin_object();
    json.key("files").values(files);
    // With a complete exhaustive run, a null shortest means that no program exists.
    json.key("exhaustive");
    if (e.complete.empty()) json.null();
    else json.begin_object().key("file").value(e.complete).key("max_length").value(e.max_length).end_object();
    json.key("sboxes").begin_array();
    for (const named_result& n : results) {
        json.begin_object();
        json.key("name").value(n.name);
        json.key("sbox").value(hex_text(n.sbox));
        json.key("inverse").value(hex_text(n.inverse));
        json.key("shortest");
        write_shortest(json, n.direct);
        json.key("inverse_shortest");
        write_shortest(json, n.of_inverse);
        json.key("sum");
        // The sum is written only when a program is held for both the S-box and its inverse;
        // otherwise it is null.
        if (n.direct.holder && n.of_inverse.holder)
            json.value(n.direct.length + n.of_inverse.length);
        else
            json.null();
        json.end_object();
    }
    json.end_array();
    json.key("unmatched").begin_array();
    for (const located_record* r : unmatched)
        json.begin_object().key("file").value(r->file).key("record").value(r->fields.number).end_object();
    json.end_array().end_object().finish();
}

std::string report_page_text(const std::vector<std::string>& files, const std::vector<named_result>& results) {
    report_page page{"sbtool report", "S-box programs", {}, {}};
    std::string names;
    for (const std::string& f : files) names += (names.empty() ? "" : ", ") + f;
    // The names are joined with commas, as in "a.txt, b.txt", and the verb takes "s" only for a
    // single file.
    page.notes.push_back("The shortest programs that " + names + " hold" + (files.size() == 1 ? "s" : "") +
                         " for each S-box and its inverse, counting a program for every S-box it computes once "
                         "its input and output bits are put in another order.");
    for (const named_result& n : results) {
        const auto source = [](const shortest& s) {
            // The text is empty when no record holds a program for that S-box.
            return s.holder ? "record " + std::to_string(s.holder->fields.number) + " of " + s.holder->file : "";
        };
        page.sboxes.push_back({n.name, n.sbox, n.inverse, report_program_of(n.direct, source(n.direct)),
                               report_program_of(n.of_inverse, source(n.of_inverse)), std::nullopt, std::nullopt});
    }
    return html_report(page);
}
