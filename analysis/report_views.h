// sbtool report's findings as the views show them: what search outputs tell beyond their
// records (whether one of them is a finished exhaustive search, which S-boxes it searched for,
// whether its list holds every input-bit order of an S-box), the JSON document and the page.
#pragma once

#include <string>
#include <vector>

#include <iosfwd>

#include "analysis/shortest.h"
#include "formats/sbox_text.h"

struct exhaustive_finding {
    std::string complete;    // a file of a complete exhaustive run, empty when none
    int max_length = 0;      // its length limit
    std::vector<sbox_values> listed;  // what that run searched for
    std::string unfinished;  // a file of an exhaustive run that has not finished
};

// The first complete exhaustive run among the files, and the first unfinished one.
exhaustive_finding exhaustive_files(const std::vector<std::string>& files);
// Whether a complete exhaustive run searched for the S-box: it is on that run's list up to the
// order of its input and output bits.
bool searched_whole(const exhaustive_finding& e, const sbox_values& sbox);
// Whether the list lacks one of the S-box's 24 input-bit permutations (up to the order of the
// output bits). A program for a missing one counts for the S-box in a report, yet the
// exhaustive pass did not search for it, so it may be shorter than what the pass found.
bool lacks_input_orders(const exhaustive_finding& e, const sbox_values& sbox);

// The report as one JSON document: the files, the exhaustive run that covers them, per named
// S-box the shortest program for it and its inverse, and the records that compute none.
void write_report_json(const std::vector<std::string>& files, const std::vector<named_result>& results,
                       const std::vector<const located_record*>& unmatched, const exhaustive_finding& e,
                       std::ostream& out);
// The page of sbtool report --html: each program found as "record 3 of prgs1b.txt".
std::string report_page_text(const std::vector<std::string>& files, const std::vector<named_result>& results);
