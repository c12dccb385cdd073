// Fuzz target for the list loader: every input is written as sb2.txt in a private temporary
// directory and loaded with load_valid(1) into one set of tables. A fault that a list can cause (an input message
// naming sb2.txt, or two records with one coordinate set) is fine; any other failed
// self-check, a partial list reported incomplete, or a loaded row or triple that its own
// lookup does not find is a bug and aborts.
//
// Run it with scripts/run-fuzz.sh (clang only), which also seeds its corpus.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "classes/quikfnd3.h"
#include "include/sboxsearch.h"
#include "fuzz_work_dir.h"

namespace {

bool starts_with(const std::string& text, const char* prefix) {
    return text.compare(0, std::string(prefix).size(), prefix) == 0;
}

// Every sc4 row is found at its own row number and every sb3 entry is found.
bool lookups_agree(const class_tables& tables) {
    for (unsigned i = 0; i < tables.sbcnt; ++i)
        if (tables.get_sb4(tables.sc4[i][3], tables.sc4[i][1], tables.sc4[i][0], tables.sc4[i][2]) != int(i))
            return false;
    for (unsigned e = 0; e < tables.sb3cnt; ++e)
        if (!tables.check_sb3(tables.sb3[e][2], tables.sb3[e][0], tables.sb3[e][1])) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_work_dir::enter();
    fuzz_work_dir::write("sb2.txt", std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream out;
    // The tables are large: one set on the heap, loaded afresh for every input.
    static class_tables* const tables = new class_tables();
    try {
        load_valid(*tables, out);
    } catch (const sboxsearch::error& e) {
        if (out.str().find("Bad partial table") != std::string::npos) std::abort();
        if (e.status() != 1) std::abort();
        const std::string message = e.what();
        if (!starts_with(message, "sb2.txt: record ") && !starts_with(message, "Bad sc4 at ")) std::abort();
        return 0;
    }
    if (out.str().find("Bad partial table") != std::string::npos) std::abort();
    if (!lookups_agree(*tables)) std::abort();
    return 0;
}
