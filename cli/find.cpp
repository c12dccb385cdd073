// sbtool find: from named S-boxes to their shortest programs in one command. Builds the target
// list of their variants and runs a portfolio of independent one-pass searches (find_schedule.h)
// on every thread, each in a directory of its own, keeping the shortest program found for each
// S-box and its inverse, with C code for both.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>

#include "foundation/out_of_memory.h"
#include "search/checkpoint.h"
#include "search/directory_lock.h"
#include "search/driver.h"
#include "search/interrupt.h"
#include "formats/args.h"
#include "cli/find_command.h"
#include "find/find_plan.h"
#include "find/find_run.h"
#include "analysis/emit.h"
#include "analysis/html_report.h"
#include "find/portfolio.h"
#include "run/search_options.h"
#include "run/search_setup.h"
#include "cli/commands.h"
#include "find/find_proofs.h"

namespace {

const char* const help_head =
    "usage: sbtool find [--dir DIR] [--threads N] [--time DURATION] [--members M]\n"
    "                   [--variants LIST] [--limits LIST] [--proofs DIR] [--lang LIST]\n"
    "                   [--prove on|off] [--resume] SBOX...\n"
    "\n"
    "Finds short programs for the S-boxes SBOX (in any form sbtool --help gives, or @FILE, whose\n"
    "\"# NAME\" comments name them) and their inverses, running members on every core: member K\n"
    "is one pass of the search, with limits and a seed of its own, for the target list of the\n"
    "variants of one named S-box (as sbtool targets makes it), in DIR/members/K (an ordinary\n"
    "sbtool search directory); S-boxes whose lists hold the same S-boxes (one named with its\n"
    "inverse, the inverse among the variants) share one list and its members.\n"
    "\n"
    "Limit settings (--limits): by default 16/7,11,14, 17/8,12,15, 18/9,13,16, 19/10,14,17 and\n"
    "20/11,15,18. For each S-box, its first two members are the classic runs of the first two\n"
    "settings; later ones take the settings so that they get 25, 50, 20, 4 and 1 hundredths of\n"
    "its estimated work. Before the members, each list gets a probe: one pass at 15/6,10,13\n"
    "(kept in DIR/probes), whose node count estimates what its passes cost; the members go to\n"
    "the S-boxes so that each gets about the same estimated work, a cheap S-box more members\n"
    "than a dear one. An S-box whose probe fixed fewer than one first output per thousand nodes\n"
    "(its coordinates come too late for the low settings) has each share moved to the next\n"
    "longer setting. Plans depend on K, the lists and the settings alone, never on times, so\n"
    "the findings after members 0..M-1 are the same on any number of cores; of two programs as\n"
    "short, the one of the lower member is named.\n"
    "\n"
    "Before the members, each S-box and its inverse get a program by construction, shrunk (as\n"
    "sbtool construct and shrink make them, bounded by state counts, not time, so that they are\n"
    "the same on any machine), on the find's threads: an answer for every bijective S-box within\n"
    "a minute or so. A member's record that is shorter for an S-box than every record of a lower\n"
    "member or number is shrunk too, and its shrunk program kept when shorter. Of programs as\n"
    "short, a member's is named before a shrunk one, and a shrunk one before a constructive one.\n"
    "\n";

}  // namespace

