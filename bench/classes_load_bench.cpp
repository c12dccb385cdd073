// Times the loading of the class tables, self-checks included, for a list at capacity:
// 36900 S-boxes, 2670 components.
// Prints the best and the median of several loads and the table counts as a signature.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "classes/quikfnd3.h"
#include "tests/classes_lists.h"

namespace {

using test_lists::Values;

void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Loads the list `rounds` times and prints the timings and counts.
void time_loads(const char* name, const std::string& sb2, int rounds) {
    write_text("sb2.txt", sb2);
    std::ostream quiet(nullptr);
    const auto tables = std::make_unique<class_tables>();
    std::vector<double> ms;
    for (int k = 0; k < rounds; ++k) {
        auto start = std::chrono::steady_clock::now();
        load_valid(*tables, quiet);  // a refused list ends the benchmark with its message
        auto elapsed = std::chrono::steady_clock::now() - start;
        ms.push_back(std::chrono::duration<double, std::milli>(elapsed).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-10s best %7.1f ms  median %7.1f ms  (lcnt %u  sbcnt %u  sb3cnt %u)\n", name, ms[0],
                ms[ms.size() / 2], tables->lcnt, tables->sbcnt, tables->sb3cnt);
}

}  // namespace

int main() {
    char dir[] = "/tmp/classes_bench.XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) return 1;
    const std::vector<Values> full = test_lists::cluster_list(89, sb2_capacity, 7);
    time_loads("sb2 full", test_lists::list_text(full), 7);
    std::remove("sb2.txt");
    if (chdir("/") == 0) rmdir(dir);
    return 0;
}
