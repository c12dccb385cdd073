/*
 * Drives option handling from one table of search_option rows. Each row's store lambda writes a
 * value into search_options, and its library_value lambda reads the same setting from
 * sboxsearch::run_options. The constructor, the help text, the accepted flags, the command-line
 * reader and the library converter all walk that table. Both readers then apply the same checks
 * across options and limits before fill_run copies the result into a run_context.
 */
#include "run/search_options.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "formats/tool.h"
#include "include/sboxsearch.h"
#include "search/run.h"

namespace {

// These helpers build an option_value with only the one field its kind uses.
option_value number(long n) {
    option_value v;
    v.number = n;
    return v;
}

option_value text(const std::string& t) {
    option_value v;
    v.text = t;
    return v;
}

option_value numbers(long a, long b, long c) {
    option_value v;
    v.numbers = {a, b, c};
    return v;
}

// A default-constructed search_limits, which supplies the max-length and deadlines defaults.
const search_limits default_limits;

// The table. Every row: kind, flag, value name, help, least, most, default, library key,
// library extra value and its meaning, whether the library checks the range, the field it
// sets, and the library's field.
const std::vector<search_option> table = {
    {option_kind::number, "threads", "N", nullptr, 1, 4096, number(1), "threads", 0, "one per core", true,
     [](search_options& o, const option_value& v) { o.threads = static_cast<int>(v.number); },
     [](const sboxsearch::run_options& r) { return number(r.threads); }},
    {option_kind::number, "passes", "N",
     "end the run after pass N - 1, N passes in all (default: run until\n"
     "stopped); with --resume the passes of the earlier run count too",
     1, 1000000, number(-1), "passes", -1, "until cancelled", true,
     [](search_options& o, const option_value& v) { o.passes = v.number; },
     [](const sboxsearch::run_options& r) { return number(r.passes); }},
    {option_kind::text, "dir", "DIR", "the working directory of the search", 0, 0, text(""), "dir", 0, nullptr, false,
     [](search_options& o, const option_value& v) { o.dir = v.text; },
     [](const sboxsearch::run_options& r) { return text(r.dir); }},
    {option_kind::flag, "resume", nullptr,
     "go on with the run that stopped in DIR, from the point its last\n"
     "checkpoint (prgs1b.txt.checkpoint) names",
     0, 1, number(0), "resume", 0, nullptr, false,
     [](search_options& o, const option_value& v) { o.resume = v.number != 0; },
     [](const sboxsearch::run_options& r) { return number(r.resume); }},
    {option_kind::flag, "force", nullptr, "start over in DIR even though prgs1b.txt there holds records", 0, 1,
     number(0), "force", 0, nullptr, false,
     [](search_options& o, const option_value& v) { o.force = v.number != 0; },
     [](const sboxsearch::run_options& r) { return number(r.force); }},
    {option_kind::number, "seed", "N",
     "seed the random gate with N (0 to 4294967295) instead of the fixed\n"
     "seed: another part of the tree is thinned out",
     0, 0xffffffffL, number(default_seed), "seed", 0, nullptr, false,
     [](search_options& o, const option_value& v) { o.seed = static_cast<uint32_t>(v.number); },
     [](const sboxsearch::run_options& r) { return number(r.seed); }},
    {option_kind::flag, "quiet", nullptr, "leave the progress lines (addop2 ...) out of the console", 0, 1, number(0),
     "quiet", 0, nullptr, false, [](search_options& o, const option_value& v) { o.quiet = v.number != 0; },
     [](const sboxsearch::run_options& r) { return number(r.quiet); }},
    {option_kind::flag, "exhaustive", nullptr,
     "one pass with the random gate open on every branch: the whole tree,\n"
     "thousands of times the work of a pass; then every listed S-box is\n"
     "either reached by the shortest program the search's own rules\n"
     "allow or has none within the limits (sbtool report says which;\n"
     "sbtool prove bounds every program, not only these)",
     0, 1, number(0), "exhaustive", 0, nullptr, false,
     [](search_options& o, const option_value& v) { o.exhaustive = v.number != 0; },
     [](const sboxsearch::run_options& r) { return number(r.exhaustive); }},
    {option_kind::number, "checkpoint-seconds", "N",
     "within a pass, write a checkpoint every N seconds as the results are\n"
     "merged (default {default}): a stop loses at most the work since then",
     0, 86400, number(60), "checkpoint_seconds", 0, nullptr, true,
     [](search_options& o, const option_value& v) { o.checkpoint_seconds = static_cast<int>(v.number); },
     [](const sboxsearch::run_options& r) { return number(r.checkpoint_seconds); }},
    {option_kind::number, "max-length", "N", "programs of at most N instructions (default {default}, at most 20)", 1,
     1000, number(default_limits.length), "max_length", 0, nullptr, false,
     [](search_options& o, const option_value& v) { o.limits.length = static_cast<int>(v.number); },
     [](const sboxsearch::run_options& r) { return number(r.max_length); }},
    {option_kind::triple, "deadlines", "A,B,C",
     "the first output must be fixed before instruction index A, the second\n"
     "before B, the third before C (default {default}; 2 <= A < B < C <= N - 1)",
     0, longest_program, numbers(default_limits.deadline[0], default_limits.deadline[1], default_limits.deadline[2]),
     "deadlines", 0, nullptr, false,
     [](search_options& o, const option_value& v) {
         // A, B and C go to deadline[0..2] in that order; whether A < B < C holds is checked
         // later, by limits_fault.
         for (int k = 0; k < 3; k++) o.limits.deadline[k] = static_cast<int>(v.numbers[k]);
     },
     [](const sboxsearch::run_options& r) { return numbers(r.deadlines[0], r.deadlines[1], r.deadlines[2]); }},
};

// A whole number from `least` to `most` given to an option.
long whole_number(const std::string& option, const std::string& text, long least, long most) {
    // Leading spaces and a sign are accepted by strtol; trailing text such as "12x" leaves end on
    // 'x' and is refused.
    char* end = nullptr;
    // errno is cleared so that an out-of-range value (ERANGE) is not confused with an earlier
    // error.
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // The explicit empty check is needed because, for "", strtol leaves end on the terminator and
    // *end would pass.
    if (text.empty() || *end != '\0' || errno != 0 || value < least || value > most)
        usage_error("--" + option + " takes a whole number from " + std::to_string(least) + " to " +
                    std::to_string(most) + ", not " + printable(text));
    return value;
}

// "A,B,C": three whole numbers of the row's range.
option_value read_triple(const search_option& row, const std::string& given) {
    option_value v;
    size_t start = 0;
    for (int k = 0; k < 3; k++) {
        const size_t comma = given.find(',', start);
        const bool last = k == 2;
        // The first two parts must end at a comma and the third must not: "2,5" fails at k = 1,
        // and "1,2,3,4" fails at k = 2.
        if (last != (comma == std::string::npos))
            usage_error("--" + std::string(row.flag) + " takes three indices separated by commas (A,B,C), not " +
                        printable(given));
        const std::string part = given.substr(start, last ? std::string::npos : comma - start);
        // Each index is held only to the row's range (0 to longest_program); the ordering between
        // them is checked elsewhere.
        v.numbers[k] = whole_number(row.flag, part, row.least, row.most);
        start = comma + 1;
    }
    return v;
}

// The value given to the row's option on the command line.
option_value read_given(const search_option& row, const command_line& line) {
    switch (row.kind) {
    case option_kind::number: return number(whole_number(row.flag, line.value_or(row.flag, ""), row.least, row.most));
    case option_kind::text: return text(line.value_or(row.flag, ""));
    case option_kind::triple: return read_triple(row, line.value_or(row.flag, ""));
    case option_kind::flag: break;
    }
    // A flag that is present reads as 1.
    return number(1);
}

bool given(const search_option& row, const command_line& line) {
    // Flags are tested with line.flag and valued options with line.has, because a flag carries no
    // value.
    return row.kind == option_kind::flag ? line.flag(row.flag) : line.has(row.flag);
}

// The default as the help shows it.
std::string default_text(const search_option& row) {
    switch (row.kind) {
    // Flags show nothing here; only rows whose help contains {default} use this text.
    case option_kind::number: return std::to_string(row.fallback.number);
    case option_kind::text: return row.fallback.text;
    case option_kind::triple:
        return std::to_string(row.fallback.numbers[0]) + "," + std::to_string(row.fallback.numbers[1]) + "," +
               std::to_string(row.fallback.numbers[2]);
    case option_kind::flag: break;
    }
    return "";
}

// The library's refusal of a value out of the row's range: "passes must be -1 (until
// cancelled) or 1 to 1000000, not 0".
void check_library_range(const search_option& row, long value) {
    const bool extra = row.library_extra_meaning != nullptr;
    // A value passes if it is in least..most, or if it equals the library's extra value when the
    // row has one.
    if ((value >= row.least && value <= row.most) || (extra && value == row.library_extra)) return;
    std::string allowed = std::to_string(row.least) + " to " + std::to_string(row.most);
    if (extra)
        allowed = std::to_string(row.library_extra) + " (" + row.library_extra_meaning + ")" +
                  (row.library_extra == row.least - 1 ? " to " + std::to_string(row.most) : " or " + allowed);
    throw tool_error(status_usage, std::string(row.key) + " must be " + allowed + ", not " + std::to_string(value));
}

// A number of seconds as Python prints a float: "0.5", "-1.0", "inf", "nan".
std::string seconds_text(double seconds) {
    if (std::isnan(seconds)) return "nan";
    if (std::isinf(seconds)) return seconds > 0 ? "inf" : "-inf";
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    const std::string shown = text;
    // %g prints 0.5 as "0.5", but -1 as "-1", which gets ".0" appended. 1e20 prints as "1e+20" and
    // is left alone because it holds an 'e'.
    return shown.find_first_of(".e") == std::string::npos ? shown + ".0" : shown;
}

bool same_limits(const search_limits& a, const search_limits& b) {
    return a.length == b.length && std::equal(a.deadline, a.deadline + 3, b.deadline);
}

}  // namespace