const char* const find_options_help =
    "  --dir DIR         where the find keeps its files (default: the current directory; made\n"
    "                    when it does not exist)\n"
    "  --threads N       members at once, each in a process of its own (default: the cores\n"
    "                    this process may use)\n"
    "  --time DURATION   end after DURATION: 90s, 10m, 2h or plain seconds; the members then\n"
    "                    running are stopped within their pass\n"
    "  --members M       end once members 0..M-1 are done (with --resume, those of earlier runs\n"
    "                    count), and the constructions and shrinks with them\n"
    "  --variants LIST   the variants searched for: none, or some of inverse, perms, in-xor and\n"
    "                    out-xor separated by commas (default inverse,perms; see sbtool targets).\n"
    "                    With in-xor or out-xor a program also counts for an S-box when it\n"
    "                    computes it up to constants XORed to its inputs or outputs; each bit set\n"
    "                    costs one not, which the length includes\n"
    "  --limits LIST     the limit settings, cheapest first: lengths (5 to 20) separated by\n"
    "                    commas, each with deadlines A,B,C after a slash, or without them the\n"
    "                    deadlines length-9, length-5, length-2: 16,17,18 or 16,17/8,12,15,19\n"
    "                    (default 16,17,18,19,20)\n"
    "  --prove on|off    prove members beside the search's (default on): the prover decides,\n"
    "                    for each S-box and its inverse with the input bits in any order, one\n"
    "                    length after another from its start bound, each in a member of its own\n"
    "                    (DIR/members/pJ, on one thread); every length without a program raises\n"
    "                    the S-box's bound, and the first with one gives a program as short as\n"
    "                    any, marked shortest. Members of both kinds share the time by estimated\n"
    "                    work\n"
    "  --proofs DIR      read DIR/prove.json, which sbtool prove --dir DIR writes: beside each\n"
    "                    length, \"proven >= B\" for a bound proven with at least the find's\n"
    "                    variants, and \"shortest\" when the length meets it; given several\n"
    "                    times, the highest bound of them all. A file whose bound exceeds a\n"
    "                    program the find holds is refused (status 1 at the end)\n"
    "  --lang LIST       also write each S-box's code in these languages of sbtool emit --lang,\n"
    "                    separated by commas (sse2,avx2,verilog,...): NAME.sse2.c, NAME.avx2.c,\n"
    "                    NAME.neon.c, NAME.x86_64.s (asm), NAME.arm64.s, NAME.riscv64.s, NAME.v,\n"
    "                    NAME.vhd, NAME.py, NAME.dot, and a picture per program, NAME.svg and\n"
    "                    NAME_inverse.svg (svg), beside NAME.c, kept as NAME.c is\n"
    "  --resume          go on with the find in DIR (its S-boxes, variants and limits are kept\n"
    "                    there in sboxes.txt, variants.txt and limits.txt)\n"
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

std::vector<option_spec> find_option_specs() {
    return {{"dir", "DIR"},        {"threads", "N"},     {"time", "DURATION"}, {"members", "M"},
            {"variants", "LIST"}, {"limits", "LIST"}, {"proofs", "DIR"},    {"lang", "LIST"},
            {"prove", "on|off"},  {"resume", nullptr}};
}

namespace {

// Whether two lists of named S-boxes are the same, names included.
bool same_sboxes(const std::vector<sourced_sbox>& a, const std::vector<sourced_sbox>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (a[i].values != b[i].values || a[i].name != b[i].name) return false;
    return true;
}

}  // namespace

find_options read_find_options(const command_line& line) {
    find_options o;
    o.dir = line.value_or("dir", "");
    o.threads = line.has("threads") ? static_cast<int>(whole_number_option(line, "threads", 1, 4096)) : default_threads();
    if (line.has("time")) {
        o.time_given = line.value_or("time", "");
        o.bounds.seconds = duration_option(line, "time");
    }
    o.threads_given = line.has("threads");
    if (line.has("members")) o.bounds.members = whole_number_option(line, "members", 1, 1000000000);
    o.variants_given = line.has("variants");
    o.variants = read_variants(line.value_or("variants", "inverse,perms"));
    if (line.has("lang")) {
        o.langs_given = line.value_or("lang", "");
        o.langs = read_languages(o.langs_given);
    }
    o.limits_given = line.has("limits");
    if (o.limits_given) o.settings = read_limit_settings(line.value_or("limits", ""));
    o.proofs = line.values_of("proofs");
    for (const std::string& dir : o.proofs)
        if (dir.empty()) usage_error("--proofs takes the directory of a sbtool prove");
    o.prove_given = line.has("prove");
    const std::string prove = line.value_or("prove", "on");
    if (prove != "on" && prove != "off") usage_error("--prove takes on or off, not \"" + printable(prove) + "\"");
    o.proving = prove == "on";
    o.resume = line.flag("resume");
    if (!o.resume) require_operands(line, 1, SIZE_MAX, {"SBOX"});
    o.named = expand_sbox_args(line.operands, true);
    if (!line.operands.empty() && o.named.empty()) data_error("no S-boxes given (the files hold none)");
    return o;
}

