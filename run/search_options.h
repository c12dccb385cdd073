// The options every search command shares (sbtool search, the cluster search and the library's
// runs): threads, passes, working directory, resumption, seed, console, gate and the limits of
// the programs searched. Each option is one row of search_option_table(), from which the
// command line's parser, its help, the library's checks and the Python module's defaults are
// made; docs/options.md says how to add one.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "search/limits.h"
#include "formats/args.h"

namespace sboxsearch {
struct run_options;
}
struct run_context;
struct checkpoint;

// The options of one search. A default-constructed one holds every row's default.
struct search_options {
    int threads;
    bool threads_given = false;  // --threads on the command line
    long passes;       // -1: until stopped
    std::string dir;   // empty: the current directory
    search_limits limits;
    bool limits_given = false;  // --max-length or --deadlines on the command line
    uint32_t seed;
    bool seed_given = false;
    bool resume;      // go on with the run in dir
    bool force;       // start over even where an output with records stands
    bool quiet;       // no progress lines on the console
    bool exhaustive;  // one pass with the random gate open
    int checkpoint_seconds;   // between checkpoints within a pass
    bool checkpoints = true;  // write checkpoints (the commands always do; the library when asked)

    search_options();
};

// How an option's value is written.
enum class option_kind {
    number,  // a whole number from least to most
    text,    // any text
    triple,  // three whole numbers from least to most, separated by commas ("A,B,C")
    flag,    // no value: given or not
};

// A value of an option as read: number (a flag: 1 when given), numbers (a triple) or text.
struct option_value {
    long number = 0;
    std::array<long, 3> numbers{};
    std::string text;
};

// One search option: its flag, value and help on the command line, the numbers it takes, its
// default, its name in the library and in Python, and the field of search_options it sets.
struct search_option {
    option_kind kind;
    const char* flag;        // "--" + flag on the command line
    const char* value_name;  // the value's name in the usage ("N"); nullptr for a flag
    // The help lines after the option column, "\n" between them; "{default}" stands for the
    // default. nullptr: every command words this option's help itself.
    const char* help;
    long least, most;        // the whole numbers it takes
    option_value fallback;   // the default, the library's and Python's too
    // The name of the run_options field and of Python's keyword argument; nullptr: the
    // command line's alone.
    const char* key;
    // The library's one value outside least..most, with its meaning ("until cancelled");
    // nullptr: none. Its range is checked where library_range is set; otherwise a later check
    // (the limits) judges the value.
    long library_extra;
    const char* library_extra_meaning;
    bool library_range;
    // Stores the value into its field.
    void (*store)(search_options&, const option_value&);
    // The value the library's options hold (for rows with a key).
    option_value (*library_value)(const sboxsearch::run_options&);
};

// Every search option, in the order of the help.
const std::vector<search_option>& search_option_table();
// The row of the option with the given flag or key; nullptr when there is none.
const search_option* find_search_option(const std::string& flag_or_key);

// Threads when none are asked for: one per core.
int default_threads();

// The option table for parse_command_line.
std::vector<option_spec> search_option_specs();
// The options as given, checked; a usage error names the option and what it takes. When several
// options are wrong, the first in the table's order is named, before faults of combinations.
search_options read_search_options(const command_line& line);
// The range of a library run's progress_seconds, the longest wait of its caller's thread
// between two progress calls: shorter waits would flood the caller with calls, longer ones
// leave it deaf to Ctrl-C for more than an hour.
constexpr double least_progress_seconds = 0.01;
constexpr double most_progress_seconds = 3600;

// The options a library run asks for, checked as the command line's are, with the library's
// names in the messages; a refusal is a tool_error (status_usage) with one line. Seed and
// limits count as given when they are not the defaults; threads 0 is one per core.
search_options library_search_options(const sboxsearch::run_options& o);
// The help lines of the table's options with help of their own: the options' column, then
// their help from column 20 on.
std::string search_options_help();

// Fills the run's limits and settings from the options: the one place a run is set up from
// them. list_hash is the target list's, for the checkpoints; resume the checkpoint the run goes
// on from (null: none).
void fill_run(run_context& run, const search_options& options, uint64_t list_hash, const checkpoint* resume);
