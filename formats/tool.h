// The error that ends a subcommand (or a library call) with its exit status, and the text
// helpers its messages use.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "include/sboxsearch.h"

// Exit statuses: 1 for bad data (a malformed value, a non-bijective S-box, a failed check),
// 2 for a usage error (unknown option, missing argument).
constexpr int status_bad_data = 1;
constexpr int status_usage = 2;

// The library's one error type, as the commands throw it: it ends the current subcommand, and
// run_sbtool prints the message as one line on standard error, prefixed with the command name,
// and returns the status. The library lets it through to its callers unchanged.
using tool_error = sboxsearch::error;

[[noreturn]] inline void usage_error(const std::string& message) {
    throw tool_error(status_usage, message);
}
[[noreturn]] inline void data_error(const std::string& message) {
    throw tool_error(status_bad_data, message);
}

// The program as the user ran it (argv[0] as given), for the commands a tool suggests: "sbtool"
// until a main sets it once at start-up.
void set_program_path(const std::string& path);
const std::string& program_path();
// Text from the command line or a file as it may appear in a one-line message: at most 60
// characters, anything but a printable character shown as '?'.
std::string printable(const std::string& text);
// A message as one printable line: trailing line ends dropped, inner ones as blanks, any other
// byte that is not a printable character as '?'.
std::string one_line(std::string message);
// Where a command works, for its messages: "here" for the current directory, else "in DIR".
std::string where(const std::string& dir);
