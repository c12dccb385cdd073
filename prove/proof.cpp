/*
 * Reads the options of sbtool prove, keeps a proof's progress in prove.txt and prove.json, and
 * drives the search for each S-box one instruction count at a time. The proof constructor checks
 * the options, claims the directory and either starts a fresh record or loads the old one;
 * load_proof accepts a kept program only after running it through computed_by. run then asks a
 * prover to decide lengths upward from each S-box's lower bound, with one transposition table
 * shared across S-boxes, and saves both files after each length it decides.
 */
#include "prove/proof.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>

#include "foundation/machine_memory.h"
#include "foundation/out_of_memory.h"
#include "foundation/whole_file.h"
#include "formats/input_file.h"
#include "formats/json.h"
#include "formats/names.h"
#include "formats/tool.h"
#include "run/search_options.h"
#include "run/search_setup.h"
#include "search/interrupt.h"

namespace prove {

namespace {

// "512M", "4G", "65536K" or plain bytes; at least 1M.
size_t read_memory(const std::string& text) {
    // digits is where the first non-digit sits. A unit is taken only when that is the last
    // character, at least one digit comes before it, and it is K, M or G in either case. Example:
    // "512M" gives digits 3, shift 20 and 512 << 20 bytes; "65536" has no non-digit, so its shift
    // is 0.
    const size_t digits = text.find_first_not_of("0123456789");
    const std::string units = "KMG";
    const char last = static_cast<char>(std::toupper(static_cast<unsigned char>(text.empty() ? ' ' : text.back())));
    const bool unit = digits != std::string::npos && digits + 1 == text.size() && digits > 0 &&
                      units.find(last) != std::string::npos;
    const int shift = !unit ? 0 : 10 * (1 + static_cast<int>(units.find(last)));
    const std::string number = text.substr(0, unit ? digits : std::string::npos);
    // The checks run left to right, so stoull never sees an empty string. At most 12 digits keeps
    // stoull in range, and the number is capped so the shifted size stays within 2^50. Anything
    // under 1 MiB is refused, and so is a stray non-digit such as "12x" or "4GB", which fails the
    // unit test.
    if (number.empty() || number.size() > 12 || (digits != std::string::npos && !unit) ||
        std::stoull(number) > (size_t{1} << (50 - shift)) || (std::stoull(number) << shift) < (size_t{1} << 20))
        usage_error("--memory takes a size from 1M up, such as 512M or 4G, not \"" + printable(text) + "\"");
    return static_cast<size_t>(std::stoull(number)) << shift;
}

// Each comma-separated name switches its cut off and the rest stay on; an empty text leaves every
// cut on, and a name given twice does no harm.
prove_cuts read_without(const std::string& text) {
    prove_cuts cuts;
    // The option word "independent" sets the commuting cut.
    const std::pair<const char*, bool*> words[] = {{"symmetry", &cuts.symmetry},   {"table", &cuts.table},
                                                   {"one-step", &cuts.one_step},   {"two-step", &cuts.two_step},
                                                   {"degree", &cuts.degree},       {"injectivity", &cuts.injectivity},
                                                   {"independent", &cuts.commuting}};
    std::stringstream list(text);
    std::string word;
    while (std::getline(list, word, ',')) {
        bool known = false;
        for (const auto& [name, flag] : words)
            if (word == name) {
                known = true;
                *flag = false;
            }
        // Any unknown name ends the command, including an empty one between two commas.
        if (!known)
            usage_error("--without takes some of symmetry, table, one-step, two-step, degree, injectivity and "
                        "independent separated by commas, not \"" + printable(text) + "\"");
    }
    return cuts;
}

// The variants a proof supports; constants XORed to inputs or outputs are refused.
variant_options read_prove_variants(const std::string& text) {
    const variant_options v = read_variants(text);
    if (v.in_xor || v.out_xor)
        usage_error("--variants: sbtool prove supports none, inverse and perms; in-xor and out-xor are not "
                    "proved (leave them out)");
    return v;
}

// Each entry holds a flag, its argument name (null for a switch), its help and a setter.
// whole_number_value and duration_value refuse out-of-range text before a setter stores it.
const std::vector<proof_option> table = {
    {"dir", "DIR",
     "where prove.txt and prove.json are kept (default: the current\n"
     "directory; made when it does not exist)",
     [](proof_options& o, const std::string& t) { o.dir = t; }},
    {"threads", "N",
     "threads sharing the walk and its table (default: the cores this\n"
     "process may use)",
     [](proof_options& o, const std::string& t) { o.threads = static_cast<int>(whole_number_value("threads", t, 1, 4096)); }},
    {"time", "DURATION",
     "end after DURATION: 90s, 10m, 2h or plain seconds; the length in\n"
     "progress is lost",
     [](proof_options& o, const std::string& t) { o.seconds = duration_value("time", t); }},
    {"time-each", "DURATION",
     "give each S-box at most DURATION, then go on with the next (its\n"
     "length in progress is lost; --resume gives it another turn)",
     [](proof_options& o, const std::string& t) { o.seconds_each = duration_value("time-each", t); }},
    {"up-to", "N", "decide lengths up to N at most (default: until the shortest is found)",
     [](proof_options& o, const std::string& t) { o.up_to = static_cast<int>(whole_number_value("up-to", t, 0, 64)); }},
    {"variants", "LIST",
     "none, or some of inverse and perms separated by commas (default\n"
     "inverse,perms): a program counts when it computes the S-box, its\n"
     "inverse or an input-bit permutation of either, as sbtool find has them",
     [](proof_options& o, const std::string& t) {
         // variants_given records that the user chose variants, so a resume can refuse ones that
         // differ from the file's.
         o.variants = read_prove_variants(t);
         o.variants_given = true;
     }},
    {"memory", "SIZE",
     "the table of states known to fail: 512M, 4G, ... (default 2G, or a\n"
     "quarter of the machine's memory when that is less)",
     [](proof_options& o, const std::string& t) { o.memory = read_memory(t); }},
    {"without", "CUTS",
     "for measuring: leave out some of symmetry, table, one-step, two-step,\n"
     "degree, injectivity and independent (commas between them); the\n"
     "answers stay the same",
     [](proof_options& o, const std::string& t) { o.cuts = read_without(t); }},
    {"resume", nullptr, "go on with the proof in DIR from the last length decided",
     [](proof_options& o, const std::string&) { o.resume = true; }},
};

// An empty dir means the current directory, so the name stays bare.
std::string in(const std::string& dir, const std::string& name) {
    return dir.empty() ? name : dir + "/" + name;
}

std::string dir_words(const std::string& dir) {
    return dir.empty() ? std::string("the current directory") : printable(dir);
}

std::string seconds_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", seconds);
    return text;
}

// A found program is as long as the lower bound, so the shortest is printed as that same number.
std::string result_text(const sbox_proof& p) {
    return "result lower bound " + std::to_string(p.lower_bound()) + ", shortest " +
           (p.found() ? std::to_string(p.lower_bound()) : std::string("unknown"));
}

void save(const proof_options& o, const proof_file& f) {
    // A proof without files writes nothing. Otherwise both files are rewritten whole from f, the
    // text one first.
    if (!o.files) return;
    const std::string& dir = o.dir;
    begin_record_write();
    write_whole_file(proof_text_path(dir), proof_text(f));
    write_whole_file(proof_json_path(dir), proof_json(f));
    end_record_write();
}

}  // namespace

