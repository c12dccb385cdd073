// sbtool search: the search that prgs1 runs, on several threads, with the same output file
// and console lines, a checkpoint at every pass to go on from, and a clean stop on Ctrl-C.
#include <iostream>

#include "foundation/out_of_memory.h"
#include "search/parallel.h"
#include "search/status.h"
#include "run/search_setup.h"
#include "cli/commands.h"

namespace {

// Passed to start_search_command as the head of the help text, together with help_tail; both are
// given as-is, and nothing in this file prints them itself.
const char* const help_head =
    "usage: sbtool search [--threads N] [--passes N] [--dir DIR] [--resume | --force] [--seed N]\n"
    "                     [--quiet] [--exhaustive] [--max-length N] [--deadlines A,B,C]\n"
    "\n"
    "Runs the search of prgs1 in DIR (default: the current directory): reads the target list\n"
    "sb2.txt there, writes prgs1b.txt there and prints the same console lines. The output\n"
    "file and the console (apart from the pass times) are byte for byte those of prgs1,\n"
    "whatever the number of threads, unless --quiet, --seed, --exhaustive or other limits\n"
    "are given. Unlike prgs1, it refuses an sb2.txt without an S-box, with a last S-box of\n"
    "fewer than sixteen values or with a value that is not a decimal number 0..15 (such as\n"
    "+12 or 65548, which prgs1 reads modulo 65536), before it writes anything.\n"
    "\n"
    "  --threads N       threads (default: the cores this process may use, at most 4096); 1\n"
    "                    runs the sequential search\n";

const char* const help_tail =
    "\n"
    "When standard error is a terminal, one status line there shows the pass, the start\n"
    "pair, the time, the records, the candidate programs per second and the time left.\n"
    "\n"
    "Ctrl-C (SIGINT) or SIGTERM stops the search at once; a record being written is finished\n"
    "and flushed first, so prgs1b.txt always ends with a complete record or a \"Starting\"\n"
    "line. The exit status is then 128 plus the signal number (130 for Ctrl-C).\n";

}  // namespace

int search_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Both out-of-memory settings are made first, before any options are read or the setup is
    // built, so a failed allocation anywhere in the command is reported with this prefix.
    report_out_of_memory_on_stderr("sbtool search: ");
    end_on_out_of_memory();
    search_options options;
    search_setup setup;
    // A false result ends the command with status 0 and no search is run; on true, options and
    // setup are filled in and the run goes on.
    if (!start_search_command(args, {"sbtool search", help_head, help_tail, "sbtool search"}, out, err, options, setup))
        return 0;
    // The status line is started just before run_search and stopped right after it. It therefore
    // covers only the search, and it is stopped before end_search_command writes the closing
    // output to out.
    setup.status.start();
    run_search(setup.run);
    setup.status.stop();
    end_search_command(setup, out);
    return 0;
}