search_options::search_options() {
    // Every field starts at its row's fallback, so the defaults live only in the table.
    for (const search_option& row : table) row.store(*this, row.fallback);
}

const std::vector<search_option>& search_option_table() {
    return table;
}

const search_option* find_search_option(const std::string& flag_or_key) {
    for (const search_option& row : table)
        if (flag_or_key == row.flag || (row.key && flag_or_key == row.key)) return &row;
    return nullptr;
}

int default_threads() {
    // The CPUs this process may run on (taskset, cgroups' cpusets), not all of the machine's.
    cpu_set_t allowed;
    // CPU_COUNT is clamped to 4096, the threads row's upper bound.
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        return std::min(CPU_COUNT(&allowed), 4096);
    const unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when unknown, which becomes 1.
    return cores == 0 ? 1 : static_cast<int>(std::min(cores, 4096u));
}

std::string search_options_help() {
    std::string help;
    for (const search_option& row : table) {
        // Rows with null help, such as threads, are left out of the help but are still accepted.
        if (!row.help) continue;
        std::string lines = row.help;
        const size_t mark = lines.find("{default}");
        // Only the first {default} is replaced; 9 is the length of "{default}". For
        // checkpoint-seconds the text becomes "60".
        if (mark != std::string::npos) lines.replace(mark, 9, default_text(row));
        help += option_help_lines(row.flag, row.value_name, lines);
    }
    return help;
}

