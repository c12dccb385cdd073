// A proof on the console, as sbtool prove and sbtool-mpi prove run it: the options read through
// the proof's table, a line per length decided on standard error, prove.txt on standard output
// at the end, and how to go on when time ran out or the process is stopped.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "prove/proof.h"

struct proof_console {
    std::string command = "sbtool prove";  // the command named in progress lines and resume hints
    // The command as a user runs it again to go on (empty: this program's path and " prove").
    std::string resume_head;
    std::string help_head;  // printed before the help
    // How each length is spread over processes (none: this process walks it all).
    prove::proof_hooks hooks;
};

// Runs the command with these arguments; its status.
int run_proof_console(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                      const proof_console& console);
