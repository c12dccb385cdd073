/*
 * Turns the named S-boxes, their variants, limit settings and the prove switch into a
 * find_definition, and keeps it in four files of the find's directory. define_find builds each
 * S-box's target list and groups S-boxes whose lists hold the same lines, so one set of members
 * searches each distinct list. save_definition writes the files; load_definition reads them back
 * on a resume, taking S-boxes or variants given again for a lost file and rewriting what was
 * missing.
 */
#include "find/find_plan.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>

#include "foundation/whole_file.h"
#include "formats/input_file.h"
#include "run/search_setup.h"
#include "formats/target_list.h"
#include "formats/tool.h"

namespace {

const char* const sboxes_name = "sboxes.txt";
const char* const variants_name = "variants.txt";
const char* const limits_name = "limits.txt";
// "on" when prove members run beside the search's, "off" when not; a find without it has none.
const char* const provers_name = "provers.txt";

// An empty dir stands for the current directory, so the bare name is used.
std::string in(const std::string& dir, const std::string& name) {
    return dir.empty() ? name : dir + "/" + name;
}

// The named S-boxes as an @FILE: one a line, hexadecimal, with "# NAME" when it has a name.
std::string sboxes_file(const std::vector<sourced_sbox>& named) {
    std::string text;
    for (const sourced_sbox& s : named) text += hex_text(s.values) + (s.name.empty() ? "" : "  # " + s.name) + "\n";
    return text;
}

}  // namespace

accepted_constants constants_of(const variant_options& v) {
    return {v.in_xor, v.out_xor};
}

find_definition define_find(const std::vector<sourced_sbox>& named, const variant_options& variants,
                            const std::vector<limit_setting>& settings, bool proving) {
    find_definition d{named, variants, {}, {}, {}, settings, {}, proving, {}};
    if (proving) d.provers = prove_targets(named);
    // Compares each pair once by values alone, so the same S-box under two names or from two
    // places is refused; the error names both places.
    for (size_t i = 0; i < named.size(); i++)
        for (size_t k = 0; k < i; k++)
            if (named[i].values == named[k].values)
                data_error("S-box " + hex_text(named[i].values) + " is named twice (" + named[k].where + " and " +
                           named[i].where + ")");
    for (const sourced_sbox& one : named) {
        // Each S-box's variants form a list of their own; the capacity is checked before the text
        // is checked as the sb2.txt a member loads.
        const std::vector<Sbox> list = target_variants({one}, variants);
        const std::string faults = capacity_faults(count_list(list));
        if (!faults.empty()) data_error("the search cannot load the list of " + hex_text(one.values) + ": " + faults);
        std::ostringstream text;
        for (const Sbox& s : list) text << s << "\n";
        check_target_list(text.str(), "sb2.txt");
        d.lists.push_back(text.str());
    }
    // Lists are compared as sets of lines, so order does not matter: with inverse variants, S and
    // its inverse give the same set, so list_of is {0, 0} and searched is {0}.
    std::vector<std::set<std::string>> searched_lists;
    for (size_t i = 0; i < d.lists.size(); i++) {
        std::set<std::string> lines;
        std::istringstream text(d.lists[i]);
        for (std::string line; std::getline(text, line);) lines.insert(line);
        const auto shared = std::find(searched_lists.begin(), searched_lists.end(), lines);
        // A list not seen before leaves shared at the end, whose place equals the current size,
        // which the push below makes the place of this new list.
        d.list_of.push_back(static_cast<int>(shared - searched_lists.begin()));
        if (shared != searched_lists.end()) continue;
        searched_lists.push_back(std::move(lines));
        d.searched.push_back(static_cast<int>(i));
    }
    d.probes.assign(d.searched.size(), list_probe{});
    return d;
}

void save_definition(const std::string& dir, const find_definition& d) {
    // First, so that a find whose sboxes.txt is on disk has its limits.txt too.
    write_whole_file(in(dir, limits_name), limit_settings_text(d.settings) + "\n");
    write_whole_file(in(dir, sboxes_name), sboxes_file(d.named));
    write_whole_file(in(dir, variants_name), variants_text(d.variants) + "\n");
    write_whole_file(in(dir, provers_name), d.proving ? "on\n" : "off\n");
}

