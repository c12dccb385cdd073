// The library's find: sboxsearch::finder sets up and runs the find as sbtool find does, its
// options read through the same table, and hands over what the findings hold per S-box.
#include <stdlib.h>

#include <atomic>
#include <filesystem>

#include "include/sboxsearch.h"
#include "analysis/emit.h"
#include "find/find_proofs.h"
#include "find/find_run.h"
#include "find/find_setup.h"
#include "find/portfolio.h"
#include "formats/tool.h"
#include "foundation/init.h"

namespace sboxsearch {

// The findings a found_program's code comes from, kept as long as any program needs them.
struct found_program::source {
    // The shared pointer keeps the findings alive after the finder that made them is gone, so code
    // can still be asked for later. index is the S-box's position in found(), and inverse selects
    // its inverse's program.
    std::shared_ptr<const portfolio> findings;
    size_t index = 0;
    bool inverse = false;
};

// Throws status 1 when the program was not held or has no source, naming the S-box in hex when it
// has no name. The language is checked as emit checks it before the findings are asked.
std::string found_program::code(const std::string& lang) const {
    if (!found || !from) throw error(1, "no program has been found for " + (name.empty() ? hex(values) : name));
    emit_request q;
    q.lang = lang;
    check_emit_usage(q);
    return from->findings->code_of(from->index, from->inverse, lang);
}

namespace {

found_program program_of(const held_program& p, const sbox_values& values, const std::string& name,
                         const std::shared_ptr<const portfolio>& findings, size_t index, bool inverse) {
    found_program out;
    for (int x = 0; x < 16; x++) out.values[x] = values[x];
    out.name = name;
    out.found = p.held;
    // A program that was not held has length -1.
    out.length = p.held ? static_cast<int>(p.length) : -1;
    out.how = p.how;
    out.program = p.program;
    out.lower_bound = p.lower_bound;
    out.shortest = p.shortest;
    out.from = std::make_shared<found_program::source>(found_program::source{findings, index, inverse});
    return out;
}

// Each held S-box becomes its direct program with the inverse's program attached. Both share index
// i and differ in the inverse flag. The inverse is named only when the S-box is named.
std::vector<found_program> programs_of(const std::shared_ptr<const portfolio>& findings) {
    std::vector<found_program> all;
    const std::vector<held_sbox> found = findings->found();
    for (size_t i = 0; i < found.size(); i++) {
        const held_sbox& f = found[i];
        found_program direct = program_of(f.direct, f.sbox, f.name, findings, i, false);
        direct.inverse = std::make_shared<found_program>(
            program_of(f.of_inverse, f.inverse, f.name.empty() ? "" : f.name + " inverse", findings, i, true));
        all.push_back(direct);
    }
    return all;
}

}  // namespace

std::vector<option_help> find_option_list() {
    std::vector<option_help> list;
    for (const find_option& row : find_option_table())
        list.push_back({row.flag, row.value_name ? row.value_name : "", row.help});
    return list;
}

struct finder::impl {
    ::find_options options;
    std::string temporary;  // the directory made for a find given none; removed at the end
    find_definition definition;
    std::shared_ptr<portfolio> findings;
    // Atomic because cancel() may set it while run and the probe are reading it.
    std::atomic<bool> stop{false};
    bool ran = false;