proof_options::proof_options() {
    // Matches the documented default of inverse,perms.
    variants.inverse = true;
    variants.perms = true;
}

const std::vector<proof_option>& proof_option_table() {
    return table;
}

std::vector<option_spec> proof_option_specs() {
    return option_specs(table);
}

std::string proof_options_help() {
    return options_help(table);
}

void set_proof_option(proof_options& o, const std::string& flag, const std::string& text) {
    if (!set_option(o, table, flag, text)) usage_error("sbtool prove has no option --" + printable(flag));
}

proof_options read_proof_options(const command_line& line) {
    proof_options o;
    read_options(line, table, o);
    return o;
}

size_t default_proof_memory() {
    // sysconf can report failure as a non-positive value; then quarter is 0 and the 2 GiB default
    // applies.
    const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGESIZE);
    const size_t quarter = pages > 0 && page > 0 ? static_cast<size_t>(pages) / 4 * static_cast<size_t>(page) : 0;
    const size_t most = size_t{2} << 30;
    // The quarter is used only when it is at least 1 MiB and under 2 GiB: a 4 GiB machine gets 1
    // GiB, and a 16 GiB machine gets 2 GiB.
    return quarter >= (size_t{1} << 20) && quarter < most ? quarter : most;
}

std::string sbox_proof::name() const {
    return sbox.name.empty() ? hex_text(sbox.values) : sbox.name;
}

