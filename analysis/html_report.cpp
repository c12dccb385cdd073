/*
 * Builds the HTML report as one string. html_report writes the head with the inline style, a
 * summary table whose rows link to anchors sbox-1, sbox-2 and on, and then one section per S-box:
 * analysis_table, the difference and linear heat maps, and program_section for the direct program
 * and then the inverse one. User text passes through esc or shown before it reaches the page.
 * foreign_report_file reads back the first two lines html_report writes, so the generator comment
 * also marks a page as the find's own.
 */
#include "analysis/html_report.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "analysis/emit.h"
#include "formats/names.h"
#include "analysis/relabel.h"
#include "analysis/sbox_properties.h"
#include "analysis/svg.h"

namespace {

// The page's style: readable on screen and in print, a circuit wider than the column scaled
// down to it (its viewBox keeps its proportions), so that the page never scrolls sideways.
const char* const style =
    "body{font-family:sans-serif;margin:1.5em auto;max-width:1200px;padding:0 1em;color:#222}\n"
    "h1{font-size:1.6em}h2{border-bottom:2px solid #2166ac;padding-bottom:.2em;margin-top:2em}\n"
    "h3{font-size:1.1em;margin-top:1.5em}\n"
    "table.figures{border-collapse:collapse;margin:.5em 0}\n"
    "table.figures th,table.figures td{text-align:left;padding:.15em .8em .15em 0;vertical-align:top}\n"
    "table.figures th{font-weight:normal;color:#555}\n"
    ".maps{display:flex;flex-wrap:wrap;gap:1.5em}\n"
    ".picture{margin:.5em 0}.picture svg{max-width:100%;height:auto}\n"
    "pre{background:#f6f8fa;border:1px solid #ddd;padding:.7em;overflow-x:auto;font-size:.85em}\n"
    "code,.mono{font-family:monospace}\n"
    ".none{color:#a00}.proven{color:#070;font-weight:bold}\n";

// Every user text (names, notes, sources, polynomials, wiring) passes through this wrapper before
// it enters the page.
std::string esc(const std::string& text) {
    return markup_escaped(text);
}

// A name as the page shows it: control characters made visible as a terminal shows them, then
// escaped for HTML.
std::string shown(const std::string& name) {
    return esc(shown_name(name));
}

// The sixteen values in decimal, separated by single spaces with none in front: values 1, 10, 4, …
// give "1 10 4 …".
std::string values_row(const sbox_values& v) {
    std::string text;
    for (int x = 0; x < 16; ++x) text += (x ? " " : "") + std::to_string(v[x]);
    return text;
}

// The value goes in as it is, so callers must escape user text or build their own markup, such as
// the mono spans.
void figure_row(std::ostream& out, const std::string& what, const std::string& value) {
    out << "<tr><th>" << what << "</th><td>" << value << "</td></tr>\n";
}

// analyze runs once per S-box. Fixed points are joined by spaces and shown as "none" when there
// are none, and each output bit gets a row with its degree and its escaped polynomial.
void analysis_table(const report_sbox& s, std::ostream& out) {
    const analysis a = analyze(s.sbox);
    const sbox_figures& f = a.figures;
    std::string fixed;
    for (int x : a.fixed_points) fixed += (fixed.empty() ? "" : " ") + std::to_string(x);
    out << "<table class=\"figures\">\n";
    figure_row(out, "S-box", "<span class=\"mono\">" + hex_text(s.sbox) + "</span> (" + values_row(s.sbox) + ")");
    figure_row(out, "inverse", "<span class=\"mono\">" + hex_text(s.inverse) + "</span> (" + values_row(s.inverse) + ")");
    figure_row(out, "involution", f.involution ? "yes" : "no");
    figure_row(out, "differential uniformity", std::to_string(f.uniformity));
    figure_row(out, "linearity / nonlinearity", std::to_string(f.linearity) + " / " + std::to_string(f.nonlinearity));
    figure_row(out, "branch numbers", "differential " + std::to_string(f.differential_branch) + ", linear " +
                                          std::to_string(f.linear_branch));
    figure_row(out, "fixed points", fixed.empty() ? "none" : fixed);
    for (int i = 0; i < 4; ++i)
        figure_row(out, "output bit " + std::to_string(i),
                   "degree " + std::to_string(a.degrees[i]) + ": <span class=\"mono\">" + esc(a.polynomials[i]) + "</span>");
    out << "</table>\n";
}

// What the page says of a program's length against the proven bound.
std::string bound_text(const std::optional<long>& bound, long length) {
    // With no known bound, nothing is added to the sentence.
    if (!bound) return "";
    // A program at or under the lower bound is proven shortest. A longer one states the gap: a
    // bound of 10 and a length of 12 give "Proven lower bound: 10 instructions (2 above it)."
    if (length <= *bound)
        return " <span class=\"proven\">Proven shortest: no program has fewer than " + std::to_string(*bound) +
               " instructions.</span>";
    return " Proven lower bound: " + std::to_string(*bound) + " instructions (" + std::to_string(length - *bound) +
           " above it).";
}

void program_section(const report_sbox& s, bool inverse, std::ostream& out) {
    // The inverse section reads of_inverse and inverse_bound instead of direct and bound. When
    // there is no program, the bound is still stated.
    const std::optional<report_program>& p = inverse ? s.of_inverse : s.direct;
    const std::optional<long>& bound = inverse ? s.inverse_bound : s.bound;
    out << "<h3>Best program for " << (inverse ? "the inverse of " : "") << shown(s.name) << "</h3>\n";
    if (!p) {
        out << "<p class=\"none\">No program found yet.</p>\n";
        if (bound) out << "<p>Proven lower bound: " << *bound << " instructions.</p>\n";
        return;
    }
    out << "<p><b>" << p->length << " instructions</b>, found as " << esc(p->source) << "." << bound_text(bound, p->length)
        << "</p>\n"
        << "<p>Wiring: <span class=\"mono\">" << esc(match_wiring_text(p->match, p->fields.locks)) << "</span></p>\n";
    // The circuit's ends come from the match: the registers read, and the in and out xor masks as
    // complemented inputs and outputs. The output registers are derived from the match and the
    // record's locked registers.
    circuit_ends ends;
    ends.reads = p->match.how.reads;
    ends.writers = output_registers(p->match.how, p->fields.locks);
    ends.in_not = p->match.in_xor;
    ends.out_not = p->match.out_xor;
    // The S-box this section's program computes: the inverse in the inverse section. It is handed
    // to c_function_for.
    const sbox_values& target = inverse ? s.inverse : s.sbox;
    out << "<div class=\"picture\">\n"
        << circuit_svg(p->fields.program, ends,
                       shown_name(s.name) + (inverse ? " inverse" : "") + ": " + std::to_string(p->length) +
                           " instructions")
        << "</div>\n";
    // The inverse function gets the suffix _inverse, so the two functions shown for one S-box have
    // different names.
    const std::string function = c_identifier_of(s.name, hex_text(s.sbox)) + (inverse ? "_inverse" : "");
    out << "<pre><code>" << esc(c_function_for(p->fields, p->match, target, function, p->source)) << "</code></pre>\n";
}

}  // namespace

