// sboxsearch: the search for the shortest straight-line programs that compute 4-bit S-boxes on
// a register machine of five 16-bit registers, as a library. Make a target list from S-boxes,
// load it, run passes of the search with callbacks for its records and progress (and cancel a
// run from any thread), analyse an S-box and turn a record into code. prgs1 is this header's
// first user. The header holds the library's whole public face and needs only the standard
// library.
//
// A loaded target list (the search's class tables) is an object of its own: a process may hold
// several and run on each. Besides those, a process has one current list (load_targets), on
// which a run without a list of its own searches: loading another replaces it, and is refused
// while a run on it is going on. Several runs, each in a directory of its own, may run on one
// list at once, on threads of their own.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace sboxsearch {

// The library's version, as prgs1 --version prints it ("1.0.0").
const char* version();

// The one error type of the library and of the programs built on it: bad input and failed I/O
// throw it, and only a program's main turns it into a line and an exit status. It carries the
// message as sbtool and prgs1 word it, and the exit status they end with (1: bad data, 2: a
// request that makes no sense, as a usage error). The loader's messages are those prgs1 prints,
// with their line end; all others are one line without one.
class error : public std::runtime_error {
public:
    error(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
    int status() const noexcept { return status_; }

private:
    int status_;
};

// A run that could not write its files (a full disk, an output that cannot be opened): the run
// stopped there, its files whole (the output ends with a complete record, the checkpoint is the
// last one written). The message is the one prgs1 prints, with its line end where it has one.
class write_error : public error {
public:
    using error::error;
};

// An S-box: its values S(0) ... S(15).
using sbox = std::array<int, 16>;

// An S-box from text: sixteen hexadecimal digits ("c56b90ad3ef84712", also after "0x"), eight
// blank-separated pairs of them, or sixteen decimal values separated by commas or blanks.
// Values must lie in 0..15 and, with `bijection`, be distinct.
sbox parse_sbox(const std::string& text, bool bijection = true);
// The sixteen hexadecimal digits of an S-box whose values lie in 0..15, S(0) first.
std::string hex(const sbox& s);

// A 16 x 16 table of an S-box: row a, column b.
using table = std::array<std::array<int, 16>, 16>;

// What sbtool analyze reports on an S-box.
struct analysis {
    sbox values{};
    bool bijective = false;
    sbox inverse{};                 // when bijective
    bool involution = false;        // S(S(x)) = x for every x
    int uniformity = 0;             // largest difference table entry over input differences a != 0
    int linearity = 0;              // largest |linear table entry| over output masks b != 0
    int nonlinearity = 0;           // 8 - linearity
    int differential_branch = 0;    // least wt(x XOR x') + wt(S(x) XOR S(x')) over x != x'
    int linear_branch = 0;          // least wt(a) + wt(b) over masks with a linear table entry != 0
    int max_xor = 0;                // largest difference table entry over a, b != 0
    int max_lat = 0;                // largest count of inputs an approximation holds on, a, b != 0
    int single = 0;                 // 1 when a one-bit input difference can give a one-bit output one
    std::vector<int> fixed_points;  // the x with S(x) = x
    std::array<int, 4> degrees{};   // per output bit: its algebraic degree
    std::array<std::string, 4> anf; // per output bit: 16 ANF coefficients, monomial m at position m
    std::array<std::string, 4> polynomials;  // per output bit: the ANF as "x0x1 + x2 + 1"
    table difference_table{};       // [a][b]: the inputs x with S(x) XOR S(x XOR a) = b
    table linear_table{};           // [a][b]: on how many inputs parity(a&x) = parity(b&S(x)), minus 8
};

// The analysis of an S-box whose values lie in 0..15; one that is no bijection too.
analysis analyze(const sbox& s);

// The variants of each S-box that a target list holds besides the S-box itself.
struct variants {
    bool inverse = false;  // its inverse
    bool perms = false;    // all 24 permutations of its input bits
    bool in_xor = false;   // all 16 constants XORed to its input
    bool out_xor = false;  // all 16 constants XORed to its output
};

// The target list that sbtool targets makes: for each S-box, for S then its inverse, for each
// input permutation, input and output constant, the variant; each set of coordinate functions
// once (the search reaches an S-box with its output bits in any order). Every S-box must be a
// bijection, and the list must fit the loader.
std::vector<sbox> target_list(const std::vector<sbox>& sboxes, const variants& which = {});
// A list as a target list file holds it (sb2.txt): one S-box a line, decimal, two blanks apart.
std::string target_list_text(const std::vector<sbox>& list);

// How a list is loaded.
struct load_options {
    // Where the loader's lines go, as prgs1 prints them ("Starting Test" ... "initializing
    // perms"); nowhere when null.
    std::ostream* console = nullptr;
    // Read the list as prgs1 does: any signed number modulo 65536, a last S-box cut short dropped
    // without a word. Otherwise such a list is refused as sbtool search refuses it, naming the line.
    bool lenient = false;
};

// What the loader counted of the loaded list.
struct list_info {
    int sboxes = 0;      // rows (S-boxes with distinct coordinate sets)
    int components = 0;  // distinct coordinate functions
    int triples = 0;     // distinct triples of coordinate functions
};

// A target list loaded into class tables of its own (about 17 MB). Copies share the tables,
// which live as long as a copy or a run on the list does; they are read-only once loaded, so
// any number of runs on any threads may share them.
class loaded_list {
public:
    // Loads a target list given as its text (named sb2.txt in messages) or by its path.
    static loaded_list from_text(const std::string& text, const load_options& options = {});
    static loaded_list from_file(const std::string& path, const load_options& options = {});

