// sbtool report: for each S-box the user names, the shortest program found for it and for its
// inverse in one or more search outputs, counting a program for every S-box it computes once its
// input bits and output bits are relabelled, and how to wire it for exactly that S-box.
#include <algorithm>
#include <array>
#include <ostream>
#include <set>
#include <sstream>

#include "formats/args.h"
#include "find/find_plan.h"
#include "analysis/html_report.h"
#include "formats/json.h"
#include "formats/names.h"
#include "formats/record.h"
#include "analysis/relabel.h"
#include "formats/sbox_text.h"
#include "analysis/shortest.h"
#include "analysis/report_views.h"
#include "cli/commands.h"
#include "run/search_setup.h"

namespace {

const char* const help_text =
    "usage: sbtool report --sboxes SBOX [--sboxes SBOX]... [--json] [--html PAGE] [FILE...]\n"
    "\n"
    "For each named S-box, the shortest program the search outputs FILE (default prgs1b.txt;\n"
    "- for standard input) hold for it and for its inverse. A record counts for an S-box T when\n"
    "its program computes T once its input bits and output bits are put in another order (which\n"
    "costs nothing): fed input bit reads[r] of T in register r, its output bit i is the record's\n"
    "output bit from[i]. No constant is added to inputs or outputs.\n"
    "\n"
    "  --sboxes SBOX  an S-box to report on, in any form sbtool --help gives, or @FILE (@- for\n"
    "                 standard input) for a file of them, one a line, where a \"# NAME\" comment\n"
    "                 after an S-box names it (otherwise its hexadecimal form is its name); may\n"
    "                 be given several times. Every S-box must be a bijection.\n"
    "  --json         print one JSON document instead: {\"files\", \"exhaustive\" (null, or the\n"
    "                 finished exhaustive FILE and its max_length), \"sboxes\": [{\"name\", \"sbox\",\n"
    "                 \"inverse\", \"shortest\", \"inverse_shortest\", \"sum\"}], \"unmatched\"}, each\n"
    "                 shortest program with its length, file, record, record_sbox (the S-box the\n"
    "                 record prints), wiring and instructions\n"
    "  --html PAGE    also write PAGE, one self-contained HTML page (no script, nothing fetched)\n"
    "                 with, per S-box, its analysis, its difference and linear tables as heat\n"
    "                 maps, and the shortest program for it and for its inverse as a circuit\n"
    "                 and as C code; PAGE is replaced whole\n"
    "\n"
    "Prints a table, one line per named S-box: its name, its hexadecimal form, the length of the\n"
    "shortest program for it (its instructions; a nop does not count) and the record that holds\n"
    "it, the same for its inverse, and the sum of the two lengths; \"-\" where none was found.\n"
    "Of programs of the same length the earliest record is named; with several FILEs a record\n"
    "is FILE:NUMBER. Then one line per program found, giving its wiring: \"rR=in[J]\", register\n"
    "R starts with input bit J, and \"out[I]=rR\", output bit I is read from register R. sbtool\n"
    "emit --sbox writes the code wired this way. The last line counts the records that compute\n"
    "none of the named S-boxes or their inverses.\n"
    "\n"
    "When a FILE comes from a finished exhaustive search (sbtool search --exhaustive, with its\n"
    "checkpoint FILE.checkpoint and the list it searched for, sb2.txt, beside it), \"none\" stands\n"
    "for an S-box on that list that the pass did not reach, and a line says what the pass\n"
    "covers: the programs of its own rules (start pairs, deadlines, outputs fixed when they\n"
    "appear) within its limits, for the S-boxes on its list only. A length shown is then the\n"
    "shortest such a program has for the list's variants of the S-box, not a proof that no\n"
    "program is shorter; sbtool prove proves lower bounds over every program. A report that\n"
    "counts a program for an input-bit permutation the list lacks names the S-boxes concerned.\n"
    "\n"
    "A record whose program does not compute the S-box it prints is an error (sbtool check says\n"
    "more), and so is a FILE with no record but that of a finished exhaustive search; a last\n"
    "record cut short is skipped.\n";

const std::vector<option_spec> options = {{"sboxes", "SBOX"}, {"json", nullptr}, {"html", "PAGE"}};

// "-" where no program was found; "none" where a complete exhaustive run that searched for the
// S-box shows that there is none.
std::string absent_text(const exhaustive_finding& e, const sbox_values& sbox) {
    return searched_whole(e, sbox) ? "none" : "-";
}

// A null holder means no record counted for the S-box; only then is the absence text used instead
// of the length.
std::string length_text(const shortest& s, const exhaustive_finding& e, const sbox_values& sbox) {
    return s.holder ? std::to_string(s.length) : absent_text(e, sbox);
}

// When the direct program is missing, its absence text is shown, whatever the inverse has; only
// when both exist is the sum printed. Example: lengths 12 and 14 give "26"; none found for the
// S-box gives "-" (or "none") even with an inverse of 14.
std::string sum_text(const named_result& n, const exhaustive_finding& e) {
    if (!n.direct.holder) return absent_text(e, n.sbox);
    if (!n.of_inverse.holder) return absent_text(e, n.inverse);
    return std::to_string(n.direct.length + n.of_inverse.length);
}

void print_text(const std::vector<named_result>& results, const std::vector<const located_record*>& unmatched,
                const exhaustive_finding& e, std::ostream& out) {
    // The first row is the header; print_columns lines up all rows, so each row must have the same
    // seven columns in this order.
    std::vector<std::vector<std::string>> rows = {
        {"name", "sbox", "length", "record", "inverse length", "inverse record", "sum"}};
    for (const named_result& n : results)
        rows.push_back({shown_name(n.name), hex_text(n.sbox), length_text(n.direct, e, n.sbox),
                        n.direct.holder ? n.direct.holder->id : "-", length_text(n.of_inverse, e, n.inverse),
                        n.of_inverse.holder ? n.of_inverse.holder->id : "-", sum_text(n, e)});
    print_columns(rows, out);
    // Wiring lines come per named S-box, direct program before inverse, and only for programs
    // found; the pointer comparison with &n.of_inverse is what adds the " inverse" label.
    std::string wirings;
    for (const named_result& n : results)
        for (const shortest* s : {&n.direct, &n.of_inverse}) {
            if (!s->holder) continue;
            wirings += shown_name(n.name) + (s == &n.of_inverse ? " inverse" : "") + ": record " + s->holder->id +
                       ": " + match_wiring_text(s->match, s->holder->fields.locks) + "\n";
        }
    // The blank separating line appears only when at least one wiring line was written.
    if (!wirings.empty()) out << "\n" << wirings;
    // A finished exhaustive file takes precedence: the unfinished notice is printed only when no
    // finished one was found.
    if (!e.complete.empty()) {
        out << "\n" << printable(e.complete) << " searched the whole tree of programs of up to " << e.max_length
            << " instructions\nunder the search's own rules (start pairs, deadlines, outputs fixed when they appear)\n"
               "for the S-boxes of its list: for an S-box on it, a length above is the shortest such a\n"
               "program has for the list's variants of it, and \"none\" means that none has one. Programs\n"
               "outside these rules may be shorter: sbtool prove proves lower bounds over every program.\n";
        // Lists only S-boxes (or inverses) that the finished pass searched for and whose list
        // lacks some input orders, comma-separated, with " inverse" on inverses.
        std::string lacking;
        for (const named_result& n : results)
            for (const sbox_values* s : {&n.sbox, &n.inverse})
                if (searched_whole(e, *s) && lacks_input_orders(e, *s))
                    lacking += (lacking.empty() ? "" : ", ") + shown_name(n.name) + (s == &n.inverse ? " inverse" : "");
        if (!lacking.empty())
            out << "The list lacks some input-bit permutations of: " << lacking
                << ".\nA program for one of them counts above but was not searched for, and may be shorter\n"
                   "(sbtool targets --perms lists them all).\n";
    } else if (!e.unfinished.empty())
        out << "\n" << printable(e.unfinished) << " is an exhaustive search that has not finished its pass.\n";
    // ids opens with " (" and joins the rest with single spaces; the closing ")" is added only
    // when there is at least one. Example: unmatched records 3 and 7 print "records that compute
    // no named S-box: 2 (3 7)".
    std::string ids;
    for (const located_record* r : unmatched) ids += (ids.empty() ? " (" : " ") + r->id;
    out << "\nrecords that compute no named S-box: " << unmatched.size() << (ids.empty() ? "" : ids + ")") << "\n";
}

}  // namespace

