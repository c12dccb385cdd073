/*
 * Runs one proof from a command line and reports on it. Options are read through the proof's
 * option table, and the help joins the console's head, the usage text above and the table's help
 * lines. The proof object is built first, so it checks the options and S-boxes and reads back a
 * resumed proof. The resume command is built next and set as the stop note. Then the proof runs
 * with a progress line per length on err. prove.txt's text goes to out at the end, with resume
 * hints on err for any time that ran out.
 */
#include "prove/proof_console.h"

#include <cstdio>
#include <ostream>

#include "formats/names.h"
#include "formats/sbox_text.h"
#include "formats/tool.h"
#include "run/search_setup.h"
#include "search/interrupt.h"

namespace {

const char* const help_head =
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
    "\n";

const char* const help_tail =
    "\n"
    "prove.txt holds per S-box each length decided (none or found, seconds, nodes), the\n"
    "program found and the result; prove.json the same for scripts: per S-box \"sbox\",\n"
    "\"name\", \"lower_bound\" (no program shorter computes it), \"shortest\" (null until a\n"
    "program is found), \"program\" and \"lengths\". Both are written whole after each length\n"
    "and prove.txt to standard output at the end. Ctrl-C (SIGINT) or SIGTERM stops at once\n"
    "(status 128 plus the signal number), losing the length in progress.\n";

// Two decimals for progress lines: 12.3456 seconds gives "12.35".
std::string seconds_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", seconds);
    return text;
}

// The command that goes on with the proof: the program as it was run, with the options given
// that a resume does not keep (the S-boxes and variants are kept in prove.txt).
std::string resume_command(const proof_console& console, const command_line& line, const std::string& dir) {
    // An empty resume_head falls back to this program's shell-quoted path followed by " prove".
    std::string text =
        (console.resume_head.empty() ? shell_word(program_path()) + " prove" : console.resume_head) + " --resume";
    if (!dir.empty()) text += " --dir " + shell_word(dir);
    // Only the options a resume does not read back from prove.txt are repeated. For example,
    // "--threads 8 --time 1h" becomes "... --resume --threads 8 --time 1h", with each value passed
    // through shell_word.
    for (const char* option : {"threads", "time", "time-each", "up-to", "memory", "without"})
        if (line.has(option)) text += std::string(" --") + option + " " + shell_word(line.value_or(option, ""));
    return text;
}

}  // namespace

int run_proof_console(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                      const proof_console& console) {
    const command_line line = parse_command_line(args, prove::proof_option_specs());
    if (line.help) {
        out << console.help_head << help_head << prove::proof_options_help() << help_tail;
        return 0;
    }
    const prove::proof_options options = prove::read_proof_options(line);
    // A resume takes its S-boxes from prove.txt, so operands are optional then; otherwise at least
    // one SBOX is required.
    if (!options.resume) require_operands(line, 1, SIZE_MAX, {"SBOX"});
    const std::vector<sourced_sbox> named = expand_sbox_args(line.operands, true);
    // Operands that expand to no S-box at all are an error rather than an empty proof.
    if (!line.operands.empty() && named.empty()) data_error("no S-boxes given (the files hold none)");
    prove::proof run(options, named);

    // Built before the run so the stop note, and the hints printed after it, can all name the same
    // command.
    const std::string go_on = resume_command(console, line, options.dir);
    install_clean_stop();
    set_stop_note(console.command + ": stopped; go on with: " + go_on + "\n");
    arm_stop_note();
    // Copying the console's hooks keeps how lengths are spread over processes; only on_length is
    // set here.
    prove::proof_hooks hooks = console.hooks;
    hooks.on_length = [&](const prove::sbox_proof& p, const prove::length_record& l) {
        err << console.command << ": " << shown_name(p.name()) << " length " << l.length << ": "
            << (l.found ? "found" : "none") << " (" << seconds_text(l.seconds) << " s, " << l.nodes << " nodes)\n";
    };
    const prove::proof_result result = run.run(hooks);
    out << prove::proof_text(result.file, true);
    std::string cut_short;
    // The cut-short names are joined with ", " and passed through shown_name, as in the progress
    // lines.
    for (const std::string& name : result.cut_short) cut_short += (cut_short.empty() ? "" : ", ") + shown_name(name);
    if (!cut_short.empty())
        err << console.command << ": time is up for " << cut_short << " (--time-each); go on with: " << go_on << "\n";
    if (result.time_up) err << console.command << ": time is up; go on with: " << go_on << "\n";
    // The status is 0 even when time ran out; the hints above tell how to go on.
    return 0;
}