std::string proof_text_path(const std::string& dir) {
    return in(dir, "prove.txt");
}

std::string proof_json_path(const std::string& dir) {
    return in(dir, "prove.json");
}

std::vector<coordinate_set> targets_of(const sourced_sbox& s, const variant_options& v) {
    // Each variant becomes one target set, its coordinate words sorted ascending as coordinate_set
    // expects.
    std::vector<coordinate_set> sets;
    for (const Sbox& t : target_variants({s}, v)) {
        coordinate_set words = coordinate_words(t);
        std::sort(words.begin(), words.end());
        sets.push_back(words);
    }
    return sets;
}

std::optional<std::string> computed_by(const sbox_values& s, const variant_options& v,
                                       const std::vector<instruction>& program) {
    // The program is replayed from the start. If any instruction may not run where it stands, such
    // as one reading register 4 before it is in use, the whole program computes nothing.
    machine_state m = start_state();
    for (const instruction& x : program) {
        if (!is_valid(x, m)) return std::nullopt;
        execute(x, m);
    }
    const int used = m.spare_in_use ? register_count : register_count - 1;
    sourced_sbox named;
    named.values = s;
    // The first variant whose four coordinate words all sit in registers in use wins.
    for (const Sbox& t : target_variants({named}, v)) {
        const coordinate_set words = coordinate_words(t);
        std::array<int, 4> outputs{};
        bool all = true;
        for (int i = 0; i < 4; i++) {
            outputs[i] = -1;
            // Scanning downward leaves the lowest register that holds the word, so a word kept
            // twice is reported at its first register.
            for (int r = used - 1; r >= 0; r--)
                if (m.words[r] == words[i]) outputs[i] = r;
            all = all && outputs[i] >= 0;
        }
        if (!all) continue;
        sbox_values values;
        for (int x = 0; x < 16; x++) values[x] = t.n[x];
        // Example: words found in registers 2, 0, 3 and 1 for output bits 0 to 3 give the
        // variant's hex values followed by "output bits 0..3 in registers 2,0,3,1".
        return hex_text(values) + ", output bits 0..3 in registers " + std::to_string(outputs[0]) + "," +
               std::to_string(outputs[1]) + "," + std::to_string(outputs[2]) + "," + std::to_string(outputs[3]);
    }
    return std::nullopt;
}

std::string proof_text(const proof_file& f, bool shown) {
    // load_proof parses exactly this layout. It has a header naming the variants, then for each
    // S-box its sbox line, its start bound, one line per decided length, a computes line and
    // indented program lines. A result line comes last and is not read back.
    std::string text = "# sbtool prove, variants " + variants_text(f.variants) + "\n";
    for (const sbox_proof& p : f.sboxes) {
        // With shown set, names go through shown_name first.
        const std::string name = shown ? shown_name(p.sbox.name) : p.sbox.name;
        text += "sbox " + hex_text(p.sbox.values) + (name.empty() ? "" : " " + name) + "\n";
        text += "start bound " + std::to_string(p.start_bound) + "\n";
        for (const length_record& l : p.lengths)
            text += "length " + std::to_string(l.length) + (l.found ? " found " : " none ") + seconds_text(l.seconds) +
                    " s " + std::to_string(l.nodes) + " nodes\n";
        if (!p.computes.empty()) text += "computes " + p.computes + "\n";
        for (const std::string& x : p.program) text += "  " + x + "\n";
        text += result_text(p) + "\n";
    }
    return text;
}

