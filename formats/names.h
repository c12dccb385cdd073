// How a name that a user gives an S-box ("# PRESENT" after it in an @FILE) is written wherever
// sbtool writes it: a name may hold any bytes but a line end, and none of them may change what
// the file or the terminal it lands in means.
#pragma once

#include <string>

// The name as a terminal or a text file shows it: valid UTF-8 as written; control characters
// (C0, DEL, C1, line and paragraph separators and the bidirectional controls) and bytes that are
// not UTF-8 escaped as "\t", "\x1b" or "\u202e". Cut after `most` characters (each escape
// one), with "..." after it, where a line must stay short, as on a live terminal table.
std::string shown_name(const std::string& name, size_t most = std::string::npos);

// shown_name as it may stand in a C block comment: "*/" and "/*" are kept apart ("* /", "/ *"),
// so the comment cannot end early or nest.
std::string comment_name(const std::string& name);

// Whether s can name a C function in a file that includes <stdint.h>, in any C or GNU C dialect:
// an identifier that is no keyword (up to C23 and GNU's asm and typeof), no name reserved to the
// implementation ("__" or "_" and a capital first, a "_t" suffix, <stdint.h>'s macros such as UINT64_C or
// INT8_MAX), no predefined macro (linux, unix) and not main.
bool is_c_identifier(const std::string& s);

// The C identifier for a named S-box's code, and the stem of its file: the ASCII letters and
// digits of the name, each run of other bytes one underscore, at most 48 characters (so the file
// name stays short on any file system); "sbox_" before one that is empty or no C identifier.
// `hex` is the S-box in hexadecimal, which stands for a name that is empty or the S-box itself.
std::string c_identifier_of(const std::string& name, const std::string& hex);
