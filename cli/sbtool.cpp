// The sbtool entry: picks the subcommand, runs it, and turns a tool_error into one line on
// standard error and its exit status.
#include <cctype>
#include <new>
#include <ostream>

#include "foundation/init.h"
#include "foundation/version.h"
#include "cli/commands.h"

namespace {

// One entry of the dispatch table: the exact name matched against the first argument, the function
// run with the remaining arguments, and the one-line summary shown in the general help.
struct subcommand {
    const char* name;
    subcommand_fn run;
    const char* summary;
};

// The order here is both the order of the help listing and the order of the lookup in run_sbtool;
// names must be unique, since the first match wins.
const subcommand subcommands[] = {
    {"targets", targets_command, "write a target list (sb2.txt) from S-boxes and their variants"},
    {"check", check_command, "re-check every record of a search output (prgs1b.txt)"},
    {"best", best_command, "the shortest program found for every S-box of search outputs"},
    {"report", report_command, "the shortest programs for named S-boxes and their inverses, and their wiring"},
    {"emit", emit_command, "turn the program of one record into C, assembly or a Graphviz graph"},
    {"analyze", analyze_command, "cryptographic properties of S-boxes"},
    {"search", search_command, "the search of prgs1 on every core, with the same results"},
    {"find", find_command, "the shortest programs for S-boxes: a portfolio of searches on every core"},
    {"prove", prove_command, "proven lower bounds: no shorter program computes an S-box, length by length"},
    {"construct", construct_command, "a program for any bijective S-box, by construction, in a minute"},
    {"shrink", shrink_command, "shorten the programs of records or of a program file"},
};

const char* const general_help =
    "usage: sbtool SUBCOMMAND [OPTIONS] [ARGUMENTS]\n"
    "       sbtool --help | SUBCOMMAND --help\n"
    "       sbtool --version\n"
    "\n"
    "The companion of the search program prgs1: prepares its target list, checks and summarises\n"
    "its output file and turns a found program into code.\n"
    "\n"
    "Subcommands:\n";

const char* const general_help_tail =
    "\n"
    "S-boxes are given S(0) first. An S-box is hexadecimal when it is sixteen hexadecimal\n"
    "digits (\"c56b90ad3ef84712\"), the same after 0x or 0X (\"0xc56b90ad3ef84712\"), or eight\n"
    "groups of two hexadecimal digits separated by blanks (\"c5 6b 90 ad 3e f8 47 12\", quoted\n"
    "as one argument); otherwise it is sixteen decimal values separated by commas or blanks\n"
    "(\"12,5,6,11,9,0,10,13,3,14,15,8,4,7,1,2\" or \"12 5 6 11 ...\"). So sixteen values stay\n"
    "decimal and eight pairs are hexadecimal bytes. @FILE names a file of S-boxes, one a line,\n"
    "with blank lines and # comments allowed; a comment after an S-box names it.\n"
    "\n"
    "A file given as - (a search output, a target list) and a file of S-boxes given as @- are\n"
    "read from standard input; a command reads it once, so naming it twice is a usage error.\n"
    "\n"
    "Exit status: 0 success, 1 bad data (malformed value, non-bijective S-box, failed check),\n"
    "2 usage error (unknown option, missing argument). Errors are one line on standard error.\n";

void print_general_help(std::ostream& out) {
    out << general_help;
    for (const subcommand& c : subcommands) {
        std::string name = c.name;
        // Each name is padded to ten columns before its summary. Example: "targets" (7 characters)
        // gets 3 spaces and "construct" (9) gets 1.
        out << "  " << name << std::string(10 - name.size(), ' ') << c.summary << "\n";
    }
    out << general_help_tail;
}

// The function and word tables that get_ANF reads are built once per process.
void ensure_tables() {
    // The static flag makes init_startup run on the first call only; later subcommands in the same
    // process reuse the tables.
    static bool built = false;
    if (!built) init_startup();
    built = true;
}

}  // namespace

int run_sbtool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // No arguments at all is a usage error, reported without a subcommand name.
    if (args.empty()) {
        err << "sbtool: missing subcommand (see sbtool --help)\n";
        return status_usage;
    }
    const std::string& name = args[0];
    // --help and --version are recognised only in first place; after a subcommand name they are
    // that subcommand's arguments.
    if (name == "--help" || name == "-h") {
        print_general_help(out);
        return 0;
    }
    if (name == "--version") {
        out << "sbtool " << program_version << "\n";
        return 0;
    }
    for (const subcommand& c : subcommands) {
        if (name != c.name) continue;
        // Tables are built only once a subcommand matches, so --help, --version and an unknown
        // name never pay for them.
        ensure_tables();
        try {
            return c.run(std::vector<std::string>(args.begin() + 1, args.end()), out, err);
        } catch (const tool_error& e) {
            // out is flushed before the error line, so what the subcommand printed before failing
            // comes out ahead of the message when both streams share a terminal.
            out.flush();
            err << "sbtool " << name << ": " << e.what() << "\n";
            return e.status();
        } catch (const std::bad_alloc&) {
            out.flush();
            err << "sbtool " << name << ": out of memory\n";
            return status_bad_data;
        } catch (const std::exception& e) {
            // A failure of the system (a file system call, memory): one line, bad-data status.
            out.flush();
            err << "sbtool " << name << ": " << e.what() << "\n";
            return status_bad_data;
        }
    }
    // Reached only when no table entry matched the name; printable is applied to the name before
    // it is written to err.
    err << "sbtool: unknown subcommand " << printable(name) << " (see sbtool --help)\n";
    return status_usage;
}
