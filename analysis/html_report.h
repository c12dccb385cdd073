// The HTML report: one self-contained page (inline SVG and CSS, no script, nothing fetched)
// that shows, per S-box, its analysis, its difference and linear tables as heat maps, and the
// best program for it and for its inverse as a circuit and as C code, with how it was found and
// the proven lower bound where one is known (sbtool report --html, and report.html of a find).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "formats/record.h"
#include "formats/sbox_text.h"
#include "analysis/shortest.h"

// The best program held for an S-box, as the page shows it.
struct report_program {
    record fields;        // the record that holds it: its program and locked registers
    program_match match;  // how the program computes the S-box
    long length = 0;      // its instructions, with a not per constant bit
    std::string source;   // how it was found, in words ("record 3 of prgs1b.txt")
};

struct report_sbox {
    std::string name;  // as the user gave it: any bytes, escaped where shown
    sbox_values sbox{};
    sbox_values inverse{};
    std::optional<report_program> direct, of_inverse;
    // Proven lower bounds on the length of a program for the S-box and for its inverse.
    std::optional<long> bound, inverse_bound;
};

struct report_page {
    std::string generator;           // the program that writes the page, in its second line
    std::string title;               // the heading
    std::vector<std::string> notes;  // paragraphs under the heading
    std::vector<report_sbox> sboxes;
};

// The page's program for a shortest one held (none when nothing holds it).
std::optional<report_program> report_program_of(const shortest& s, const std::string& source);

// The whole page. Every name and text from the user is escaped, so that the page shows them
// as they are and they cannot add markup.
std::string html_report(const report_page& page);

// The name of the page a find writes into its directory.
constexpr const char* find_report_name = "report.html";
// The generator line of that page.
constexpr const char* find_report_generator = "sbtool find";

// DIR/report.html when it exists and is not a page a find wrote (a file that is not plain, or
// whose first two lines are not those of the find's page), so that a find never writes over a
// user's file; empty otherwise.
std::string foreign_report_file(const std::string& dir);