bool holds_find(const std::string& dir) {
    // Any one of these, the members folder included, marks a find, so one that has lost some files
    // is still recognized for a resume.
    for (const char* name : {sboxes_name, variants_name, limits_name, "find.txt", "members"})
        if (access(in(dir, name).c_str(), F_OK) == 0) return true;
    return false;
}

find_definition load_definition(const std::string& dir, const std::vector<sourced_sbox>& named_again,
                                const variant_options* variants_again,
                                const std::vector<limit_setting>* settings_again, const std::string& program) {
    const std::string where = dir.empty() ? std::string("here") : "in " + printable(dir);
    bool has_variants = false;
    const std::string variants = read_if_present(in(dir, variants_name), &has_variants);
    const bool has_sboxes = access(in(dir, sboxes_name).c_str(), F_OK) == 0;
    // holds_find checks these two files as well, so this refuses only a directory with none of the
    // five.
    if (!has_variants && !has_sboxes && !holds_find(dir))
        data_error("cannot resume: no find " + where + " (it keeps sboxes.txt and variants.txt): start it without --resume");
    const std::string go_on = program + " --resume" + (dir.empty() ? "" : " --dir " + shell_word(dir));
    if (!has_sboxes && named_again.empty())
        data_error("cannot resume: the find " + where + " has lost its sboxes.txt (the rest of it remains): give its " +
                   "S-boxes again, as find.txt names them: " + go_on + " SBOX...");
    if (!has_variants && !variants_again)
        data_error("cannot resume: the find " + where + " has lost its variants.txt (the rest of it remains): give " +
                   "its variants again, as find.txt names them: " + go_on + " --variants LIST");
    // An sboxes.txt that exists but cannot be read is refused here, before its S-boxes are read.
    if (has_sboxes && access(in(dir, sboxes_name).c_str(), R_OK) != 0)
        data_error("cannot resume: cannot read " + printable(in(dir, sboxes_name)));
    const std::vector<sourced_sbox> named =
        has_sboxes ? expand_sbox_args({"@" + in(dir, sboxes_name)}, true) : named_again;
    variant_options v;
    if (has_variants) {
        // Only the first line is read; a tool_error from read_variants becomes a resume error that
        // quotes it.
        const std::string words = variants.substr(0, variants.find('\n'));
        try {
            v = read_variants(words);
        } catch (const tool_error&) {
            data_error("cannot resume: variants.txt does not name variants (\"" + printable(words) + "\")");
        }
    } else {
        v = *variants_again;
    }
    if (named.empty()) data_error("cannot resume: sboxes.txt names no S-box");
    // limits.txt, when present, replaces the settings given again; those or the defaults stand
    // only when it is missing.
    std::vector<limit_setting> settings = settings_again ? *settings_again : default_settings();
    const bool has_limits = load_settings(dir, settings);
    bool has_provers = false;
    // The file must be exactly "on" or "off" with a newline; a missing file leaves the string
    // unequal to "on\n", so the find has no prove members.
    const std::string provers = read_if_present(in(dir, provers_name), &has_provers);
    if (has_provers && provers != "on\n" && provers != "off\n")
        data_error("cannot resume: provers.txt says neither on nor off (\"" + printable(provers) + "\")");
    const find_definition d = define_find(named, v, settings, provers == "on\n");
    // When any of the three was missing, all four files are written again from d, so the next
    // resume finds them; a missing provers.txt alone rewrites nothing.
    if (!has_sboxes || !has_variants || !has_limits) save_definition(dir, d);
    return d;
}

bool load_settings(const std::string& dir, std::vector<limit_setting>& settings) {
    bool has = false;
    const std::string text = read_if_present(in(dir, limits_name), &has);
    if (!has) return false;
    // As with variants.txt, only the first line counts, and a malformed one is a resume error.
    const std::string words = text.substr(0, text.find('\n'));
    try {
        settings = read_limit_settings(words);
    } catch (const tool_error&) {
        data_error("cannot resume: limits.txt does not name limit settings (\"" + printable(words) + "\")");
    }
    return true;
}