    const list_info& info() const;

    struct impl;
    const std::shared_ptr<const impl>& held() const { return impl_; }

private:
    explicit loaded_list(std::shared_ptr<const impl> loaded) : impl_(std::move(loaded)) {}
    std::shared_ptr<const impl> impl_;
};

// Loads a target list, given as its text (named sb2.txt in messages) or by its path, as the
// process's current list, replacing the one loaded before. Refused while a run on the current
// list is going on. After a refused list no list is current.
list_info load_targets(const std::string& text, const load_options& options = {});
list_info load_targets_file(const std::string& path, const load_options& options = {});

// The seed of prgs1's search.
constexpr uint32_t default_seed = 216750110;

// What a run searches and where it writes.
struct run_options {
    // The run's directory: prgs1b.txt, the checkpoint beside it, and the list it searches as
    // sb2.txt (written there when missing; a run refuses a directory whose sb2.txt holds another
    // list than the loaded one). Made when missing (its parent must exist). Empty: the current
    // directory.
    std::string dir;
    long passes = -1;         // passes in all, those of a resumed run included; -1: until cancelled
    int threads = 1;          // 1: the sequential search; 0: one per core this process may use
    uint32_t seed = default_seed;
    bool exhaustive = false;  // one pass with the random gate open: the whole tree (passes 1 or -1)
    int max_length = 16;      // programs of at most this many instructions (at most 20)
    std::array<int, 3> deadlines = {7, 11, 14};  // indices by which outputs 1, 2, 3 must be fixed
    // Write prgs1b.txt.checkpoint at every pass, within passes every checkpoint_seconds and at
    // the end, so that a run can go on (on any number of threads).
    bool checkpoints = false;
    int checkpoint_seconds = 60;
    // Go on with the run in dir from its checkpoint (and keep writing checkpoints); the run's
    // seed and limits are taken from it, unless others than the defaults are asked for (refused).
    bool resume = false;
    bool force = false;       // start over where an earlier run's output holds records
    bool quiet = false;       // leave the progress lines ("addop2 ...") out of the console
    // The console lines as prgs1 prints them, written from the run's thread; nowhere when null.
    std::ostream* console = nullptr;
    double progress_seconds = 0.1;    // the longest wait between two progress calls (0.01 to 3600)
};

// A record as the run writes it to prgs1b.txt.
struct record {
    int number = 0;                    // its number ("found N")
    int row = 0;                       // the S-box's row in the loaded list
    int length = 0;                    // instructions
    std::vector<std::string> program;  // the instructions, "xor 0,1", "not 1", ...
    std::string text;                  // the record, every line, as written to the file
};

// How far a run has come.
struct progress {
    int pass = 0;              // the pass it is in
    int start_pair = -1;       // the start pair (0..9) of that pass begun last; -1 before the first
    int passes_done = 0;       // passes completed, a resumed run's earlier ones included
    long records = 0;          // records written, a resumed run's earlier ones included
    uint64_t verifications = 0;  // candidate verifications, as of the latest start pair or pass end
    double seconds = 0;        // since the run began
};

// Who hears of a run: called on the thread that runs it, in the order of the output.
struct run_callbacks {
    std::function<void(const record&)> on_record;
    std::function<void(const progress&)> on_progress;  // at start pairs, and every progress_seconds
};

// How a run ended.
struct run_summary {
    bool cancelled = false;
    progress figures;   // as it ended
    std::string note;   // why a resumed run started over or had nothing to do; empty when neither
};

// One run of the search on a loaded list: the one given, or else the process's current list
// when the run starts. Constructing it checks the options and its
// directory and takes the directory's lock (one search a directory, in this process too); the
// lock is given back once the run has ended (or was refused) or the object is destroyed. A run
// runs once. A write to its files that fails once it runs (a full disk) stops the run, its
// files whole, and comes out of run() or finish() as a write_error.
class search {
public:
    explicit search(const run_options& options);
    search(const loaded_list& list, const run_options& options);
    ~search();  // cancels a run still going and waits for its end
    search(const search&) = delete;
    search& operator=(const search&) = delete;

