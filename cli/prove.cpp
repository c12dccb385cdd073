// sbtool prove: proven lower bounds. For each named S-box it decides, length by length from
// the bound at the start up, whether a program of that many instructions computes it (or one
// of its variants); the first length with a program is then the shortest. DIR keeps prove.txt
// and prove.json, each rewritten whole after every length decided, so a stop loses at most the
// length in progress, and --resume goes on from the last length decided.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>

#include "prove/prover.h"
#include "search/directory_lock.h"
#include "search/interrupt.h"
#include "formats/args.h"
#include "find/find_plan.h"
#include "formats/input_file.h"
#include "formats/json.h"
#include "formats/names.h"
#include "foundation/machine_memory.h"
#include "foundation/out_of_memory.h"
#include "find/member_runs.h"
#include "cli/prove_spread.h"
#include "run/search_options.h"
#include "run/search_setup.h"
#include "analysis/targets.h"
#include "cli/commands.h"

using namespace prove;

namespace {

const char* const help_text =
    "usage: sbtool prove [--dir DIR] [--threads N] [--time DURATION] [--time-each DURATION]\n"
    "                    [--up-to N] [--variants LIST] [--memory SIZE] [--without CUTS]\n"
    "                    [--resume] SBOX...\n"
    "\n"
    "Proves how short a program can compute each S-box SBOX (in any form sbtool --help gives,\n"
    "or @FILE, whose \"# NAME\" comments name them). For lengths from a bound that holds at the\n"
    "start up, it decides whether any program of that many instructions on the search's\n"
    "register machine (registers 0..3 starting as the input words, register 4 in use from a mov\n"
    "into it; or, and, xor, mov and not in place) ends with the four coordinate words of the\n"
    "S-box, or of one of its variants, in four of its registers in any order. Every program is\n"
    "considered: the walk cuts only what cannot hold a program of the length. The first length\n"
    "with a program is the shortest, and the program is shown. S-boxes are taken in turn, each\n"
    "until its shortest is found or --up-to is reached.\n"
    "\n"
    "  --dir DIR         where prove.txt and prove.json are kept (default: the current\n"
    "                    directory; made when it does not exist)\n"
    "  --threads N       threads sharing the walk and its table (default: the cores this\n"
    "                    process may use)\n"
    "  --time DURATION   end after DURATION: 90s, 10m, 2h or plain seconds; the length in\n"
    "                    progress is lost\n"
    "  --time-each DURATION\n"
    "                    give each S-box at most DURATION, then go on with the next (its\n"
    "                    length in progress is lost; --resume gives it another turn)\n"
    "  --up-to N         decide lengths up to N at most (default: until the shortest is found)\n"
    "  --variants LIST   none, or some of inverse and perms separated by commas (default\n"
    "                    inverse,perms): a program counts when it computes the S-box, its\n"
    "                    inverse or an input-bit permutation of either, as sbtool find has them\n"
    "  --memory SIZE     the table of states known to fail: 512M, 4G, ... (default 2G, or a\n"
    "                    quarter of the machine's memory when that is less)\n"
    "  --without CUTS    for measuring: leave out some of symmetry, table, one-step, two-step,\n"
    "                    degree and injectivity (commas between them); the answers stay the same\n"
    "  --resume          go on with the proof in DIR from the last length decided\n"
    "\n"
    "prove.txt holds per S-box each length decided (none or found, seconds, nodes), the\n"
    "program found and the result; prove.json the same for scripts: per S-box \"sbox\",\n"
    "\"name\", \"lower_bound\" (no program shorter computes it), \"shortest\" (null until a\n"
    "program is found), \"program\" and \"lengths\". Both are written whole after each length\n"
    "and prove.txt to standard output at the end. Ctrl-C (SIGINT) or SIGTERM stops at once\n"
    "(status 128 plus the signal number), losing the length in progress.\n";

const std::vector<option_spec> options = {{"dir", "DIR"},         {"threads", "N"},      {"time", "DURATION"},
                                          {"time-each", "DURATION"}, {"up-to", "N"},         {"variants", "LIST"},  {"memory", "SIZE"},
                                          {"without", "CUTS"},    {"resume", nullptr}};

const char* const text_name = "prove.txt";
const char* const json_name = "prove.json";
// The table's size by default: 2 GiB, or a quarter of the machine's memory when that is less.
size_t default_memory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGESIZE);
    const size_t quarter = pages > 0 && page > 0 ? static_cast<size_t>(pages) / 4 * static_cast<size_t>(page) : 0;
    const size_t most = size_t{2} << 30;
    return quarter >= (size_t{1} << 20) && quarter < most ? quarter : most;
}

