/*
 * Provides the options of the find command and the steps before its run. Each entry of the option
 * table joins a flag and its argument name to its help text and to a setter that fills
 * find_options, so parsing, help and the resume command all follow that one table.
 * start_find_command parses a command line into those options; set_up_find then locks DIR and
 * checks the find against what DIR holds, saving a new find's definition. probe_find runs the
 * lists' probes out of the find's time, and resume_command rebuilds the command that goes on with
 * the find.
 */
#include "find/find_setup.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "foundation/out_of_memory.h"
#include "search/directory_lock.h"
#include "find/find_proofs.h"
#include "find/portfolio.h"
#include "analysis/emit.h"
#include "analysis/html_report.h"
#include "formats/tool.h"
#include "run/search_options.h"
#include "run/search_setup.h"

namespace {

// A null argument name, as for --resume, marks a flag that takes no value.
const std::vector<find_option> table = {
    {"dir", "DIR",
     "where the find keeps its files (default: the current directory; made\n"
     "when it does not exist)",
     [](find_options& o, const std::string& t) {
         o.dir = t;
     }},
    {"threads", "N",
     "members at once, each in a process of its own (default: the cores\n"
     "this process may use)",
     [](find_options& o, const std::string& t) {
         // threads_given lets read_find_options fill in the default only when the flag is absent,
         // and lets resume_command repeat the count only when it was given.
         o.threads = static_cast<int>(whole_number_value("threads", t, 1, 4096));
         o.threads_given = true;
     }},
    {"time", "DURATION",
     "end after DURATION: 90s, 10m, 2h or plain seconds; the members then\n"
     "running are stopped within their pass",
     [](find_options& o, const std::string& t) {
         o.bounds.seconds = duration_value("time", t);
         // The text is kept as written so that resume_command can pass the same --time on, rather
         // than the seconds it was read as.
         o.time_given = t;
     }},
    {"members", "M",
     "end once members 0..M-1 are done (with --resume, those of earlier runs\n"
     "count), and the constructions and shrinks with them",
     [](find_options& o, const std::string& t) {
         // Without this flag bounds.members stays at -1, which the bounds take as never ending by
         // count.
         o.bounds.members = whole_number_value("members", t, 1, 1000000000);
     }},
    {"variants", "LIST",
     "the variants searched for: none, or some of inverse, perms, in-xor and\n"
     "out-xor separated by commas (default inverse,perms; see sbtool targets).\n"
     "With in-xor or out-xor a program also counts for an S-box when it\n"
     "computes it up to constants XORed to its inputs or outputs; each bit set\n"
     "costs one not, which the length includes",
     [](find_options& o, const std::string& t) {
         o.variants = read_variants(t);
         // On --resume, checked_definition compares the variants against the saved ones only when
         // this is set.
         o.variants_given = true;
     }},
    {"limits", "LIST",
     "the limit settings, cheapest first: lengths (5 to 20) separated by\n"
     "commas, each with deadlines A,B,C after a slash, or without them the\n"
     "deadlines length-9, length-5, length-2: 16,17,18 or 16,17/8,12,15,19\n"
     "(default 16,17,18,19,20)",
     [](find_options& o, const std::string& t) {
         // read_limit_settings raises the usage error itself; limits_given lets a resumed find
         // compare these settings against its limits.txt.
         o.settings = read_limit_settings(t);
         o.limits_given = true;
     }},
    {"prove", "on|off",
     "prove members beside the search's (default on): the prover decides,\n"
     "for each S-box and its inverse with the input bits in any order, one\n"
     "length after another from its start bound, each in a member of its own\n"
     "(DIR/members/pJ, on one thread); every length without a program raises\n"
     "the S-box's bound, and the first with one gives a program as short as\n"
     "any, marked shortest. Members of both kinds share the time by estimated\n"
     "work",
     [](find_options& o, const std::string& t) {
         // Only the exact words on and off are taken; anything else, even in capitals, is a usage
         // error.
         if (t != "on" && t != "off") usage_error("--prove takes on or off, not \"" + printable(t) + "\"");
         o.proving = t == "on";
         o.prove_given = true;
     }},
    {"proofs", "DIR",
     "read DIR/prove.json, which sbtool prove --dir DIR writes: beside each\n"
     "length, \"proven >= B\" for a bound proven with at least the find's\n"
     "variants, and \"shortest\" when the length meets it; given several\n"
     "times, the highest bound of them all. A file whose bound exceeds a\n"
     "program the find holds is refused (status 1 at the end)",
     [](find_options& o, const std::string& t) {
         if (t.empty()) usage_error("--proofs takes the directory of a sbtool prove");
         // Each --proofs adds a directory rather than replacing the last one, so several can be
         // given.
         o.proofs.push_back(t);
     },
     true},
    {"lang", "LIST",
     "also write each S-box's code in these languages of sbtool emit --lang,\n"
     "separated by commas (sse2,avx2,verilog,...): NAME.sse2.c, NAME.avx2.c,\n"
     "NAME.neon.c, NAME.x86_64.s (asm), NAME.arm64.s, NAME.riscv64.s, NAME.v,\n"
     "NAME.vhd, NAME.py, NAME.dot, and a picture per program, NAME.svg and\n"
     "NAME_inverse.svg (svg), beside NAME.c, kept as NAME.c is",
     [](find_options& o, const std::string& t) {
         o.langs = read_languages(t);
         // The raw list is kept beside the parsed languages so resume_command can repeat it word
         // for word.
         o.langs_given = t;
     }},
    {"resume", nullptr,
     "go on with the find in DIR (its S-boxes, variants and limits are kept\n"
     "there in sboxes.txt, variants.txt and limits.txt)",
     [](find_options& o, const std::string&) { o.resume = true; }},
};

// Appended after the help that the table generates, by find_options_help.
const char* const files_help =
     "\n"
     "Without --time or --members the find runs until stopped. DIR receives, whenever they\n"
     "change: find.txt (per S-box the shortest program found for it and for its inverse, the\n"
     "member and record that hold it and its wiring, as sbtool report gives it, and how it was\n"
     "found: a member's limits and seed, constructive, or shrunk from a member's record),\n"
     "find.json (the same, with each member's seed, limits, pass time and records, and the seconds\n"
     "into the run at which each program was taken), report.html (the same as sbtool report --html\n"
     "shows it: analysis, heat maps, circuits and code) and NAME.c, C code for each S-box and its\n"
     "inverse as sbtool emit --sbox writes it, each checked on all 16 inputs (and the files of\n"
     "--lang); a NAME.c, other file of code or report.html that is not the find's own is never\n"
     "written over (the find refuses to start). At the end find.txt is also written to standard\n"
     "output. On a terminal, standard error shows a live table of the best lengths.\n"
     "\n"
     "Ctrl-C (SIGINT) or SIGTERM stops the find at once (status 128 plus the signal number); the\n"
     "members running lose their pass, which --resume runs again. A member that dies within its\n"
     "pass unasked (as by the out-of-memory killer) ends the find with status 1, naming it.\n";

}  // namespace

