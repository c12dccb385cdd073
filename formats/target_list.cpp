/*
 * Checks a target list's text before the search's loader reads it: read_target_list reads the file
 * and passes the whole text to check_target_list. The check first refuses a byte order mark or a
 * search output, then tests each whitespace-separated token as a decimal value 0..15, and counts
 * the values so that a last S-box with fewer than sixteen is reported at the line where it began.
 */
#include "formats/target_list.h"

#include <cctype>

#include "formats/input_file.h"
#include "formats/sbox_text.h"
#include "formats/tool.h"

namespace {

// The search writes "Parameters " first and a "found " line for every record.
bool looks_like_search_output(const std::string& text) {
    return text.compare(0, 11, "Parameters ") == 0 || text.compare(0, 6, "found ") == 0 ||
           text.find("\nfound ") != std::string::npos;
}

bool is_separator(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

void check_target_list(const std::string& text, const std::string& name) {
    const std::string shown = printable(name);
    // The search reads the list itself and takes no mark, so it is named rather than skipped.
    if (text.compare(0, 3, utf8_byte_order_mark) == 0)
        data_error(shown + ": starts with a UTF-8 byte order mark, which the search cannot read: save the list "
                           "without it");
    if (looks_like_search_output(text))
        data_error(shown + ": it looks like a search output (prgs1b.txt), not a target list");
    size_t line = 1, values = 0, record_line = 0;
    for (size_t i = 0; i < text.size();) {
        if (is_separator(text[i])) {
            line += text[i++] == '\n';
            continue;
        }
        const size_t start = i;
        while (i < text.size() && !is_separator(text[i])) ++i;
        parse_decimal_value(text.substr(start, i - start), shown + ": line " + std::to_string(line));
        // values counts the tokens before this one, so record_line holds the line of each S-box's
        // first value; with 20 values, the 17th sets it and S-box 2 is reported as ending after 4.
        if (values++ % 16 == 0) record_line = line;
    }
    if (values == 0) data_error(shown + ": no S-box (a target list holds sixteen values per S-box)");
    if (values % 16 != 0)
        data_error(shown + ": line " + std::to_string(record_line) + ": S-box " + std::to_string(values / 16 + 1) +
                   " ends after " + std::to_string(values % 16) + " of its sixteen values (the list is cut short)");
}

std::string read_target_list(const std::string& path) {
    std::string text = read_input(path, target_list_file);
    check_target_list(text, path);
    return text;
}