    // Runs the passes (until cancelled when passes is -1) on a thread of its own, and calls the
    // callbacks on this thread meanwhile. A callback that throws cancels the run; the exception
    // comes out of run() once the run has ended, its files whole.
    run_summary run(const run_callbacks& callbacks = {});

    // The same run, driven step by step: start() begins it; next() waits at most `seconds` (0
    // to 3600) for what comes next: a record, the figures when a start pair begins or the time is up, or the
    // end (then again at every call); finish() waits for the end and gives the summary. Threads
    // may share next() and finish(): each finish() waits for the end, and a failure of the run
    // comes out of one of them.
    struct event {
        enum kind_type { record_event, progress_event, end_event } kind = progress_event;
        sboxsearch::record record;      // of a record_event
        sboxsearch::progress progress;  // of every event: the run's figures then
    };
    void start();
    event next(double seconds);
    run_summary finish();

    // Ends the run soon, from any thread: it stops at its next step and writes no further
    // checkpoint, so that a resumed run goes on from its latest one. Output files stay whole.
    void cancel();

private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

// What a proof is asked to do: sbtool prove's options by their names without "--" ("time",
// "threads", "time-each", "up-to", "variants", "memory", "without", "dir", "resume"), each with
// the text the command line takes ("90s" or "90", "2", "inverse,perms", "4G"; "" for resume).
// Without "dir" the proof keeps no files.
using prove_options = std::map<std::string, std::string>;

// One option of a proof or a find: its name, its value's name (empty for a flag) and its help.
struct option_help {
    std::string name;
    std::string value_name;
    std::string help;
};
std::vector<option_help> prove_option_list();

// One length decided for one S-box: whether a program of that many instructions computes it
// (or one of the variants), after how many seconds and states visited.
struct proof_length {
    int length = 0;
    bool found = false;
    double seconds = 0;
    unsigned long long nodes = 0;
};

// What a proof knows of one S-box: no program shorter than lower_bound computes it; shortest is
// the length of the program found (lower_bound then), -1 while none is.
struct proof_result {
    sbox values{};
    std::string name;
    int start_bound = 0;
    int lower_bound = 0;
    int shortest = -1;
    std::vector<std::string> program;  // the shortest program, "xor 0,1", ... (empty: none yet)
    std::string computes;              // the variant it computes, and its output registers
    std::vector<proof_length> lengths;

    // The shortest program as code in a language of emit ("c", "avx2", "svg", ...), wired to
    // compute this S-box (or its inverse, when the program computes the inverse); the library's
    // error while no program is found.
    std::string code(const std::string& lang = "c") const;
};

// How a proof ended: each S-box in the order given.
struct proof_summary {
    std::vector<proof_result> sboxes;
    bool cancelled = false;
    bool time_up = false;                // "time" ran out
    std::vector<std::string> cut_short;  // the S-boxes whose "time-each" ran out
};

// A proof of the shortest programs of S-boxes, as sbtool prove makes it: lengths decided one by
// one from a bound that holds at the start. Constructing it checks the options and S-boxes
// (names: one per S-box, or none) and, with a directory, takes its lock for as long as the
// object lives.
class proof {
public:
    proof(const std::vector<sbox>& sboxes, const prove_options& options = {},
          const std::vector<std::string>& names = {});
    ~proof();
    proof(const proof&) = delete;
    proof& operator=(const proof&) = delete;