int report_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const command_line line = parse_command_line(args, options);
    if (line.help) {
        out << help_text;
        return 0;
    }
    // --sboxes is required even though it is an option: its absence is a usage error (status 2).
    if (!line.has("sboxes")) usage_error("missing option --sboxes");
    const std::vector<sourced_sbox> named = expand_sbox_args(line.values_of("sboxes"), true);
    // An @FILE with no S-boxes in it is bad data, not a usage error, since the option itself was
    // given.
    if (named.empty()) data_error("no S-boxes given (the files hold none)");
    const std::vector<std::string> files = output_operands(line);
    const std::vector<located_record> records = read_records(files, "report", true, err);
    std::vector<named_result> results = named_results(named);
    std::vector<const located_record*> unmatched;
    // A record that counts for none of the named S-boxes or their inverses is kept as unmatched;
    // the pointers stay valid because records is not changed after this loop.
    for (const located_record& located : records)
        if (!consider_record(located, results, {})) unmatched.push_back(&located);
    const exhaustive_finding e = exhaustive_files(files);
    // The report is built in memory and written to out only at the end, after the HTML page is
    // written, so a failure while making the page leaves nothing of the report on out.
    std::ostringstream text;
    if (line.flag("json"))
        write_report_json(files, results, unmatched, e, text);
    else
        print_text(results, unmatched, e, text);
    // The page gets only the files and results; the unmatched records and the exhaustive finding
    // are not passed to it.
    if (line.has("html")) write_whole_file(line.value_or("html", ""), report_page_text(files, results));
    out << text.str();
    return 0;
}
