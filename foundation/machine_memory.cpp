#include "foundation/machine_memory.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "include/sboxsearch.h"

namespace {
// The exit status of a usage error, as sbtool gives it: the option's value is wrong.
constexpr int usage_status = 2;
constexpr size_t gigabyte = size_t{1} << 30, megabyte = size_t{1} << 20;

// "15.2G", "512.0M": an amount of memory to one decimal.
std::string rounded_size_text(size_t bytes) {
    char text[32];
    if (bytes >= gigabyte)
        std::snprintf(text, sizeof text, "%.1fG", static_cast<double>(bytes) / static_cast<double>(gigabyte));
    else
        std::snprintf(text, sizeof text, "%.1fM", static_cast<double>(bytes) / static_cast<double>(megabyte));
    return text;
}
}  // namespace

size_t machine_memory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && page > 0 ? static_cast<size_t>(pages) * static_cast<size_t>(page) : 0;
}

std::string memory_size_text(size_t bytes) {
    const char units[] = "GMK";
    for (int k = 0; k < 3; ++k) {
        const int shift = 10 * (3 - k);
        if (bytes != 0 && bytes % (size_t{1} << shift) == 0) return std::to_string(bytes >> shift) + units[k];
    }
    return std::to_string(bytes);
}

void check_memory_fits(size_t bytes, const char* option) {
    const size_t memory = machine_memory();
    if (memory == 0 || bytes <= memory) return;
    // Half the machine, in whole gigabytes (or megabytes on a small one), leaves room for the rest.
    const size_t half = memory / 2;
    const size_t suggestion = half >= gigabyte ? half / gigabyte * gigabyte : half / megabyte * megabyte;
    throw sboxsearch::error(usage_status, std::string(option) + " " + memory_size_text(bytes) +
                                              " is more than this machine's memory (" + rounded_size_text(memory) +
                                              "): give less, such as " + option + " " +
                                              memory_size_text(suggestion));
}
