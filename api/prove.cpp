// The library's proof: sboxsearch::proof runs the prover's proof object, its options read
// through the same table as sbtool prove's.
#include <atomic>
#include <cstdio>

#include "include/sboxsearch.h"
#include "formats/tool.h"
#include "foundation/init.h"
#include "formats/program_record.h"
#include "machine/instruction.h"
#include "prove/proof.h"

namespace sboxsearch {

namespace {

// Copies one S-box's proof into the library's result. shortest is the proof's lower bound when a
// program was found and -1 otherwise, so for a found program of 9 instructions shortest and
// lower_bound are both 9. program and computes are copied only when one was found. Each length
// record becomes one entry of lengths, in the prover's order.
proof_result result_of(const prove::sbox_proof& p) {
    proof_result r;
    for (int x = 0; x < 16; x++) r.values[x] = p.sbox.values[x];
    r.name = p.sbox.name;
    r.start_bound = p.start_bound;
    r.lower_bound = p.lower_bound();
    r.shortest = p.found() ? p.lower_bound() : -1;
    if (p.found()) {
        r.program = p.program;
        r.computes = p.computes;
    }
    for (const prove::length_record& l : p.lengths) r.lengths.push_back({l.length, l.found, l.seconds, l.nodes});
    return r;
}

// files is set only when the options hold a "dir" key. Every given name and text then goes through
// set_proof_option, which reads it as sbtool prove reads that flag.
prove::proof_options options_of(const prove_options& given) {
    prove::proof_options o;
    o.files = given.count("dir") != 0;
    for (const auto& [name, text] : given) prove::set_proof_option(o, name, text);
    return o;
}

// Names are either absent or one per S-box: 2 names for 3 S-boxes is a usage error. Each S-box is
// parsed again from its hex text as a bijection, and messages call it by its 1-based place, so
// index 0 is "S-box 1".
std::vector<sourced_sbox> sboxes_of(const std::vector<sbox>& sboxes, const std::vector<std::string>& names) {
    if (!names.empty() && names.size() != sboxes.size())
        throw error(status_usage, "a proof takes one name per S-box or none: " + std::to_string(names.size()) +
                                      " names for " + std::to_string(sboxes.size()) + " S-boxes");
    std::vector<sourced_sbox> out;
    for (size_t i = 0; i < sboxes.size(); i++) {
        sourced_sbox s;
        s.where = "S-box " + std::to_string(i + 1);
        s.values = parse_sbox_text(hex(sboxes[i]), s.where, true);
        if (!names.empty()) s.name = names[i];
        out.push_back(s);
    }
    return out;
}

}  // namespace

// The record is rebuilt from the program's text, so each line must parse as a machine instruction.
// The output registers come from computes.
std::string proof_result::code(const std::string& lang) const {
    if (shortest < 0) throw error(status_bad_data, "no program has been found for " + (name.empty() ? hex(values) : name));
    machine::program p;
    for (const std::string& text : program) {
        machine::instruction x{};
        if (!machine::parse(text, x)) throw error(status_bad_data, "\"" + text + "\" is no instruction of the machine");
        p.push_back(x);
    }
    // The output registers, as "computes" names them: "..., output bits 0..3 in registers 3,1,0,2".
    std::array<int, 4> locks{};
    // Only the text after the last space is read, and all four comma-separated numbers must scan,
    // or the call is refused.
    const size_t at = computes.rfind(' ');
    if (at == std::string::npos || std::sscanf(computes.c_str() + at + 1, "%d,%d,%d,%d", &locks[0], &locks[1], &locks[2],
                                               &locks[3]) != 4)
        throw error(status_bad_data, "\"" + computes + "\" names no output registers");
    const std::string record = program_record(1, 0, search_program(p), locks, "", "");
    emit_options o;
    o.lang = lang;
    o.sbox = hex(values);
    // Any library error from the first emit, not just a mismatch with the S-box, leads to the
    // retry as an inverse. An error from the retry reaches the caller.
    try {
        return emit(record, o);
    } catch (const error&) {
        o.inverse = true;  // the program computes the inverse, which the proof counted
        return emit(record, o);
    }
}

// Gives one help row per row of the prover's option table, with a null value name given as an
// empty string.
std::vector<option_help> prove_option_list() {
    std::vector<option_help> list;
    for (const prove::proof_option& row : prove::proof_option_table())
        list.push_back({row.flag, row.value_name ? row.value_name : "", row.help});
    return list;
}

// Holds the prover together with the stop flag that cancel sets and the run's hooks read.
struct proof::impl {
    prove::proof run;
    std::atomic<bool> stop{false};
    impl(const prove::proof_options& o, const std::vector<sourced_sbox>& s) : run(o, s) {}
};

// Values are checked here, before sboxes_of parses each S-box as a bijection, so a value such as
// 16 is named as out of range.
proof::proof(const std::vector<sbox>& sboxes, const prove_options& options, const std::vector<std::string>& names) {
    init_startup();
    for (const sbox& s : sboxes)
        for (int v : s)
            if (v < 0 || v > 15) throw error(status_bad_data, "S-box: the value " + std::to_string(v) + " is not 0..15");
    impl_ = std::make_unique<impl>(options_of(options), sboxes_of(sboxes, names));
}

proof::~proof() = default;

// The hooks point at this proof's stop flag, so cancel from another thread reaches the prover.
// on_length is captured by reference and is called only while run lasts, with each length
// converted through result_of.
proof_summary proof::run(const std::function<void(const proof_result&, const proof_length&)>& on_length) {
    prove::proof_hooks hooks;
    hooks.stop = &impl_->stop;
    if (on_length)
        hooks.on_length = [&](const prove::sbox_proof& p, const prove::length_record& l) {
            on_length(result_of(p), {l.length, l.found, l.seconds, l.nodes});
        };
    const prove::proof_result r = impl_->run.run(hooks);
    proof_summary summary;
    for (const prove::sbox_proof& p : r.file.sboxes) summary.sboxes.push_back(result_of(p));
    summary.cancelled = r.cancelled;
    summary.time_up = r.time_up;
    summary.cut_short = r.cut_short;
    return summary;
}

// Only sets the flag. The run ends on its own thread and reports cancelled in its summary.
void proof::cancel() {
    impl_->stop = true;
}

}  // namespace sboxsearch
