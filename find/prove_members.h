// The prove members of a find: the prover run inside the find, so that S-boxes whose shortest
// program is within its reach get it, proven, and every other one a lower bound. Each named
// S-box and its inverse is a target: the S-box with its input bits read in any order (which
// the findings count as the same S-box). Prove member j decides one length of one target, in
// a child process of its own on one thread, in DIR/members/pJ; its outcome (a program of that
// length or none, and the nodes walked) is the same on every machine.
//
// The targets share the prove members by estimated work, as the search's lists share theirs:
// the next goes to the target whose work would end soonest with it, each from its start bound
// upward. The members of both kinds are started in one order fixed by the find's definition
// alone: the next is of the kind whose estimated work would end soonest with it (search first
// on a tie), so that a find with --members M runs the same prove members on any threads: those
// that come before search member M.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "formats/sbox_text.h"

// One S-box the prove members decide lengths for.
struct prove_target {
    int sbox = 0;          // the first named S-box it serves
    bool inverse = false;  // as that S-box's inverse
    sbox_values values{};  // the S-box decided
    int start_bound = 0;   // no program shorter computes it, from the start state alone
};

// The targets of the named S-boxes: each one and its inverse, each distinct S-box once (a
// target serves every named S-box it is, or is the inverse of).
std::vector<prove_target> prove_targets(const std::vector<sourced_sbox>& named);

struct prove_plan {
    long number = 0;    // the prove member
    int target = 0;
    int length = 0;     // the length it decides
    uint64_t work = 0;  // its estimated work, in the search members' units
};

// The order of the prove members, worked out as they are asked for. Safe from any thread.
class prove_schedule {
public:
    explicit prove_schedule(std::vector<prove_target> targets);
    prove_plan plan_of(long number) const;
    const std::vector<prove_target>& targets() const { return targets_; }

private:
    std::vector<prove_target> targets_;
    mutable std::mutex lock_;
    mutable std::vector<prove_plan> planned_;
    mutable std::vector<uint64_t> work_;  // per target, estimated work of its members so far
    mutable std::vector<int> next_;       // per target, the length of its next member
};

// What a prove member decided.
struct prove_outcome {
    bool complete = false;  // the length was decided
    bool found = false;     // a program of the length computes the target
    bool skipped = false;   // not walked: the target had a program of at most the length
    uint64_t nodes = 0;
    std::vector<std::string> program;  // the program found, an instruction per line
};

// The record of the program a prove member found (found_length instructions, at most its
// length), as a search output holds it: run on all 16 inputs on the way, with its outputs in the
// registers that hold the target's coordinate words with its input bits in some order. A
// bad-data error names the member when the program is none of the machine's or does not
// compute the target (a file in its folder that was changed).
std::string proved_record(const prove_plan& p, const prove_outcome& o, const prove_target& t);

// The directory of prove member j under base ("base/pJ").
std::string prove_member_dir(const std::string& base, long number);
// What a prove member's directory holds of it: complete when its outcome is kept there and is
// of this plan. A bad-data error "cannot resume: ..." when it holds another length's outcome.
prove_outcome inspect_prove_member(const std::string& dir, const prove_plan& p);
// Keeps the outcome of a prove member that was not walked.
void keep_skipped(const std::string& dir, const prove_plan& p);

// Prove members in child processes, each ending with its parent.
class prove_processes {
public:
    // At most `slots` run at once; their tables share a quarter of the machine's memory.
    explicit prove_processes(int slots) : slots_(slots) {}
    ~prove_processes();
    prove_processes(const prove_processes&) = delete;
    prove_processes& operator=(const prove_processes&) = delete;

    int running() const { return static_cast<int>(running_.size()); }
    // Starts the member of plan p for target t in dir (made if missing).
    void start(const prove_plan& p, const prove_target& t, const std::string& dir);
    // The members that ended since the last call, with what they decided (incomplete when
    // stopped or failed). *fault names the first that ended unasked without deciding (killed,
    // say, by the out-of-memory killer); it is left alone when none did.
    std::vector<std::pair<prove_plan, prove_outcome>> finished(std::string* fault);
    // Stops every member running.
    void cancel();

private:
    struct running_member {
        pid_t pid;
        prove_plan plan;
        std::string dir;
    };
    int slots_;
    std::list<running_member> running_;
    bool cancelled_ = false;
};