    // Decides lengths on this thread until each S-box has its shortest, "up-to" is reached,
    // time is up or the proof is cancelled; on_length hears of each length as it is decided. A
    // callback that throws ends the proof there, and the exception comes out of run().
    proof_summary run(const std::function<void(const proof_result&, const proof_length&)>& on_length = {});
    // Ends the proof soon, from any thread, losing the length in progress.
    void cancel();

private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

// What a find is asked to do: sbtool find's options by their names without "--" ("time",
// "threads", "members", "variants", "limits", "prove", "proofs", "lang", "dir", "resume"), each
// with the text the command line takes ("90s" or "90", "2", "on"; "" for resume). Without
// "dir" the find works in a temporary directory, removed when it ends.
using find_options = std::map<std::string, std::string>;
std::vector<option_help> find_option_list();

// The program a find holds for an S-box (or its inverse): its length (a not per constant bit
// included), how it was found ("search", "shrunk", "constructive", "proved" or "beam"), its
// instructions as the record holds them, and the bound proven for the S-box (-1: none);
// shortest when they meet.
class found_program {
public:
    sbox values{};
    std::string name;
    bool found = false;
    int length = -1;
    std::string how;
    std::vector<std::string> program;
    int lower_bound = -1;
    bool shortest = false;
    std::shared_ptr<const found_program> inverse;  // the same for the inverse (null on the inverse's)

    // The program as code in a language of emit ("c", "avx2", "neon", "verilog", "svg", ...),
    // wired to compute exactly this S-box, as the find writes it; the library's error when
    // no program has been found.
    std::string code(const std::string& lang = "c") const;

    struct source;  // what code() draws on
    std::shared_ptr<const source> from;
};

// How a find ended: per named S-box what it holds, in the order given; find.txt's text.
struct find_summary {
    std::vector<found_program> sboxes;
    bool cancelled = false;
    bool all_done = false;  // every member "members" asks for is done
    std::string fault;      // a member that ended within its pass unasked, named; else empty
    std::string refusal;    // why proof files of "proofs" were refused; else empty
    long members_done = 0;
    std::string text;
};

// A find, as sbtool find runs it: members in processes of their own beside prove members and
// helper tasks, until "time" or "members" says to end (or cancel()). Constructing it checks
// the options and S-boxes and sets up its directory.
class finder {
public:
    finder(const std::vector<sbox>& sboxes, const find_options& options = {}, const std::vector<std::string>& names = {});
    ~finder();
    finder(const finder&) = delete;
    finder& operator=(const finder&) = delete;

    // Runs the find on this thread; on_change hears of every change of the findings. A callback
    // that throws ends the find there (its members stopped), and the exception comes out of run().
    find_summary run(const std::function<void(const find_summary&)>& on_change = {});
    // Ends the find soon, from any thread: the members running stop within their pass.
    void cancel();

private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

// What code to make of a record (sbtool emit's options).
struct emit_options {
    // "c" (a C function), "sse2", "avx2", "neon" (C intrinsics), "asm" (x86-64), "arm64",
    // "riscv64", "verilog", "vhdl", "python", "dot" (Graphviz) or "svg" (a circuit), as sbtool emit --lang takes it
    std::string lang = "c";
    std::string type = "uint64_t";  // the C word type
    std::string name = "sbox";      // the function or graph name
    // Code for exactly this S-box (any form parse_sbox takes), which the record must compute up
    // to the order of its input and of its output bits: the wiring is folded into the code.
    // Empty: the record's own S-box.
    std::string sbox;
    bool inverse = false;           // with sbox: code for its inverse
    bool harness = false;           // add a self-test of all 16 inputs (not for "dot")
};

// The code for a record given as its text (record::text, or the record's lines from a file).
std::string emit(const std::string& record_text, const emit_options& options = {});
// The code for the record with report number `number` in the search output at path.
std::string emit_from_file(const std::string& path, long number, const emit_options& options = {});

// For programs: a failed allocation anywhere ends the process with status 1 and "Out of memory"
// on standard output, as prgs1 ends then, instead of an exception.
void end_process_on_out_of_memory();

}  // namespace sboxsearch
