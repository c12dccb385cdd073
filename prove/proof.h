// A proof as an object: for each S-box in turn it decides, length by length from the bound at
// the start up, whether a program of that many instructions computes it (or one of its
// variants); the first length with a program is then the shortest. Its directory keeps
// prove.txt and prove.json, each rewritten whole after every length decided, so a stop loses at
// most the length in progress, and a resumed proof goes on from the last length decided. The
// command line, the cluster and the library all run proofs through it.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/targets.h"
#include "formats/args.h"
#include "prove/prover.h"
#include "search/directory_lock.h"

namespace prove {

// What a proof is asked to do. A default-constructed one holds every option's default.
struct proof_options {
    std::string dir;           // where prove.txt and prove.json are kept; empty: the current directory
    int threads = 0;           // 0: one per core this process may use
    double seconds = 0;        // the whole proof's time; 0: no limit
    double seconds_each = 0;   // each S-box's time at most; 0: no limit
    int up_to = 64;            // the longest length decided
    variant_options variants;  // inverse and perms by default
    bool variants_given = false;  // asked for: a resumed proof must have these
    size_t memory = 0;         // the table's bytes; 0: default_proof_memory()
    prove_cuts cuts;           // all on by default
    bool resume = false;       // go on with the proof in dir
    bool files = true;         // keep prove.txt and prove.json in dir (the library may keep none)

    proof_options();
};

using proof_option = option_row<proof_options>;

// Every option of a proof, in the order of the help.
const std::vector<proof_option>& proof_option_table();
// The options for parse_command_line, and their help lines.
std::vector<option_spec> proof_option_specs();
std::string proof_options_help();
// The options given on a command line, checked.
proof_options read_proof_options(const command_line& line);
// The same option given as text by its flag (as Python's keywords give them); a usage error
// for a flag that is no option.
void set_proof_option(proof_options& o, const std::string& flag, const std::string& text);

// The table's size by default: 2 GiB, or a quarter of the machine's memory when that is less.
size_t default_proof_memory();

// One length decided for one S-box.
struct length_record {
    int length = 0;
    bool found = false;
    double seconds = 0;
    unsigned long long nodes = 0;
};

// What is known of one S-box.
struct sbox_proof {
    sourced_sbox sbox;
    int start_bound = 0;
    std::vector<length_record> lengths;
    std::vector<std::string> program;  // instructions, when found
    std::string computes;              // the variant the program computes and its output registers

    bool found() const { return !lengths.empty() && lengths.back().found; }
    int lower_bound() const { return lengths.empty() ? start_bound : lengths.back().length + (found() ? 0 : 1); }
    std::string name() const;  // its name, or its hexadecimal digits when it has none
};

// What prove.txt and prove.json hold.
struct proof_file {
    variant_options variants;
    std::vector<sbox_proof> sboxes;
};

// prove.txt's text; for a terminal (`shown`) the names are made visible, as the file keeps them
// as they were given.
std::string proof_text(const proof_file& f, bool shown = false);
std::string proof_json(const proof_file& f);
// DIR/prove.txt and DIR/prove.json ("" is the current directory).
std::string proof_text_path(const std::string& dir);
std::string proof_json_path(const std::string& dir);
// Reads back DIR/prove.txt, running every program it keeps; a bad-data error "cannot resume:
// ..." naming the line or the S-box otherwise.
proof_file load_proof(const std::string& dir);

// An entry of a prove.json as another command reads it: the bound it states and the program it
// keeps, which has been run and computes the S-box (or a variant proved) in that many
// instructions.
struct proved_bound {
    sbox_values sbox{};
    int lower_bound = 0;
};
struct proved_bounds {
    variant_options variants;
    std::vector<proved_bound> sboxes;
};
// Reads DIR/prove.json; bad-data errors start with `context` ("--proofs: ") and name the file.
proved_bounds read_proved_bounds(const std::string& dir, const std::string& context);

// The coordinate sets of the S-box's variants, as sbtool targets lists them.
std::vector<coordinate_set> targets_of(const sourced_sbox& s, const variant_options& v);
// The variant a program computes ("c56b90ad3ef84712, output bits 0..3 in registers 0,1,2,3"):
// none when the program is not one of the machine or computes none of the variants.
std::optional<std::string> computed_by(const sbox_values& s, const variant_options& v,
                                       const std::vector<instruction>& program);

// Who hears of a proof as it goes, and how it is spread over processes.
struct proof_hooks {
    // After each length decided, with the S-box and the length.
    std::function<void(const sbox_proof&, const length_record&)> on_length;
    // Before this process walks its share of a length: the target set, the settings, the
    // length, the table's size and the seconds left (negative: no deadline).
    std::function<void(const std::vector<coordinate_set>&, const prove_settings&, int, size_t, double)> announce;
    // Merges the other processes' outcomes of a length into this one's.
    std::function<void(length_outcome&)> combine;
    int share_count = 1;  // this process walks the subtrees i with i % share_count == 0
    // Set from any thread: the proof stops soon, losing the length in progress.
    const std::atomic<bool>* stop = nullptr;
};

// How a proof ended.
struct proof_result {
    proof_file file;
    bool time_up = false;                 // the whole proof's time ran out
    bool cancelled = false;               // stop was set
    std::vector<std::string> cut_short;   // the S-boxes whose own time ran out (their names)
};

class proof {
public:
    // Checks the options and S-boxes (none needed to resume), makes the directory, takes its
    // lock for as long as the object lives, and reads back the proof there to resume it.
    proof(const proof_options& options, const std::vector<sourced_sbox>& sboxes);
    // Decides lengths until every S-box has its shortest, up_to is reached, time is up or stop
    // is set; the files are written after every length.
    proof_result run(const proof_hooks& hooks = {});

private:
    proof_options options_;
    proof_file file_;
    directory_claim claim_;
};

}  // namespace prove