// With no holder there is nothing held, and program_section then says no program was found yet.
std::optional<report_program> report_program_of(const shortest& s, const std::string& source) {
    if (!s.holder) return std::nullopt;
    return report_program{s.holder->fields, s.match, s.length, source};
}

std::string html_report(const report_page& page) {
    std::ostringstream out;
    // These first two lines are what foreign_report_file compares. Changing their text would make
    // a find treat its own earlier page as a user's file.
    out << "<!DOCTYPE html>\n<!-- written by " << esc(page.generator) << " -->\n"
        << "<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" << esc(page.title) << "</title>\n"
        << "<style>\n" << style << "</style>\n</head>\n<body>\n<h1>" << esc(page.title) << "</h1>\n";
    for (const std::string& note : page.notes) out << "<p>" << esc(note) << "</p>\n";
    // The bounds column appears once a bound is known.
    bool bounds = false;
    // The bounds column appears when any S-box has either bound. Its cells then read "direct /
    // inverse", with "-" for an unknown bound.
    for (const report_sbox& s : page.sboxes) bounds = bounds || s.bound || s.inverse_bound;
    out << "<table class=\"figures\">\n<tr><th>S-box</th><th>length</th><th>inverse length</th>"
        << (bounds ? "<th>proven lower bounds</th>" : "") << "</tr>\n";
    for (size_t k = 0; k < page.sboxes.size(); ++k) {
        const report_sbox& s = page.sboxes[k];
        const auto length = [](const std::optional<report_program>& p) {
            return p ? std::to_string(p->length) : std::string("-");
        };
        const auto bound = [](const std::optional<long>& b) { return b ? std::to_string(*b) : std::string("-"); };
        // The anchors count from 1, so k = 0 links to #sbox-1, matching the section ids written
        // below.
        out << "<tr><td><a href=\"#sbox-" << k + 1 << "\">" << shown(s.name) << "</a></td><td>" << length(s.direct)
            << "</td><td>" << length(s.of_inverse) << "</td>"
            << (bounds ? "<td>" + bound(s.bound) + " / " + bound(s.inverse_bound) + "</td>" : "") << "</tr>\n";
    }
    out << "</table>\n";
    for (size_t k = 0; k < page.sboxes.size(); ++k) {
        const report_sbox& s = page.sboxes[k];
        out << "<section class=\"sbox\" id=\"sbox-" << k + 1 << "\">\n<h2>" << shown(s.name) << "</h2>\n";
        analysis_table(s, out);
        // Both heat maps sit in the flex container, side by side where the width allows.
        out << "<div class=\"maps\">\n"
            << table_svg(difference_table(s.sbox), table_kind::difference, "Difference table of " + shown_name(s.name))
            << table_svg(linear_table(s.sbox), table_kind::linear, "Linear table of " + shown_name(s.name)) << "</div>\n";
        program_section(s, false, out);
        program_section(s, true, out);
        out << "</section>\n";
    }
    out << "</body>\n</html>\n";
    return out.str();
}

std::string foreign_report_file(const std::string& dir) {
    // An empty dir means the current directory, so the path is just report.html.
    const std::string path = (dir.empty() ? "" : dir + "/") + find_report_name;
    struct stat info;
    // lstat looks at a symbolic link itself rather than its target, so a link fails the
    // regular-file test and counts as foreign. When lstat fails (no such file), the empty result
    // means nothing needs guarding.
    if (::lstat(path.c_str(), &info) != 0) return "";
    std::ifstream file(path);
    std::string first, second;
    // The page counts as the find's own only when it is a regular file and both lines are read and
    // match. A shorter file, or one with other first lines, is foreign and its path is returned.
    const bool own = S_ISREG(info.st_mode) && std::getline(file, first) && std::getline(file, second) &&
                     first == "<!DOCTYPE html>" &&
                     second == "<!-- written by " + std::string(find_report_generator) + " -->";
    return own ? "" : path;
}
