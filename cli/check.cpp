// sbtool check: re-checks every record of a search output against the register machine, the
// algebraic normal form and, optionally, the target list the search ran on.
#include <algorithm>
#include <cstdio>
#include <deque>
#include <memory>
#include <ostream>
#include <sstream>

#include "classes/quikfnd3.h"
#include "foundation/anf.h"
#include "search/targets.h"
#include "formats/args.h"
#include "run/class_load.h"
#include "formats/json.h"
#include "formats/record.h"
#include "formats/sbox_text.h"
#include "formats/target_list.h"
#include "analysis/record_check.h"
#include "cli/commands.h"

namespace {

// Printed on its own when the command line asks for help, before any file is loaded.
const char* const help_text =
    "usage: sbtool check [--targets LIST] [--json] [FILE]\n"
    "\n"
    "Checks every record of a search output FILE (default prgs1b.txt, - for standard input) on\n"
    "its own: runs the program on the register machine from the start state and checks that the\n"
    "locked registers (the first numbers of lines 4 to 7) hold the truth tables printed, that the\n"
    "degree and ANF printed are those of each truth table and \" o \" their minimum (at most 3),\n"
    "that line 8 is the S-box of the four tables (a bijection) and line 9 its inverse, and that\n"
    "the program has the length given after \" r \".\n"
    "\n"
    "  --targets LIST   also load LIST (the sb2.txt the search ran on; - for standard input) as\n"
    "                   the search does and check the row after \" n \", the \" p \" rows (input\n"
    "                   permutations) and the \" in \" rows (input permutations of the inverse);\n"
    "                   the \" t \" totals depend on the search's history and are checked for\n"
    "                   their form only. A directory, a search output, a file without an S-box,\n"
    "                   a last S-box with fewer than sixteen values and a value that is not a\n"
    "                   decimal number 0..15 (such as +12 or 65548) are refused.\n"
    "  --json           print one JSON document instead: {\"file\", \"records\": [{\"line\",\n"
    "                   \"record\", \"result\", \"problem\", and for a record that could be read\n"
    "                   \"sbox\" (as printed, hexadecimal; null when a value is not 0..15),\n"
    "                   \"length\", \"program\"}], \"passed\", \"failed\"}\n"
    "\n"
    "Prints one line per record, OK or its first mismatch, and a final \"N passed, N failed\"\n"
    "line. A last record cut short (the search was stopped while writing it) is reported as\n"
    "incomplete and counts neither way. Exit status 1 when any record fails, and when FILE holds\n"
    "no complete record (then it prints nothing, and says why on standard error).\n";

// --targets takes a list path; --json is a bare flag.
const std::vector<option_spec> options = {{"targets", "LIST"}, {"json", nullptr}};

// One line of check's report: a record or a stray line, and its verdict.
struct verdict {
    // The line on which the record or the stray line starts; the verdicts are sorted by it before
    // printing.
    size_t line;
    long number;          // the record's report number, -1 for a stray line or an unreadable first line
    const char* result;   // "OK", "FAIL" or "incomplete"
    std::string problem;  // what failed, empty otherwise
    std::string text;     // the report line
    // Points into read_fields; a deque keeps existing elements in place on push_back, so these
    // pointers stay valid while more records are added.
    const record* fields = nullptr;  // the record as read, when it could be read
};

// Writes the verdicts as one JSON object; a record's sbox, length and program appear only when it
// could be read.
void write_json(const std::string& path, const std::vector<verdict>& verdicts, size_t passed, size_t failed,
                std::ostream& out) {
    json_writer json(out);
    json.begin_object().key("file").value(path).key("records").begin_array();
    for (const verdict& v : verdicts) {
        json.begin_object().key("line").value(static_cast<long>(v.line)).key("record");
        // A stray line or a first line without "found N" has no report number and gets null.
        if (v.number >= 0)
            json.value(v.number);
        else
            json.null();
        json.key("result").value(v.result).key("problem");
        if (v.problem.empty())
            json.null();
        else
            json.value(v.problem);
        if (v.fields) {
            // A record may print values outside 0..15, which have no hexadecimal digit.
            json.key("sbox");
            if (in_range(v.fields->sbox))
                json.value(hex_text(v.fields->sbox));
            else
                json.null();
            json.key("length").value(v.fields->length);
            json.key("program").begin_array();
            for (const ot& x : v.fields->program) json.value(instruction_text(x));
            json.end_array();
        }
        json.end_object();
    }
    json.end_array();
    // The counts are size_t; they are cast to long for the writer.
    json.key("passed").value(static_cast<long>(passed)).key("failed").value(static_cast<long>(failed)).end_object();
    json.finish();
}

// The report number of a "found N ..." line, or -1.
long report_number_of(const std::string& first_line) {
    long number = -1;
    if (std::sscanf(first_line.c_str(), "found %ld", &number) != 1) return -1;
    return number;
}

}  // namespace

