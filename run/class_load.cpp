/*
 * Writes the list text to a file in a fresh folder under $TMPDIR or /tmp and loads it there with
 * load_valid. The file and folder are removed before any failure is reported. A write failure or a
 * loader refusal then becomes a data error, and on success init_dsi builds the remaining tables.
 */
#include "run/class_load.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "classes/quikfnd3.h"
#include "foundation/out_of_memory.h"
#include "foundation/whole_file.h"
#include "search/targets.h"
#include "formats/tool.h"

namespace {

// The message with every occurrence of the copy's path replaced by the list's name.
std::string naming(std::string message, const std::string& copy, const std::string& name) {
    // After each replacement the scan resumes past the inserted name, so a name that itself
    // contains the path is not rewritten again.
    for (size_t at = 0; (at = message.find(copy, at)) != std::string::npos; at += name.size())
        message.replace(at, copy.size(), name);
    return message;
}

}  // namespace

std::unique_ptr<class_tables> load_target_list(const std::string& text, const std::string& name) {
    const char* base = std::getenv("TMPDIR");
    const std::string under = base && *base ? base : "/tmp";
    std::string dir = under + "/sbtool.XXXXXX";
    if (!mkdtemp(&dir[0])) data_error("cannot make a folder under " + printable(under) + ": " + std::strerror(errno));
    const std::string copy = dir + "/sb2.txt";
    const int failure = write_whole(copy, text);
    auto tables = std::make_unique<class_tables>();
    std::string refusal;
    if (failure == 0) {
        std::ostringstream phases;
        try {
            // Whatever the loader writes to the phases stream stays in that local buffer and is
            // dropped.
            load_valid(*tables, phases, copy);
        } catch (const tool_error& e) {
            refusal = e.what();
        }
    }
    // Cleanup comes before either error is raised, so a failed write or load leaves no folder
    // behind.
    unlink(copy.c_str());
    rmdir(dir.c_str());
    if (failure != 0)
        data_error("cannot write a copy of " + printable(name) + " under " + printable(under) + ": " +
                   std::strerror(failure));
    if (!refusal.empty())
        data_error("the search cannot load " + printable(name) + ": " + one_line(naming(refusal, copy, printable(name))));
    init_dsi(*tables);
    return tables;
}
