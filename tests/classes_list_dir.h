// Loading list files in the class-table tests: a temporary directory holding "sb2.txt" and
// "sb3.txt", and the load run there, either as the program runs it (init_valid in a child
// process) or in this process (load_valid into tables given, by default the tests' own, phase
// lines dropped).
#pragma once

#include <unistd.h>

#include <climits>
#include <iostream>
#include <cstdio>
#include <ostream>
#include <string>

#include "child_process.h"
#include "classes/quikfnd3.h"
#include "include/sboxsearch.h"

namespace test_lists {

// The directory with the given files (a null text: no such file), removed when done.
class ListDir {
public:
    ListDir(const std::string* sb2, const std::string* sb3) : path_(make_temp_dir()) {
        if (sb2) write_file(path_ + "/sb2.txt", *sb2);
        if (sb3) write_file(path_ + "/sb3.txt", *sb3);
    }
    ~ListDir() {
        std::remove((path_ + "/sb2.txt").c_str());
        std::remove((path_ + "/sb3.txt").c_str());
        rmdir(path_.c_str());
    }
    ListDir(const ListDir&) = delete;
    ListDir& operator=(const ListDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The class tables the tests load into and look up in; on the heap, as they are large.
inline class_tables& loaded() {
    static class_tables* const tables = new class_tables();
    return *tables;
}

// load_valid in a child working in a directory with the given files, its lines on standard
// output.
inline ChildResult load_in_child(const std::string* sb2, const std::string* sb3) {
    ListDir dir(sb2, sb3);
    return run_in_child([&] {
        change_dir(dir.path());
        load_valid(loaded(), std::cout);
    });
}

// How a load in this process went: on a fault, the loader's message and exit status.
struct load_outcome {
    bool failed = false;
    std::string message;
    int status = 0;
};

// load_valid into `into` in this process, in a directory with the given files; returns to
// the working directory afterwards.
inline load_outcome load_here(const std::string& sb2, const std::string& sb3 = "",
                              class_tables& into = loaded()) {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return {true, "getcwd failed\n", -1};
    ListDir dir(&sb2, &sb3);
    if (chdir(dir.path().c_str()) != 0) return {true, "chdir failed\n", -1};
    std::ostream quiet(nullptr);
    load_outcome result;
    try {
        load_valid(into, quiet);
    } catch (const sboxsearch::error& e) {
        result = {true, e.what(), e.status()};
    }
    if (chdir(cwd) != 0) return {true, "chdir back failed\n", -1};
    return result;
}

}  // namespace test_lists
