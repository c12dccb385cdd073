/*
 * Text helpers for one-line messages, and the program path that suggested command lines use.
 */
#include "formats/tool.h"

#include <cctype>
#include <string>

std::string one_line(std::string message) {
    while (!message.empty() && message.back() == '\n') message.pop_back();
    for (char& c : message)
        if (!std::isprint(static_cast<unsigned char>(c))) c = c == '\n' ? ' ' : '?';
    return message;
}

std::string printable(const std::string& text) {
    std::string shown;
    for (size_t k = 0; k < text.size() && k < 60; ++k) {
        const unsigned char c = static_cast<unsigned char>(text[k]);
        shown += std::isprint(c) ? static_cast<char>(c) : '?';
    }
    // "..." is added only when the text was cut, e.g. 61 characters show as the first 60 and
    // "...".
    return text.size() > 60 ? shown + "..." : shown;
}

std::string where(const std::string& dir) {
    return dir.empty() ? "here" : "in " + printable(dir);
}

namespace {
// Set once by main before any command runs, read by commands that suggest a command line.
std::string program_as_run = "sbtool";
}  // namespace

void set_program_path(const std::string& path) {
    if (!path.empty()) program_as_run = path;
}

const std::string& program_path() {
    return program_as_run;
}
