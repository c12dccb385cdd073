// sbtool best: the shortest program found for every S-box of one or more search outputs.
#include <algorithm>
#include <map>
#include <ostream>
#include <sstream>

#include "classes/quikfnd3.h"
#include "sbox/permute.h"
#include "formats/args.h"
#include "formats/json.h"
#include "formats/record.h"
#include "formats/sbox_text.h"
#include "cli/commands.h"

namespace {

// Printed on its own when the command line asks for help, before any FILE is read.
const char* const help_text =
    "usage: sbtool best [--json] [FILE...]\n"
    "\n"
    "Lists every S-box reached in the search output FILEs (default prgs1b.txt; - for standard\n"
    "input) with the shortest program found for it, one line each, sorted by the S-box's values:\n"
    "\n"
    "  s S(0)  S(1)  ...  S(15)  r LENGTH  found REPORT[  t TOTAL]  hex HEX\n"
    "\n"
    "REPORT is the report number of the earliest record of that length. TOTAL is LENGTH plus\n"
    "the length of the shortest program for the inverse S-box, given when the inverse is\n"
    "reached too. HEX is the S-box as sixteen hexadecimal digits, S(0) first. As in the search, a program counts for the inverse when it computes it up to\n"
    "the order of the input bits and of the output bits, since renaming registers is free.\n"
    "\n"
    "Several FILEs (say, runs with different seeds) are merged: REPORT is then FILE:NUMBER, and\n"
    "of programs of the same length the one of the earlier FILE is named.\n"
    "\n"
    "  --json  print one JSON document instead: {\"sboxes\": [...]}, one object per line above\n"
    "          with the S-box in hexadecimal and as values, the length, the file and report\n"
    "          number, the total (or null) and the program as instruction strings\n"
    "\n"
    "A last record cut short (the search was stopped while writing it) is skipped; any other\n"
    "malformed record and a record whose program does not compute the S-box it prints are\n"
    "errors (sbtool check says more), and so is a FILE with no record (but that of a finished\n"
    "exhaustive search, which shows that there is none).\n";

// The only option, --json, is a flag that takes no value.
const std::vector<option_spec> options = {{"json", nullptr}};

using coordinate_set = std::array<unsigned short, 4>;

// The four output truth tables as words, sorted, so that two S-boxes differing only in the order
// of their output bits give the same key: words (c, a, d, b) and (a, b, c, d) both become the same
// ascending set.
coordinate_set coordinates_of(const Sbox& s) {
    coordinate_set w = {bits_to_word(s.b[0]), bits_to_word(s.b[1]), bits_to_word(s.b[2]), bits_to_word(s.b[3])};
    std::sort(w.begin(), w.end());
    return w;
}

}  // namespace

// Reads all records, keeps for each exact S-box the shortest record, and for each coordinate set
// the shortest length; the second map serves to find the length of the inverse.
int best_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const command_line line = parse_command_line(args, options);
    if (line.help) {
        out << help_text;
        return 0;
    }
    const std::vector<located_record> records = read_records(output_operands(line), "best", true, err);
    std::map<sbox_values, const located_record*> best;
    std::map<coordinate_set, long> by_set;  // shortest length per coordinate set
    for (const located_record& located : records) {
        const record& r = located.fields;
        auto found = best.find(r.sbox);
        // Strict < keeps the record met first when lengths are equal, which gives the earlier FILE
        // when records arrive in file order.
        if (found == best.end() || r.length < found->second->fields.length) best[r.sbox] = &located;
        const coordinate_set set = coordinates_of(make_sbox(r.sbox));
        auto known = by_set.find(set);
        if (known == by_set.end() || r.length < known->second) by_set[set] = r.length;
    }
    std::ostringstream text;
    json_writer json(text);
    const bool as_json = line.flag("json");
    if (as_json) json.begin_object().key("sboxes").begin_array();
    // std::map iterates in ascending order of the values, which gives the sorted listing.
    for (const auto& [values, shortest] : best) {
        const record& r = shortest->fields;
        const Sbox inverse = make_sbox(values).inverse();
        long inverse_length = -1;
        // Tries all 24 orders of the four input bits of the inverse; with coordinates_of ignoring
        // output order, inverse_length ends as the least length known for the inverse up to both
        // orders, or stays -1 when none is known.
        for (int k = 0; k < 24; ++k) {
            auto known = by_set.find(coordinates_of(permuteSB4(inverse, k, 0)));
            if (known != by_set.end() && (inverse_length < 0 || known->second < inverse_length))
                inverse_length = known->second;
        }
        if (as_json) {
            json.begin_object();
            json.key("sbox").value(hex_text(values));
            json.key("values").values(values);
            json.key("length").value(r.length);
            json.key("file").value(shortest->file);
            json.key("record").value(r.number);
            json.key("total");
            if (inverse_length >= 0)
                json.value(r.length + inverse_length);
            else
                json.null();
            json.key("program").begin_array();
            for (const ot& x : r.program) json.value(instruction_text(x));
            json.end_array().end_object();
            // JSON mode writes no text line for this S-box.
            continue;
        }
        text << "s " << values_text(values) << "  r " << r.length << "  found " << shortest->id;
        if (inverse_length >= 0) text << "  t " << r.length + inverse_length;
        text << "  hex " << hex_text(values) << "\n";
    }
    if (as_json) json.end_array().end_object().finish();
    out << text.str();
    return 0;
}
