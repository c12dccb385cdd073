// The library's runs driven through its API alone: however a run is stopped (a callback that
// throws, a cancel from another thread), a resumed run ends with the output of a run never
// stopped; while a run goes on, its list stays loaded; a write that fails raises.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <future>
#include <iostream>
#include <thread>

#include "include/sboxsearch.h"
#include "child_process.h"

namespace {

namespace sb = sboxsearch;

// A run of the loaded list in dir for `passes` passes with checkpoints (-1: until stopped).
sb::run_options in(const std::string& dir, long passes, bool resume = false) {
    sb::run_options o;
    o.dir = dir;
    o.passes = passes;
    o.checkpoints = true;
    o.resume = resume;
    return o;
}

TEST(LibraryRuns, StoppedRunsGoOnAsIfNeverStopped) {
    sb::load_targets(list_file("single.txt"));
    const std::string whole = make_temp_dir();
    EXPECT_EQ(sb::search(in(whole, 2)).run().figures.passes_done, 2);
    const auto stop_by_throwing = [](const std::string& dir) {
        const auto second_pass = [](const sb::progress& p) {
            EXPECT_THROW(sb::load_targets(list_file("single.txt")), sb::error) << "the run's list stays loaded";
            if (p.pass == 1) throw std::range_error("enough");
        };
        EXPECT_THROW(sb::search(in(dir, -1)).run({nullptr, second_pass}), std::range_error);
    };
    // The other thread cancels once told the run is in its second pass: on an event, not a
    // time, so the run cannot have ended its passes before.
    const auto cancel_from_a_thread = [](const std::string& dir) {
        sb::search run(in(dir, -1));
        std::promise<void> second_pass;
        std::thread canceller([&run, reached = second_pass.get_future()]() mutable {
            reached.wait();
            run.cancel();
        });
        bool told = false;
        const auto tell = [&](const sb::progress& p) {
            if (p.pass == 1 && !told) second_pass.set_value();
            told = told || p.pass == 1;
        };
        EXPECT_TRUE(run.run({nullptr, tell}).cancelled);
        canceller.join();
    };
    for (const auto& stop : {std::function<void(const std::string&)>(stop_by_throwing), {cancel_from_a_thread}}) {
        const std::string dir = make_temp_dir();
        stop(dir);
        const sb::run_summary resumed = sb::search(in(dir, 2, true)).run();
        EXPECT_FALSE(resumed.cancelled);
        EXPECT_EQ(read_file(dir + "/prgs1b.txt"), read_file(whole + "/prgs1b.txt"));
    }
}

// sb2.txt is written whole or not at all: a failed write (a file size limit stands in for a
// full disk) leaves none, so that once there is room a run starts there.
TEST(LibraryRuns, ListCopyIsWrittenWholeOrNotAtAll) {
    sb::load_targets(list_file("single.txt"));
    const std::string dir = make_temp_dir();
    const rlimit limit{20, 20};
    const ChildResult full = run_in_child([&] {
        try {
            if (signal(SIGXFSZ, SIG_IGN) != SIG_ERR && setrlimit(RLIMIT_FSIZE, &limit) == 0) sb::search(in(dir, 1)).run();
        } catch (const sb::error& e) {
            std::cout << e.what();
        }
    });
    EXPECT_EQ(full.out, "cannot write sb2.txt in " + dir + ": File too large");
    EXPECT_EQ(sb::search(in(dir, 1)).run().figures.passes_done, 1);
    EXPECT_EQ(read_file(dir + "/sb2.txt"), list_file("single.txt"));
}

// A checkpoint that cannot be written (the file size limit is below its 11 kB) ends the run and
// raises write_error; the caller's process goes on. (prgs1's test covers the output's writes.)
TEST(LibraryRuns, FailedWriteRaisesWithFilesWhole) {
    for (int threads : {1, 2}) {
        const std::string dir = make_temp_dir();
        const ChildResult r = run_in_child([&] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit = {4096, 4096};
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
            sb::load_targets(list_file("few.txt"));
            sb::run_options o = in(dir, 2);
            o.threads = threads;
            try {
                sb::search(o).run();
            } catch (const sb::write_error& e) {
                std::cout << e.status() << " " << e.what();
            }
        });
        EXPECT_TRUE(r.returned) << threads;
        EXPECT_EQ(r.out, "1 Error writing prgs1b.txt.checkpoint.new: File too large\n") << threads;
        EXPECT_EQ(read_file(dir + "/prgs1b.txt").find("\nStarting"), std::string::npos) << threads << ": header alone";
    }
}

}  // namespace