std::string proof_json(const proof_file& f) {
    std::ostringstream out;
    json_writer j(out);
    j.begin_object().key("variants").value(variants_text(f.variants)).key("sboxes").begin_array();
    for (const sbox_proof& p : f.sboxes) {
        j.begin_object().key("sbox").value(hex_text(p.sbox.values)).key("name").value(p.name());
        j.key("start_bound").value(p.start_bound).key("lower_bound").value(p.lower_bound()).key("shortest");
        // Until a length is found, shortest, program and computes are written as null;
        // read_proved_bounds checks a program only when it is an array.
        if (p.found())
            j.value(p.lower_bound());
        else
            j.null();
        j.key("program");
        if (p.found())
            j.values(p.program);
        else
            j.null();
        j.key("computes");
        if (p.found())
            j.value(p.computes);
        else
            j.null();
        j.key("lengths").begin_array();
        for (const length_record& l : p.lengths)
            j.begin_object()
                .key("length")
                .value(l.length)
                .key("found")
                .value(l.found)
                .key("seconds")
                .value(l.seconds, 3)
                .key("nodes")
                .value(static_cast<long long>(l.nodes))
                .end_object();
        j.end_array().end_object();
    }
    j.end_array().end_object().finish();
    return out.str();
}

proof_file load_proof(const std::string& dir) {
    const std::string path = proof_text_path(dir);
    bool exists = false;
    const std::string text = read_if_present(path, &exists);
    // A missing prove.txt is an error only here; the constructor treats it as a fresh start.
    if (!exists)
        data_error("cannot resume: no proof in " + dir_words(dir) + " (it keeps prove.txt): start it without --resume");
    proof_file f;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    // bad names the file, the current line number and the line itself.
    const auto bad = [&]() {
        data_error("cannot resume: " + printable(path) + ":" + std::to_string(number) + ": malformed line \"" +
                   printable(line) + "\"");
    };
    const std::string header = "# sbtool prove, variants ";
    while (std::getline(lines, line)) {
        number++;
        std::istringstream words(line);
        std::string word;
        words >> word;
        // The first line must be the header, and its variants must be ones a proof supports.
        if (number == 1) {
            if (line.compare(0, header.size(), header) != 0) bad();
            try {
                f.variants = read_prove_variants(line.substr(header.size()));
            } catch (const tool_error&) {
                bad();
            }
        } else if (word == "sbox") {
            std::string hex;
            words >> hex;
            sbox_proof p;
            p.sbox.where = path + ":" + std::to_string(number);
            try {
                p.sbox.values = parse_sbox_text(hex, p.sbox.where, true);
            } catch (const tool_error&) {
                bad();
            }
            std::getline(words >> std::ws, p.sbox.name);
            f.sboxes.push_back(p);
        } else if (f.sboxes.empty()) {
            bad();
        } else if (word == "start") {
            std::string bound;
            if (!(words >> bound >> f.sboxes.back().start_bound) || bound != "bound") bad();
        } else if (word == "length") {
            length_record l;
            std::string outcome, s, n;
            // A length line needs all six fields, with "s" and "nodes" in place and an outcome of
            // found or none. No length line is accepted once the S-box counts as found().
            if (!(words >> l.length >> outcome >> l.seconds >> s >> l.nodes >> n) || s != "s" || n != "nodes" ||
                (outcome != "found" && outcome != "none") || f.sboxes.back().found())
                bad();
            l.found = outcome == "found";
            std::vector<length_record>& all = f.sboxes.back().lengths;
            // Lengths must run on without gaps from the start bound: with start bound 7, the
            // records must read 7, 8, 9 and so on.
            const int expected = all.empty() ? f.sboxes.back().start_bound : all.back().length + 1;
            if (l.length != expected) bad();
            all.push_back(l);
        } else if (line.compare(0, 2, "  ") == 0) {
            f.sboxes.back().program.push_back(line.substr(2));
        } else if (word == "computes") {
            std::getline(words >> std::ws, f.sboxes.back().computes);
        } else if (word != "result") {
            bad();
        }
    }
    // An empty file is refused like a malformed one.
    if (number == 0) bad();
    // A program read back is run before it is believed: it must be as long as the length it was
    // found at and compute the S-box or one of its variants.
    for (sbox_proof& p : f.sboxes) {
        // S-boxes with neither a found length nor a program need no check. A program without a
        // found length is refused just below.
        if (!p.found() && p.program.empty()) continue;
        const std::string what = "cannot resume: " + printable(path) + ": the program kept for " + shown_name(p.name());
        if (!p.found()) data_error(what + " belongs to no length found; restore the file or start again");
        std::vector<instruction> program;
        for (const std::string& x_text : p.program) {
            instruction x{};
            if (!parse_instruction(x_text, x))
                data_error(what + " holds \"" + printable(x_text) + "\", which is no instruction; restore the file or start again");
            program.push_back(x);
        }
        const std::optional<std::string> c = computed_by(p.sbox.values, f.variants, program);
        // The program must also be exactly lower_bound() instructions long. The computes text is
        // then rebuilt from the run rather than taken from the file.
        if (static_cast<int>(program.size()) != p.lower_bound() || !c)
            data_error(what + " does not compute it in " + std::to_string(p.lower_bound()) +
                       " instructions; restore the file or start again");
        p.computes = *c;
    }
    return f;
}