    // A finder destroyed without running, or after an early return from run, still removes its
    // temporary directory.
    ~impl() { remove_temporary(); }
    void remove_temporary() {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing.
        if (!temporary.empty()) std::filesystem::remove_all(temporary, ignored);
        temporary.clear();
    }
};

finder::finder(const std::vector<sbox>& sboxes, const find_options& given, const std::vector<std::string>& names)
    : impl_(std::make_unique<impl>()) {
    init_startup();
    if (!names.empty() && names.size() != sboxes.size())
        throw error(status_usage, "a find takes one name per S-box or none: " + std::to_string(names.size()) +
                                      " names for " + std::to_string(sboxes.size()) + " S-boxes");
    ::find_options& o = impl_->options;
    // threads starts at 0 so that the default is used only when no threads option was given.
    o.threads = 0;
    for (const auto& [name, text] : given) set_find_option(o, name, text);
    if (!o.threads_given) o.threads = default_threads();
    for (size_t i = 0; i < sboxes.size(); i++) {
        sourced_sbox s;
        s.where = "S-box " + std::to_string(i + 1);
        // The range is checked before the values go through hex. A value outside 0..15 is reported
        // with the value itself.
        for (int v : sboxes[i])
            if (v < 0 || v > 15) throw error(status_bad_data, "S-box: the value " + std::to_string(v) + " is not 0..15");
        s.values = parse_sbox_text(hex(sboxes[i]), s.where, true);
        if (!names.empty()) s.name = names[i];
        o.named.push_back(s);
    }
    // An empty list of S-boxes is allowed only when resuming.
    if (!o.resume && o.named.empty()) throw error(status_usage, "a find needs at least one S-box");
    if (given.count("dir") == 0) {
        if (o.resume) throw error(status_usage, "a find without a directory cannot resume: give it \"dir\"");
        char pattern[] = "/tmp/sboxsearch-find-XXXXXX";
        // mkdtemp writes the made path into pattern, and that path becomes the find's directory.
        if (!::mkdtemp(pattern)) throw error(status_bad_data, "cannot make a temporary directory for the find in /tmp");
        impl_->temporary = o.dir = pattern;
    }
    impl_->definition = set_up_find(o, "sbtool find");
}

finder::~finder() = default;

// Only the first exception from on_change is kept. It sets stop so the find winds down, later
// changes are skipped, and it is rethrown once the temporary directory is gone.
find_summary finder::run(const std::function<void(const find_summary&)>& on_change) {
    if (impl_->ran) throw error(status_usage, "a finder runs once");
    impl_->ran = true;
    std::exception_ptr failure;
    find_watch watch;
    watch.cancel = &impl_->stop;
    watch.live_table = false;
    if (on_change)
        watch.on_change = [&](const portfolio& findings) {
            if (failure) return;
            try {
                find_summary now;
                now.sboxes = programs_of(impl_->findings);
                now.members_done = findings.members_done();
                on_change(now);
            } catch (...) {
                failure = std::current_exception();
                impl_->stop = true;
            }
        };
    ::find_options& o = impl_->options;
    // When the probe fails, the portfolio is still built with any proof bounds so that the early
    // summary can list the S-boxes.
    const bool probed = probe_find(o, impl_->definition, [this] { return impl_->stop.load(); });
    impl_->findings = std::make_shared<portfolio>(impl_->definition);
    impl_->findings->set_code_languages(o.langs);
    for (const std::string& dir : o.proofs) impl_->findings->take_bounds(read_proofs(dir, impl_->definition), proofs_file(dir));
    if (!probed) {
        find_summary early;
        early.sboxes = programs_of(impl_->findings);
        early.cancelled = impl_->stop;
        return early;
    }
    // Members already on disk in the directory are taken before running, so a resumed find
    // continues from them.
    take_members_on_disk(*impl_->findings, o.dir, impl_->definition);
    local_slots threads(impl_->options.threads, impl_->options.dir, impl_->definition, *impl_->findings);
    const find_outcome outcome = run_find(*impl_->findings, {&threads}, impl_->options.bounds, impl_->options.dir, watch);
    // Removal comes before the rethrow, so a failing callback also leaves no temporary directory
    // behind.
    impl_->remove_temporary();
    if (failure) std::rethrow_exception(failure);
    find_summary summary;
    summary.sboxes = programs_of(impl_->findings);
    summary.cancelled = impl_->stop;
    summary.all_done = outcome.all_done;
    summary.fault = outcome.fault;
    summary.refusal = impl_->findings->refusal();
    summary.members_done = impl_->findings->members_done();
    summary.text = impl_->findings->text();
    return summary;
}

// The probe and the running find both watch stop. The summary then reports cancelled.
void finder::cancel() {
    impl_->stop = true;
}

}  // namespace sboxsearch