// One length decided for one S-box.
struct length_record {
    int length = 0;
    bool found = false;
    double seconds = 0;
    unsigned long long nodes = 0;
};

// What is known of one S-box.
struct sbox_proof {
    sourced_sbox sbox;
    int start_bound = 0;
    std::vector<length_record> lengths;
    std::vector<std::string> program;  // instructions, when found
    std::string computes;              // the variant the program computes and its output registers

    bool found() const { return !lengths.empty() && lengths.back().found; }
    int lower_bound() const { return lengths.empty() ? start_bound : lengths.back().length + (found() ? 0 : 1); }
    std::string name() const { return sbox.name.empty() ? hex_text(sbox.values) : sbox.name; }
};

struct proof_file {
    variant_options variants;
    std::vector<sbox_proof> sboxes;
};

std::string in(const std::string& dir, const std::string& name) {
    return dir.empty() ? name : dir + "/" + name;
}

// "512M", "4G", "65536K" or plain bytes; at least 1M.
size_t read_memory(const std::string& text) {
    const size_t digits = text.find_first_not_of("0123456789");
    const std::string units = "KMG";
    const bool unit = digits != std::string::npos && digits + 1 == text.size() && digits > 0 &&
                      units.find(static_cast<char>(std::toupper(static_cast<unsigned char>(text.back())))) !=
                          std::string::npos;
    const int shift = !unit ? 0 : 10 * (1 + static_cast<int>(units.find(static_cast<char>(std::toupper(static_cast<unsigned char>(text.back()))))));
    const std::string number = text.substr(0, unit ? digits : std::string::npos);
    if (number.empty() || number.size() > 12 || (digits != std::string::npos && !unit) ||
        std::stoull(number) > (size_t{1} << (50 - shift)) || (std::stoull(number) << shift) < (size_t{1} << 20))
        usage_error("--memory takes a size from 1M up, such as 512M or 4G, not \"" + printable(text) + "\"");
    return static_cast<size_t>(std::stoull(number)) << shift;
}

