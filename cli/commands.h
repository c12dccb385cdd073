// sbtool's subcommands and the entry that dispatches to them.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "formats/tool.h"

// A subcommand takes its arguments (after its name) and returns the exit status; normal
// output goes to out, summaries and diagnostics to err.
using subcommand_fn = int (*)(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

int targets_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int check_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int report_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int best_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int emit_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int analyze_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int search_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int find_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int prove_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

int construct_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int shrink_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Runs sbtool on its arguments (without the program name) and returns the exit status.
int run_sbtool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