// These defaults match the inverse,perms that the --variants help names; a --variants setter
// replaces them.
find_options::find_options() {
    variants.inverse = true;
    variants.perms = true;
}

const std::vector<find_option>& find_option_table() {
    return table;
}

std::vector<option_spec> find_option_specs() {
    return option_specs(table);
}

std::string find_options_help() {
    return options_help(table) + files_help;
}

void set_find_option(find_options& o, const std::string& flag, const std::string& text) {
    // set_option returns false when no entry of the table has this flag.
    if (!set_option(o, table, flag, text)) usage_error("sbtool find has no option --" + printable(flag));
}

find_options read_find_options(const command_line& line) {
    find_options o;
    read_options(line, table, o);
    if (!o.threads_given) o.threads = default_threads();
    // A new find needs at least one SBOX operand; a resumed one may take none and use the S-boxes
    // saved in DIR.
    if (!o.resume) require_operands(line, 1, SIZE_MAX, {"SBOX"});
    o.named = expand_sbox_args(line.operands, true);
    // Operands that expand to no S-box at all are refused, while no operands, allowed only with
    // --resume, leave named empty.
    if (!line.operands.empty() && o.named.empty()) data_error("no S-boxes given (the files hold none)");
    return o;
}

namespace {

// Whether two lists of named S-boxes are the same, names included.
bool same_sboxes(const std::vector<sourced_sbox>& a, const std::vector<sourced_sbox>& b) {
    // Order counts: the lists are compared element by element, so the same S-boxes in another
    // order differ.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (a[i].values != b[i].values || a[i].name != b[i].name) return false;
    return true;
}

}  // namespace