namespace {

// The find's definition, checked against DIR, which holds the S-boxes and settings of a resumed
// find and must hold no file of a user's where the find writes; a new find's definition saved.
find_definition checked_definition(const find_options& o, const std::string& program) {
    if (!lock_directory(o.dir.empty() ? "." : o.dir))
        data_error("another find or search is running " + where(o.dir) + ": let it end or stop it first");
    find_definition d;
    if (o.resume) {
        d = load_definition(o.dir, o.named, o.variants_given ? &o.variants : nullptr,
                            o.limits_given ? &o.settings : nullptr, program);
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
        if (holds_find(o.dir))
            data_error((o.dir.empty() ? std::string("the current directory") : printable(o.dir)) +
                       " already holds a find: go on with it with --resume, or give another --dir");
        d = define_find(o.named, o.variants, o.settings, o.proving);
    }
    const std::string foreign_code = foreign_code_file(d, o.dir, o.langs);
    const std::string foreign = foreign_code.empty() ? foreign_report_file(o.dir) : foreign_code;
    if (!foreign.empty())
        data_error(printable(foreign) + " is not a file of this find, which would write its " +
                   (foreign_code.empty() ? "report" : "code") + " there: move it away or give another --dir");
    // A --proofs that cannot be read is refused before the find writes anything.
    for (const std::string& dir : o.proofs) read_proofs(dir, d);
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
        if (made) ::rmdir(o.dir.c_str());
        throw;
    }
    probe_lists(o.dir, d);
    return d;
}

std::string resume_command(const std::string& program, const find_options& o) {
    std::string text = program + " --resume";
    if (!o.dir.empty()) text += " --dir " + shell_word(o.dir);
    if (o.bounds.members >= 0) text += " --members " + std::to_string(o.bounds.members);
    if (!o.time_given.empty()) text += " --time " + shell_word(o.time_given);
    if (o.threads_given) text += " --threads " + std::to_string(o.threads);
    if (o.prove_given) text += std::string(" --prove ") + (o.proving ? "on" : "off");
    if (!o.langs_given.empty()) text += " --lang " + shell_word(o.langs_given);
    for (const std::string& dir : o.proofs) text += " --proofs " + shell_word(dir);
    return text;
}

bool start_find_command(const std::string& name, const char* help_head, const std::vector<std::string>& args,
                        std::ostream& out, command_line& line, find_options& o) {
    report_out_of_memory_on_stderr(name + ": ");
    end_on_out_of_memory();
    line = parse_command_line(args, find_option_specs());
    if (line.help) {
        out << help_head << find_options_help;
        return false;
    }
    o = read_find_options(line);
    return true;
}

int find_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    command_line line;
    find_options o;
    if (!start_find_command("sbtool find", help_head, args, out, line, o)) return 0;
    const std::string program = shell_word(program_path()) + " find";
    const find_definition d = set_up_find(o, program);
    const std::string resume = resume_command(program, o);
    install_clean_stop();
    set_stop_note("sbtool find: stopped; go on with: " + resume + "\n");
    arm_stop_note();
    portfolio findings(d);
    findings.set_code_languages(o.langs);
    for (const std::string& dir : o.proofs) findings.take_bounds(read_proofs(dir, d), proofs_file(dir));
    take_members_on_disk(findings, o.dir, d);
    local_slots threads(o.threads, o.dir, d, findings);
    const find_outcome outcome = run_find(findings, {&threads}, o.bounds, o.dir);
    return end_find_command("sbtool find", findings, outcome, " " + where(o.dir), resume, out, err);
}
