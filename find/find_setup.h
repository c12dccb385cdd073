// What sbtool find, sbtool-mpi find and the library's find share before their members run: the
// options, read through one table, and the find they set up in DIR.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "formats/args.h"
#include "find/find_plan.h"
#include "find/find_run.h"

struct find_options {
    std::string dir;  // empty: the current directory
    int threads = 1;
    find_bounds bounds;
    variant_options variants;
    bool variants_given = false;
    std::vector<limit_setting> settings = default_settings();
    bool limits_given = false;
    std::vector<std::string> proofs;  // each --proofs DIR, in order; empty when not given
    bool proving = true;              // --prove: prove members beside the search's
    bool prove_given = false;
    bool resume = false;
    std::vector<sourced_sbox> named;  // empty with --resume when none are given
    std::string time_given;           // --time as given; empty when not
    bool threads_given = false;
    std::vector<std::string> langs;   // --lang: languages whose code is written beside NAME.c
    std::string langs_given;          // --lang as given; empty when not

    find_options();
};

using find_option = option_row<find_options>;

// Every option of a find, in the order of the help.
const std::vector<find_option>& find_option_table();
// The option table for parse_command_line, and the help of the options and of the files.
std::vector<option_spec> find_option_specs();
std::string find_options_help();
// The same option given as text by its flag (as the library's options give them); a usage
// error for a flag that is no option.
void set_find_option(find_options& o, const std::string& flag, const std::string& text);

// The options as given, checked; a usage error names the option and what it takes.
find_options read_find_options(const command_line& line);
// Makes DIR when missing and takes its lock; for a new find writes the definition's files
// (refusing a DIR that holds a find), with --resume reads and checks them. Every refusal is a
// tool_error of one line. program: the command line of the find as the user runs it, for
// the commands a refusal suggests.
find_definition set_up_find(const find_options& o, const std::string& program);
// Probes the lists of d not probed yet, taking the time they take off o.bounds.seconds; false
// when the time is up or give_up() says so first, and the find has nothing to run yet (a
// resume probes again).
bool probe_find(find_options& o, find_definition& d, const std::function<bool()>& give_up = {});
// The start of a find command: faults are reported on standard error as "NAME: ...", running
// out of memory ends it in one line, and the arguments are parsed into line and checked into o.
// False when --help was asked for: help_head and the options' help are then written to out.
bool start_find_command(const std::string& name, const char* help_head, const std::vector<std::string>& args,
                        std::ostream& out, command_line& line, find_options& o);
// The command that goes on with the find, with the options given that a resume takes again:
// "PROGRAM --resume --dir DIR [--members M] [--time T] [--threads N]".
std::string resume_command(const std::string& program, const find_options& o);