std::vector<option_spec> search_option_specs() {
    std::vector<option_spec> accepted;
    for (const search_option& row : table) accepted.push_back({row.flag, row.value_name});
    return accepted;
}

search_options read_search_options(const command_line& line) {
    search_options o;
    for (const search_option& row : table)
        if (given(row, line)) row.store(o, read_given(row, line));
    o.threads_given = line.has("threads");
    // The table's default of 1 thread applies only to the constructor; an unset --threads means
    // one per allowed CPU.
    if (!o.threads_given) o.threads = default_threads();
    o.limits_given = line.has("max-length") || line.has("deadlines");
    const std::string fault = limits_fault(o.limits);
    if (!fault.empty()) usage_error(fault);
    o.seed_given = line.has("seed");
    if (o.resume && o.force) usage_error("--resume goes on with a run, --force starts over: give one of them");
    if (o.exhaustive && o.passes > 1) usage_error("--exhaustive runs one pass, the whole tree: leave out --passes");
    if (o.exhaustive && o.seed_given) usage_error("--exhaustive draws no random numbers: leave out --seed");
    // The default passes of -1 passes the check above and is turned into the single pass here.
    if (o.exhaustive) o.passes = 1;
    return o;
}

search_options library_search_options(const sboxsearch::run_options& r) {
    search_options o;
    for (const search_option& row : table) {
        // A row with a null key has no library field and keeps its default.
        if (!row.key) continue;
        const option_value v = row.library_value(r);
        // Only number rows flagged library_range get this check; seed, max-length and the others
        // are stored as given.
        if (row.library_range && row.kind == option_kind::number) check_library_range(row, v.number);
        row.store(o, v);
    }
    // Zero is the library's "one per core" value.
    if (o.threads == 0) o.threads = default_threads();
    // The caller's thread waits that long between two progress calls: not at all (a flood of
    // calls), or beyond what a wait can be given, is refused.
    if (!(r.progress_seconds >= least_progress_seconds && r.progress_seconds <= most_progress_seconds)) {
        char range[64];
        std::snprintf(range, sizeof range, "%g to %g", least_progress_seconds, most_progress_seconds);
        usage_error("progress_seconds must be " + std::string(range) + ", not " + seconds_text(r.progress_seconds));
    }
    if (o.resume && o.force) usage_error("resume goes on with a run, force starts over: ask for one of them");
    const std::string fault = limits_fault(o.limits);
    if (!fault.empty()) usage_error(fault);
    // The library has no notion of a value being given, so a value that differs from the default
    // counts as given: an explicit seed equal to default_seed counts as not given.
    o.limits_given = !same_limits(o.limits, search_limits());
    o.seed_given = o.seed != default_seed;
    // Passes of -1 (until cancelled) is allowed here and becomes 1 below.
    if (o.exhaustive && o.passes > 1)
        usage_error("an exhaustive run is one pass, the whole tree: passes must be 1 or -1");
    if (o.exhaustive && o.seed_given) usage_error("an exhaustive run draws no random numbers: leave the seed as it is");
    if (o.exhaustive) o.passes = 1;
    // Resuming needs checkpoints, so resume turns them on even if checkpoints is off.
    o.checkpoints = r.checkpoints || r.resume;
    return o;
}

void fill_run(run_context& run, const search_options& options, uint64_t list_hash, const checkpoint* resume) {
    run.limits = options.limits;
    run.dir = options.dir;
    run_settings& settings = run.settings;
    settings.threads = options.threads;
    settings.seed = options.seed;
    settings.passes = options.passes;
    settings.checkpoints = options.checkpoints;
    // The checkpoint pointer is stored as passed, not copied.
    settings.resume = resume;
    settings.list_hash = list_hash;
    settings.quiet = options.quiet;
    settings.exhaustive = options.exhaustive;
    settings.checkpoint_seconds = options.checkpoint_seconds;
}
