// Opening the files a user names on the command line: a directory or a file that cannot be
// opened is refused with one line that names it, before anything is read; so is a device at
// its first byte (/dev/null reads as an empty file), and a file, pipe or standard input that
// holds more than its kind of file ever does. "-" names standard input.
#pragma once

#include <cstddef>
#include <string>

// The name that stands for standard input wherever sbtool reads a file ("-", and "@-" for an
// S-box list).
constexpr const char* standard_input_name = "-";

// What some editors (Windows' among them) put first in a UTF-8 text file.
constexpr const char* utf8_byte_order_mark = "\xef\xbb\xbf";

// A kind of file that sbtool reads whole, and the most such a file may hold: far beyond any
// real one, so that an endless input (/dev/zero behind a link, a pipe that never ends) is
// refused in one line instead of being read until the memory runs out.
struct input_kind {
    const char* what;  // how a message names the kind: "a target list"
    size_t most;       // bytes
};
// A file of S-boxes, a target list and a file of instructions hold a few megabytes at most (a
// target list holds at most 36900 S-boxes, a program a few dozen lines).
constexpr input_kind sbox_file{"a file of S-boxes", size_t{64} << 20};
constexpr input_kind target_list_file{"a target list", size_t{64} << 20};
constexpr input_kind program_file{"a file of instructions", size_t{64} << 20};
// A search output holds a record per S-box and shorter program found, and a line per pass.
constexpr input_kind search_output_file{"a search output", size_t{512} << 20};

// The whole content of a file, or of standard input for "-" (read once; a later read of "-"
// in the same process gives the same text). A bad-data error "PATH: is a directory",
// "PATH: is a device, not a file ...", "PATH: cannot be opened", "PATH: read error" or
// "PATH: more than N MiB ..." otherwise.
std::string read_input(const std::string& path, const input_kind& kind);

// The content of a file that may be missing or unreadable (a directory is not one): empty then,
// and *exists false. A device, or a file larger than kind.most, is refused as read_input
// refuses it.
std::string read_if_present(const std::string& path, bool* exists, const input_kind& kind = search_output_file);