prove_cuts read_without(const std::string& text) {
    prove_cuts cuts;
    const std::pair<const char*, bool*> words[] = {{"symmetry", &cuts.symmetry},
                                                   {"table", &cuts.table},
                                                   {"one-step", &cuts.one_step},
                                                   {"two-step", &cuts.two_step},
                                                   {"degree", &cuts.degree},
                                                   {"injectivity", &cuts.injectivity}};
    std::stringstream list(text);
    std::string word;
    while (std::getline(list, word, ',')) {
        bool known = false;
        for (const auto& [name, flag] : words)
            if (word == name) {
                known = true;
                *flag = false;
            }
        if (!known)
            usage_error("--without takes some of symmetry, table, one-step, two-step, degree and injectivity separated "
                        "by commas, not \"" + printable(text) + "\"");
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

// The coordinate sets of the S-box's variants, as sbtool targets lists them.
std::vector<coordinate_set> targets_of(const sourced_sbox& s, const variant_options& v) {
    std::vector<coordinate_set> sets;
    for (const Sbox& t : target_variants({s}, v)) {
        coordinate_set words{};
        for (int i = 0; i < 4; i++)
            for (int x = 0; x < 16; x++) words[i] = static_cast<uint16_t>(words[i] | (t.n[x] >> i & 1) << x);
        std::sort(words.begin(), words.end());
        sets.push_back(words);
    }
    return sets;
}

// The variant a program computes and the register of each of its output bits.
struct computed_variant {
    std::string sbox;
    std::array<int, 4> outputs;
};

// What a program computes of the S-box's variants: none when it is not a valid program or
// computes none of them.
std::optional<computed_variant> computed_by(const sourced_sbox& s, const variant_options& v,
                                            const std::vector<instruction>& program) {
    prove::machine_state m = prove::start_state();
    for (const instruction& x : program) {
        if (!is_valid(x, m)) return std::nullopt;
        execute(x, m);
    }
    const int used = m.spare_in_use ? register_count : register_count - 1;
    for (const Sbox& t : target_variants({s}, v)) {
        computed_variant c;
        bool all = true;
        for (int i = 0; i < 4; i++) {
            uint16_t w = 0;
            for (int x = 0; x < 16; x++) w = static_cast<uint16_t>(w | (t.n[x] >> i & 1) << x);
            c.outputs[i] = -1;
            for (int r = used - 1; r >= 0; r--)
                if (m.words[r] == w) c.outputs[i] = r;
            all = all && c.outputs[i] >= 0;
        }
        if (!all) continue;
        sbox_values values;
        for (int x = 0; x < 16; x++) values[x] = t.n[x];
        c.sbox = hex_text(values);
        return c;
    }
    return std::nullopt;
}

std::string computes_text(const computed_variant& c) {
    return c.sbox + ", output bits 0..3 in registers " + std::to_string(c.outputs[0]) + "," +
           std::to_string(c.outputs[1]) + "," + std::to_string(c.outputs[2]) + "," + std::to_string(c.outputs[3]);
}

std::string seconds_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", seconds);
    return text;
}

std::string result_text(const sbox_proof& p) {
    return "result lower bound " + std::to_string(p.lower_bound()) + ", shortest " +
           (p.found() ? std::to_string(p.lower_bound()) : std::string("unknown"));
}

// prove.txt: a header, then per S-box its line, its lengths, its program and its result. For a
// terminal (`shown`) the names are made visible, as the file keeps them as they were given.
std::string text_of(const proof_file& f, bool shown = false) {
    std::string text = "# sbtool prove, variants " + variants_text(f.variants) + "\n";
    for (const sbox_proof& p : f.sboxes) {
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

std::string json_of(const proof_file& f) {
    std::ostringstream out;
    json_writer j(out);
    j.begin_object().key("variants").value(variants_text(f.variants)).key("sboxes").begin_array();
    for (const sbox_proof& p : f.sboxes) {
        j.begin_object().key("sbox").value(hex_text(p.sbox.values)).key("name").value(p.name());
        j.key("start_bound").value(p.start_bound).key("lower_bound").value(p.lower_bound()).key("shortest");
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

void save(const std::string& dir, const proof_file& f) {
    begin_record_write();
    write_whole_file(in(dir, text_name), text_of(f));
    write_whole_file(in(dir, json_name), json_of(f));
    end_record_write();
}

// Reads back prove.txt; a bad-data error "cannot resume: ..." naming the line otherwise.
proof_file load(const std::string& dir) {
    const std::string path = in(dir, text_name);
    bool exists = false;
    const std::string text = read_if_present(path, &exists);
    if (!exists)
        data_error("cannot resume: no proof in " + (dir.empty() ? std::string("the current directory") : printable(dir)) +
                   " (it keeps prove.txt): start it without --resume");
    proof_file f;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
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
            if (!(words >> l.length >> outcome >> l.seconds >> s >> l.nodes >> n) || s != "s" || n != "nodes" ||
                (outcome != "found" && outcome != "none") || f.sboxes.back().found())
                bad();
            l.found = outcome == "found";
            std::vector<length_record>& all = f.sboxes.back().lengths;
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
    if (number == 0) bad();
    // A program read back is run before it is believed: it must be as long as the length it was
    // found at and compute the S-box or one of its variants.
    for (sbox_proof& p : f.sboxes) {
        if (!p.found() && p.program.empty()) continue;
        const std::string what = "cannot resume: " + printable(path) + ": the program kept for " + shown_name(p.name());
        if (!p.found()) data_error(what + " belongs to no length found; restore the file or start again");
        std::vector<instruction> program;
        for (const std::string& text : p.program) {
            instruction x{};
            if (!parse_instruction(text, x))
                data_error(what + " holds \"" + printable(text) + "\", which is no instruction; restore the file or start again");
            program.push_back(x);
        }
        const std::optional<computed_variant> c = computed_by(p.sbox, f.variants, program);
        if (static_cast<int>(program.size()) != p.lower_bound() || !c)
            data_error(what + " does not compute it in " + std::to_string(p.lower_bound()) +
                       " instructions; restore the file or start again");
        p.computes = computes_text(*c);
    }
    return f;
}

// The command that goes on with the proof: the program as it was run, with the options given
// that a resume does not keep (the S-boxes and variants are kept in prove.txt).
std::string resume_command(const prove_spread& spread, const command_line& line, const std::string& dir) {
    std::string text = (spread.resume_head.empty() ? shell_word(program_path()) + " prove" : spread.resume_head) + " --resume";
    if (!dir.empty()) text += " --dir " + shell_word(dir);
    for (const char* option : {"threads", "time", "time-each", "up-to", "memory", "without"})
        if (line.has(option)) text += std::string(" --") + option + " " + shell_word(line.value_or(option, ""));
    return text;
}

}  // namespace

int prove_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    return prove_command(args, out, err, prove_spread{});
}

int prove_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const prove_spread& spread) {
    const command_line line = parse_command_line(args, options);
    if (line.help) {
        out << spread.help_head << help_text;
        return 0;
    }
    const std::string dir = line.value_or("dir", "");
    const bool resume = line.flag("resume");
    if (!resume) require_operands(line, 1, SIZE_MAX, {"SBOX"});
    prove_settings settings;
    settings.threads = line.has("threads") ? static_cast<int>(whole_number_option(line, "threads", 1, 4096)) : default_threads();
    settings.cuts = read_without(line.value_or("without", ""));
    settings.share_count = spread.share_count;
    const int up_to = line.has("up-to") ? static_cast<int>(whole_number_option(line, "up-to", 0, 64)) : 64;
    const double seconds = line.has("time") ? duration_option(line, "time") : 0;
    const double seconds_each = line.has("time-each") ? duration_option(line, "time-each") : 0;
    const size_t memory = line.has("memory") ? read_memory(line.value_or("memory", "")) : default_memory();
    check_memory_fits(memory, "--memory");
    const variant_options variants = read_prove_variants(line.value_or("variants", "inverse,perms"));
    const std::vector<sourced_sbox> named = expand_sbox_args(line.operands, true);
    if (!line.operands.empty() && named.empty()) data_error("no S-boxes given (the files hold none)");
    for (size_t i = 0; i < named.size(); i++)
        for (size_t k = 0; k < i; k++)
            if (named[i].values == named[k].values)
                data_error("S-box " + hex_text(named[i].values) + " is named twice (" + named[k].where + " and " +
                           named[i].where + ")");

    prepare_directory(dir);
    if (!lock_directory(dir.empty() ? "." : dir))
        data_error("another process is working in " + (dir.empty() ? std::string("the current directory") : printable(dir)) +
                   ": let it end or stop it first");
    proof_file f;
    bool exists = false;
    read_if_present(in(dir, text_name), &exists);
    if (resume) {
        f = load(dir);
        bool same = named.empty() || named.size() == f.sboxes.size();
        for (size_t i = 0; same && i < named.size(); i++)
            same = named[i].values == f.sboxes[i].sbox.values && named[i].name == f.sboxes[i].sbox.name;
        if (!same) data_error("cannot resume: the proof in " + printable(dir.empty() ? "." : dir) + " is for other S-boxes (see its prove.txt)");
        if (line.has("variants") && variants_text(variants) != variants_text(f.variants))
            data_error("cannot resume: the proof in " + printable(dir.empty() ? "." : dir) + " has the variants " +
                       variants_text(f.variants));
    } else {
        if (exists)
            data_error(printable(dir.empty() ? "the current directory" : dir) +
                       " already holds a proof: go on with it with --resume, or give another --dir");
        f.variants = variants;
        for (const sourced_sbox& s : named) f.sboxes.push_back({s, 0, {}, {}, {}});
    }

    const std::string go_on = resume_command(spread, line, dir);
    install_clean_stop();
    set_stop_note(spread.command + ": stopped; go on with: " + go_on + "\n");
    arm_stop_note();
    using clock = std::chrono::steady_clock;
    const clock::time_point deadline =
        seconds > 0 ? clock::now() + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(seconds))
                    : clock::time_point::max();
    std::unique_ptr<transposition_table> table;
    bool stopped = false;
    std::string cut_short;  // the S-boxes whose --time-each ran out, for the closing line
    for (sbox_proof& p : f.sboxes) {
        if (stopped || p.found()) continue;
        // This S-box's deadline: the run's, or sooner with --time-each.
        const clock::time_point own_deadline =
            seconds_each > 0 ? std::min(deadline, clock::now() + std::chrono::duration_cast<clock::duration>(
                                                                     std::chrono::duration<double>(seconds_each)))
                             : deadline;
        const std::vector<coordinate_set> targets = targets_of(p.sbox, f.variants);
        if (!table) table = std::make_unique<transposition_table>(memory);
        prover solver(targets, settings, *table);
        if (p.lengths.empty()) p.start_bound = solver.start_bound();
        save(dir, f);
        for (int length = p.lower_bound(); length <= up_to && !p.found(); length++) {
            const clock::time_point begun = clock::now();
            if (spread.announce) {
                const double left = own_deadline == clock::time_point::max()
                                        ? -1
                                        : std::max(0.0, std::chrono::duration<double>(own_deadline - clock::now()).count());
                spread.announce(targets, settings, length, memory, left);
            }
            length_outcome o = solver.decide(length, own_deadline);
            if (spread.combine) spread.combine(o);
            const double took = std::chrono::duration<double>(clock::now() - begun).count();
            if (!o.complete) {
                if (own_deadline == deadline) stopped = true;
                else cut_short += (cut_short.empty() ? "" : ", ") + shown_name(p.name());
                break;
            }
            p.lengths.push_back({length, o.found, took, static_cast<unsigned long long>(o.nodes)});
            if (o.found) {
                const std::optional<computed_variant> c = computed_by(p.sbox, f.variants, o.program);
                if (!c) broken_invariant("the program found for " + hex_text(p.sbox.values) + " computes none of its variants");
                p.program.clear();
                for (const instruction& x : o.program) p.program.push_back(instruction_text(x));
                p.computes = computes_text(*c);
            }
            save(dir, f);
            err << spread.command << ": " << shown_name(p.name()) << " length " << length << ": " << (o.found ? "found" : "none") << " ("
                << seconds_text(took) << " s, " << o.nodes << " nodes)\n";
        }
    }
    save(dir, f);
    out << text_of(f, true);
    if (!cut_short.empty())
        err << spread.command << ": time is up for " << cut_short << " (--time-each); go on with: "
            << go_on
            << "\n";
    if (stopped) err << spread.command << ": time is up; go on with: " << go_on << "\n";
    return 0;
}
