// sbtool find: from named S-boxes to their shortest programs in one command. Builds the target
// list of their variants and runs a portfolio of independent one-pass searches (find_schedule.h)
// on every thread, each in a directory of its own, keeping the shortest program found for each
// S-box and its inverse, with C code for both.
#include "cli/commands.h"
#include "find/find_proofs.h"
#include "find/find_setup.h"
#include "find/portfolio.h"
#include "run/search_setup.h"
#include "search/interrupt.h"

namespace {

// Passed to start_find_command, which handles --help with it; the options listing is not part of
// this text.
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

int find_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    command_line line;
    find_options o;
    // A false result ends the command with status 0 before anything is set up or searched.
    if (!start_find_command("sbtool find", help_head, args, out, line, o)) return 0;
    // The program's own path, quoted as one shell word, plus " find" begins every resume command
    // shown to the user, so it can be pasted back into a shell.
    const std::string program = shell_word(program_path()) + " find";
    find_definition d = set_up_find(o, program);
    // Running out of time while probing is not an error: the command tells how to resume and
    // returns 0, like a stop during the search.
    if (!probe_find(o, d)) {
        err << "sbtool find: time is up before the lists were probed; go on with: " << resume_command(program, o) << "\n";
        return 0;
    }
    const std::string resume = resume_command(program, o);
    // The stop note is set before it is armed, so a stop that arrives once arming is done always
    // has the resume command to print.
    install_clean_stop();
    set_stop_note("sbtool find: stopped; go on with: " + resume + "\n");
    arm_stop_note();
    portfolio findings(d);
    findings.set_code_languages(o.langs);
    // Bounds from every --proofs directory are read against the same definition d and taken into
    // the portfolio before any member runs.
    for (const std::string& dir : o.proofs) findings.take_bounds(read_proofs(dir, d), proofs_file(dir));
    // Members already in DIR from an earlier run are taken into the findings before the threads
    // start, which is what lets --resume continue rather than start over.
    take_members_on_disk(findings, o.dir, d);
    local_slots threads(o.threads, o.dir, d, findings);
    // The outcome, together with findings, decides the final output and exit status through
    // end_find_command; where(o.dir) is appended to its messages.
    const find_outcome outcome = run_find(findings, {&threads}, o.bounds, o.dir);
    return end_find_command("sbtool find", findings, outcome, " " + where(o.dir), resume, out, err);
}