// Reads the lower bounds kept in a proof's prove.json, for a caller whose error messages all begin
// with context.
proved_bounds read_proved_bounds(const std::string& dir, const std::string& context) {
    const std::string path = proof_json_path(dir);
    bool exists = false;
    const std::string text = read_if_present(path, &exists);
    if (!exists) data_error(context + printable(path) + " is missing: give the --dir of a sbtool prove");
    json_item root;
    const json_item *variants = nullptr, *sboxes = nullptr;
    const std::string not_prove = context + printable(path) + " is not the prove.json of sbtool prove";
    if (!read_json(text, root) || !(variants = root.at("variants")) || variants->kind != json_item::string ||
        !(sboxes = root.at("sboxes")) || sboxes->kind != json_item::array)
        data_error(not_prove);
    proved_bounds out;
    try {
        out.variants = read_variants(variants->text);
    } catch (const tool_error&) {
        data_error(context + printable(path) + " names unknown variants \"" + printable(variants->text) + "\"");
    }
    for (const json_item& entry : sboxes->items) {
        const json_item* sbox = entry.at("sbox");
        const json_item* bound = entry.at("lower_bound");
        if (!sbox || sbox->kind != json_item::string || !bound || bound->kind != json_item::number) data_error(not_prove);
        proved_bound b;
        try {
            b.sbox = parse_sbox_text(sbox->text, path, true);
        } catch (const tool_error&) {
            data_error(context + printable(path) + " holds an S-box that is not a bijection");
        }
        const std::string of = context + printable(path) + " is refused: S-box " + hex_text(b.sbox);
        // The bound must be a whole number from 0 to 65.
        if (bound->count != static_cast<int>(bound->count) || bound->count < 0 || bound->count > 65)
            data_error(of + " has a lower bound that no proof gives; prove it again");
        b.lower_bound = static_cast<int>(bound->count);
        // A program kept beside the bound is run: it must compute the S-box (or a variant proved)
        // in exactly the bound's instructions, else the file contradicts itself.
        const json_item* program = entry.at("program");
        if (program && program->kind == json_item::array) {
            std::vector<instruction> p;
            // A program of the wrong length marks the entry as unparsed at once, though the loop
            // still parses every item. A program kept as null is not checked at all.
            bool parsed = static_cast<int>(program->items.size()) == b.lower_bound;
            for (const json_item& x_text : program->items) {
                instruction x{};
                parsed = parsed && x_text.kind == json_item::string && parse_instruction(x_text.text, x);
                p.push_back(x);
            }
            if (!parsed || !computed_by(b.sbox, out.variants, p))
                data_error(of + " keeps a program that does not compute it in " + std::to_string(b.lower_bound) +
                           " instructions; prove it again");
        }
        out.sboxes.push_back(b);
    }
    return out;
}