// Loads the optional target list first, so a bad list is refused before the output is read; then
// judges stray lines and records, sorts the verdicts into file order and prints them with the
// totals.
int check_command(const std::vector<std::string>& args, std::ostream& out, std::ostream&) {
    const command_line line = parse_command_line(args, options);
    if (line.help) {
        out << help_text;
        return 0;
    }
    const std::string path = output_operand(line);
    std::unique_ptr<class_tables> targets;
    if (line.has("targets")) {
        const std::string list = line.value_or("targets", "");
        // Without --targets the pointer stays null and first_mismatch gets nullptr, so only the
        // checks that need no list are made.
        targets = load_target_list(read_target_list(list), list);
    }
    const output_file file = load_search_output(path);
    size_t passed = 0, failed = 0;
    std::vector<verdict> verdicts;
    std::deque<record> read_fields;  // the records the verdicts point to
    // Every line outside a record counts as a failure.
    for (const stray_line& s : file.stray) {
        const std::string problem = "not part of a record: \"" + printable(s.text) + "\"";
        verdicts.push_back({s.line, -1, "FAIL", problem, "line " + std::to_string(s.line) + ": FAIL " + problem});
        ++failed;
    }
    for (const raw_record& raw : file.records) {
        // The name is the first line up to " r "; when " r " is missing, find gives npos and the
        // whole line is used.
        const std::string name = printable(raw.lines[0].substr(0, raw.lines[0].find(" r ")));
        const std::string head = name + " (line " + std::to_string(raw.first_line) + "): ";
        const long number = report_number_of(raw.lines[0]);
        // A record cut short is reported but counts as neither passed nor failed.
        if (is_cut_short(raw)) {
            verdicts.push_back({raw.first_line, number, "incomplete", "",
                                head + "incomplete (the file ends inside the record)"});
            continue;
        }
        record r;
        std::string problem;
        // When the record cannot be read, parse_record's problem stands and the verdict has no
        // fields.
        const bool readable = parse_record(raw, r, problem);
        if (readable) {
            // A readable record is judged by its first mismatch alone; an empty string means it
            // passed.
            problem = first_mismatch(r, targets.get());
            read_fields.push_back(r);
        }
        verdicts.push_back({raw.first_line, number, problem.empty() ? "OK" : "FAIL", problem,
                            head + (problem.empty() ? "OK" : "FAIL " + problem),
                            readable ? &read_fields.back() : nullptr});
        // The conditional names one of the two counters, and that one is incremented.
        ++(problem.empty() ? passed : failed);
    }
    // Stray lines were added before the records; sorting by line puts both in file order, and the
    // stable sort keeps the order of equal lines.
    std::stable_sort(verdicts.begin(), verdicts.end(),
                     [](const verdict& a, const verdict& b) { return a.line < b.line; });
    std::ostringstream text;
    if (line.flag("json")) {
        write_json(path, verdicts, passed, failed, text);
    } else {
        for (const verdict& v : verdicts) text << v.text << "\n";
        text << passed << " passed, " << failed << " failed\n";
    }
    out << text.str();
    // Incomplete records do not affect the status; only a failure gives status_bad_data.
    return failed ? status_bad_data : 0;
}
