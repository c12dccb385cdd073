// The search options' table as its users see it: the library's defaults are the table's, and a
// value out of range is refused with the same status by the command line and by the library,
// each in its own words.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "include/sboxsearch.h"
#include "run/search_options.h"
#include "formats/tool.h"

namespace {

namespace sb = sboxsearch;

// run_options spells its defaults out in the public header; they must be the table's, which the
// command line and Python take.
TEST(SearchOptions, LibraryDefaultsAreTheTables) {
    const sb::run_options library;
    int keyed = 0;
    for (const search_option& row : search_option_table()) {
        if (!row.key) continue;
        keyed++;
        const option_value v = row.library_value(library);
        EXPECT_EQ(v.number, row.fallback.number) << row.key;
        EXPECT_EQ(v.numbers, row.fallback.numbers) << row.key;
        EXPECT_EQ(v.text, row.fallback.text) << row.key;
    }
    EXPECT_EQ(keyed, 11);
}

// The message of the usage error that reading the options throws; empty when none.
std::string refusal(const std::function<void()>& read) {
    try {
        read();
    } catch (const sb::error& e) {  // the commands' and the library's one error type
        EXPECT_EQ(e.status(), status_usage);
        return e.what();
    }
    return "";
}

TEST(SearchOptions, OutOfRangeValuesAreRefusedByName) {
    const struct {
        std::vector<std::string> args;
        std::string says;
    } command_lines[] = {
        {{"--threads", "4097"}, "--threads takes a whole number from 1 to 4096, not 4097"},
        {{"--checkpoint-seconds", "-1"}, "--checkpoint-seconds takes a whole number from 0 to 86400, not -1"},
        {{"--deadlines", "7,11,21"}, "--deadlines takes a whole number from 0 to 20, not 21"},
        {{"--deadlines", "7,11"}, "--deadlines takes three indices separated by commas (A,B,C), not 7,11"},
        {{"--seed", "4294967296"}, "--seed takes a whole number from 0 to 4294967295, not 4294967296"},
        {{"--max-length", "12", "--deadlines", "7,11,12"},
         "the deadlines must rise strictly from at least 2 to at most the last index 11, not 7,11,12"},
    };
    for (const auto& c : command_lines)
        EXPECT_EQ(refusal([&] { read_search_options(parse_command_line(c.args, search_option_specs())); }), c.says);
    const struct {
        std::function<void(sb::run_options&)> set;
        std::string says;
    } library_runs[] = {
        {[](sb::run_options& o) { o.threads = -1; }, "threads must be 0 (one per core) to 4096, not -1"},
        {[](sb::run_options& o) { o.passes = 0; }, "passes must be -1 (until cancelled) or 1 to 1000000, not 0"},
        {[](sb::run_options& o) { o.checkpoint_seconds = 86401; }, "checkpoint_seconds must be 0 to 86400, not 86401"},
        {[](sb::run_options& o) { o.max_length = 1000; }, "the program length must be 5 to 20 instructions, not 1000"},
        {[](sb::run_options& o) { o.resume = o.force = true; },
         "resume goes on with a run, force starts over: ask for one of them"},
        {[](sb::run_options& o) { o.exhaustive = true, o.seed = 1; },
         "an exhaustive run draws no random numbers: leave the seed as it is"},
        {[](sb::run_options& o) { o.progress_seconds = HUGE_VAL; }, "progress_seconds must be 0.01 to 3600, not inf"},
        {[](sb::run_options& o) { o.progress_seconds = NAN; }, "progress_seconds must be 0.01 to 3600, not nan"},
        {[](sb::run_options& o) { o.progress_seconds = -1; }, "progress_seconds must be 0.01 to 3600, not -1.0"},
        {[](sb::run_options& o) { o.progress_seconds = 0.001; }, "progress_seconds must be 0.01 to 3600, not 0.001"},
    };
    for (const auto& c : library_runs) {
        sb::run_options o;
        c.set(o);
        EXPECT_EQ(refusal([&] { sb::search refused(o); }), c.says);
    }
}

}  // namespace