namespace {

// The find's definition, checked against DIR, which holds the S-boxes and settings of a resumed
// find and must hold no file of a user's where the find writes; a new find's definition saved.
find_definition checked_definition(const find_options& o, const std::string& program) {
    // The lock is taken before DIR is read, so that no other find or search changes the files
    // being checked; an empty dir means the current directory.
    if (!lock_directory(o.dir.empty() ? "." : o.dir))
        data_error("another find or search is running " + where(o.dir) + ": let it end or stop it first");
    find_definition d;
    if (o.resume) {
        // The variants and settings go in only when their flags were given, else as null pointers.
        d = load_definition(o.dir, o.named, o.variants_given ? &o.variants : nullptr,
                            o.limits_given ? &o.settings : nullptr, program);
        // An empty named list, from a resume without operands, skips this comparison.
        if (!o.named.empty() && !same_sboxes(o.named, d.named))
            data_error("cannot resume: the find " + where(o.dir) + " is for other S-boxes (see its sboxes.txt)");
        if (o.variants_given && variants_text(o.variants) != variants_text(d.variants))
            data_error("cannot resume: the find " + where(o.dir) + " searches the variants " +
                       variants_text(d.variants));
        if (o.prove_given && o.proving != d.proving)
            data_error("cannot resume: the find " + where(o.dir) + " runs " + (d.proving ? "with" : "without") +
                       " prove members (see its provers.txt): give --prove " + (d.proving ? "on" : "off") +
                       ", or no --prove");
        if (o.limits_given && limit_settings_text(o.settings) != limit_settings_text(d.settings))
            data_error("cannot resume: the find " + where(o.dir) + " runs the limits " +
                       limit_settings_text(d.settings) + " (see its limits.txt): give those, or no --limits");
    } else {
        // A new find never starts over files of an earlier one in the same DIR.
        if (holds_find(o.dir))
            data_error((o.dir.empty() ? std::string("the current directory") : printable(o.dir)) +
                       " already holds a find: go on with it with --resume, or give another --dir");
        d = define_find(o.named, o.variants, o.settings, o.proving);
    }
    // A foreign code file is looked for first; the report file is checked only when no code file
    // is foreign, and the message names whichever was found.
    const std::string foreign_code = foreign_code_file(d, o.dir, o.langs);
    const std::string foreign = foreign_code.empty() ? foreign_report_file(o.dir) : foreign_code;
    if (!foreign.empty())
        data_error(printable(foreign) + " is not a file of this find, which would write its " +
                   (foreign_code.empty() ? "report" : "code") + " there: move it away or give another --dir");
    // A --proofs that cannot be read is refused before the find writes anything.
    for (const std::string& dir : o.proofs) read_proofs(dir, d);
    // Saved only after every check above passed, so a refused find leaves no definition behind.
    if (!o.resume) save_definition(o.dir, d);
    return d;
}

}  // namespace

find_definition set_up_find(const find_options& o, const std::string& program) {
    // A find refused before it wrote anything leaves no directory that it made.
    const bool made = prepare_directory(o.dir);
    find_definition d;
    try {
        d = checked_definition(o, program);
    } catch (...) {
        // rmdir removes the directory only when it is empty; the exception is then rethrown
        // unchanged.
        if (made) ::rmdir(o.dir.c_str());
        throw;
    }
    return d;
}

bool probe_find(find_options& o, find_definition& d, const std::function<bool()>& give_up) {
    const auto begin = std::chrono::steady_clock::now();
    const auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(); };
    const double seconds = o.bounds.seconds;
    // The probe is told to give up once the --time budget is spent or give_up asks for it; with no
    // --time (seconds -1) only give_up counts.
    const bool probed =
        probe_lists(o.dir, d, [&] { return (seconds >= 0 && elapsed() >= seconds) || (give_up && give_up()); });
    // The members get what the probe left of the budget: with --time 10 and a probe of 3.2 s, 6.8
    // s remain; a probe of 12 s gives 0, not a negative number, which would read as never ending.
    if (seconds >= 0) o.bounds.seconds = std::max(0.0, seconds - elapsed());
    return probed;
}

std::string resume_command(const std::string& program, const find_options& o) {
    // Variants and limits are not repeated, since DIR keeps them; with --dir out and --members 200
    // this gives, for example, "sbtool find --resume --dir out --members 200".
    std::string text = program + " --resume";
    if (!o.dir.empty()) text += " --dir " + shell_word(o.dir);
    if (o.bounds.members >= 0) text += " --members " + std::to_string(o.bounds.members);
    // The whole --time as first given is passed on, not what remained of it.
    if (!o.time_given.empty()) text += " --time " + shell_word(o.time_given);
    if (o.threads_given) text += " --threads " + std::to_string(o.threads);
    if (o.prove_given) text += std::string(" --prove ") + (o.proving ? "on" : "off");
    if (!o.langs_given.empty()) text += " --lang " + shell_word(o.langs_given);
    for (const std::string& dir : o.proofs) text += " --proofs " + shell_word(dir);
    return text;
}

bool start_find_command(const std::string& name, const char* help_head, const std::vector<std::string>& args,
                        std::ostream& out, command_line& line, find_options& o) {
    // Out-of-memory reports on standard error start with the command's name, and such an error
    // ends the process.
    report_out_of_memory_on_stderr(name + ": ");
    end_on_out_of_memory();
    line = parse_command_line(args, find_option_specs());
    // With --help the help is written to out and false tells the caller to run no find.
    if (line.help) {
        out << help_head << find_options_help();
        return false;
    }
    o = read_find_options(line);
    return true;
}