proof::proof(const proof_options& options, const std::vector<sourced_sbox>& sboxes) : options_(options) {
    // The option table checked every value given as text; these come from code.
    if (options_.seconds < 0 || options_.seconds_each < 0 || options_.up_to < 0 || options_.up_to > 64 ||
        options_.threads < 0 || options_.threads > 4096 || options_.variants.in_xor || options_.variants.out_xor)
        broken_invariant("a proof's options hold values its option table refuses");
    // A memory of 0 means none was given, so the default applies before check_memory_fits sees it.
    if (options_.memory == 0) options_.memory = default_proof_memory();
    check_memory_fits(options_.memory, "--memory");
    // S-boxes are compared pairwise by values, so the same table under two names is refused, and
    // the message names both places it came from.
    for (size_t i = 0; i < sboxes.size(); i++)
        for (size_t k = 0; k < i; k++)
            if (sboxes[i].values == sboxes[k].values)
                data_error("S-box " + hex_text(sboxes[i].values) + " is named twice (" + sboxes[k].where + " and " +
                           sboxes[i].where + ")");
    // Without --resume at least one S-box must be given; with it, an empty list means the file's
    // own S-boxes.
    if (!options_.resume && sboxes.empty()) usage_error("missing argument SBOX");

    const std::string& dir = options_.dir;
    // Without files there is no directory to claim or read, so there is nothing to resume from.
    if (!options_.files) {
        if (options_.resume) usage_error("a proof that keeps no files cannot resume: give it a directory");
        file_.variants = options_.variants;
        for (const sourced_sbox& s : sboxes) file_.sboxes.push_back({s, 0, {}, {}, {}});
        return;
    }
    prepare_directory(dir);
    // The claim keeps a second process from working in the same directory at the same time; the
    // current directory is claimed as ".".
    if (!claim_.take(dir.empty() ? "." : dir))
        data_error("another process is working in " + dir_words(dir) + ": let it end or stop it first");
    bool exists = false;
    // Only whether prove.txt exists matters here: a fresh start refuses to overwrite a proof, and
    // a resume reads it through load_proof.
    read_if_present(proof_text_path(dir), &exists);
    if (options_.resume) {
        file_ = load_proof(dir);
        // Any S-boxes given must match the file's in number, order, values and names.
        bool same = sboxes.empty() || sboxes.size() == file_.sboxes.size();
        for (size_t i = 0; same && i < sboxes.size(); i++)
            same = sboxes[i].values == file_.sboxes[i].sbox.values && sboxes[i].name == file_.sboxes[i].sbox.name;
        if (!same)
            data_error("cannot resume: the proof in " + printable(dir.empty() ? "." : dir) +
                       " is for other S-boxes (see its prove.txt)");
        if (options_.variants_given && variants_text(options_.variants) != variants_text(file_.variants))
            data_error("cannot resume: the proof in " + printable(dir.empty() ? "." : dir) + " has the variants " +
                       variants_text(file_.variants));
        // From here on the file's variants rule, whether or not --variants was given.
        options_.variants = file_.variants;
    } else {
        if (exists)
            data_error(printable(dir.empty() ? "the current directory" : dir) +
                       " already holds a proof: go on with it with --resume, or give another --dir");
        file_.variants = options_.variants;
        for (const sourced_sbox& s : sboxes) file_.sboxes.push_back({s, 0, {}, {}, {}});
    }
}

