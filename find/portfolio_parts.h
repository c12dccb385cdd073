// What the findings' bookkeeping and their views share: the names of the kinds of record,
// whether a length meets its bound, and how the files of code are headed and named.
#pragma once

#include <string>
#include <vector>

#include "analysis/shortest.h"

// "search", "shrunk", "constructive", "proved", "beam": a record_kind's name in find.json.
extern const char* const kind_names[5];
// Whether the program held meets the bound (a bound of -1: none).
bool meets(const shortest& s, int bound);
// The end of the first line of an S-box's C file, after its name.
std::string code_head_end(const named_result& n);
// The first line of an S-box's file of code in lang: how the comment opens, then its name, then
// the rest.
std::string code_head_open(const std::string& lang);
std::string code_head_rest(const std::string& lang, const named_result& n);
// The names of the files of code for stem in lang (two for the pictures of svg).
std::vector<std::string> code_file_names(const std::string& stem, const std::string& lang);