proof_result proof::run(const proof_hooks& hooks) {
    using clock = std::chrono::steady_clock;
    const auto after = [](double seconds) {
        return clock::now() + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(seconds));
    };
    // With no --time, the proof's deadline is the clock's maximum, which never comes.
    const clock::time_point deadline = options_.seconds > 0 ? after(options_.seconds) : clock::time_point::max();
    prove_settings settings;
    settings.threads = options_.threads > 0 ? options_.threads : default_threads();
    settings.cuts = options_.cuts;
    settings.share_count = hooks.share_count;
    proof_result result;
    // The table is made at the first S-box that still needs work and is then shared by every later
    // prover, so S-boxes already found allocate nothing.
    std::unique_ptr<transposition_table> table;
    for (sbox_proof& p : file_.sboxes) {
        // After a cancel or once the proof's time runs out, the remaining S-boxes are skipped;
        // found ones are already done.
        if (result.time_up || result.cancelled || p.found()) continue;
        // This S-box's deadline: the proof's, or sooner with its own time.
        const clock::time_point own_deadline =
            options_.seconds_each > 0 ? std::min(deadline, after(options_.seconds_each)) : deadline;
        const std::vector<coordinate_set> targets = targets_of(p.sbox, file_.variants);
        if (!table) table = std::make_unique<transposition_table>(options_.memory);
        prover solver(targets, settings, *table);
        // The start bound is computed only before any length is recorded, so a resumed S-box keeps
        // the bound its length records count from.
        if (p.lengths.empty()) p.start_bound = solver.start_bound();
        // Saving here puts the start bound on disk before the first length is decided.
        save(options_, file_);
        // Lengths are decided upward from the lower bound. The first one found ends the S-box, and
        // --up-to caps the climb.
        for (int length = p.lower_bound(); length <= options_.up_to && !p.found(); length++) {
            const clock::time_point begun = clock::now();
            if (hooks.announce) {
                // announce gets -1 when there is no deadline, and otherwise the seconds left,
                // never below 0.
                const double left = own_deadline == clock::time_point::max()
                                        ? -1
                                        : std::max(0.0, std::chrono::duration<double>(own_deadline - clock::now()).count());
                hooks.announce(targets, settings, length, options_.memory, left);
            }
            length_outcome o = solver.decide(length, own_deadline, hooks.stop);
            if (hooks.combine) hooks.combine(o);
            const double took = std::chrono::duration<double>(clock::now() - begun).count();
            // An unfinished length is not recorded, so a resume decides it again from the start.
            if (!o.complete) {
                // A stop request counts as a cancel. Otherwise, when the S-box's deadline is the
                // proof's own, the whole proof is out of time; when the sooner per-S-box deadline
                // was hit, only this S-box is cut short and the next one gets its turn. Example:
                // --time 1h with --time-each 10m lands in cut_short, unless only 5 minutes of the
                // hour were left, in which case both deadlines coincide and time_up is set.
                if (hooks.stop && hooks.stop->load()) result.cancelled = true;
                else if (own_deadline == deadline) result.time_up = true;
                else result.cut_short.push_back(p.name());
                break;
            }
            p.lengths.push_back({length, o.found, took, static_cast<unsigned long long>(o.nodes)});
            if (o.found) {
                // A found program is checked with computed_by before it is kept, and one that
                // computes no variant is reported as a broken invariant.
                const std::optional<std::string> c = computed_by(p.sbox.values, file_.variants, o.program);
                if (!c) broken_invariant("the program found for " + hex_text(p.sbox.values) + " computes none of its variants");
                p.program.clear();
                for (const instruction& x : o.program) p.program.push_back(instruction_text(x));
                p.computes = *c;
            }
            // Each decided length is saved before on_length hears of it, so anything a hook
            // reports is already on disk.
            save(options_, file_);
            if (hooks.on_length) hooks.on_length(p, p.lengths.back());
        }
    }
    // The final save also covers runs that skipped every S-box.
    save(options_, file_);
    result.file = file_;
    return result;
}

}  // namespace prove
