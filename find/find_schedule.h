// The portfolio that sbtool find runs: member k is one pass of the search for the list of one
// named S-box, with limits and a seed of its own, fixed by k and the find's fixed inputs alone
// (its lists, their probes and its limit settings), never by what members found or how long
// they took, so that every run of the find, on any number of threads or ranks, gives member k
// the same pass.
//
// Limit settings: by default 16/7,11,14 (the search's own), 17/8,12,15, 18/9,13,16,
// 19/10,14,17 and 20/11,15,18; --limits chooses others. Each S-box's own members take its
// settings in turn: its first two are the classic runs (the default seed) of the first two
// settings; after them each takes the setting that would end soonest on a clock that runs for
// each setting at its share of that S-box's work (weighted fair queueing). The j-th member of a
// setting (from 0) in an S-box's schedule runs with the default seed when j = 0, else with seed
// member_seed(setting, j).
//
// Fairness between S-boxes: what a pass costs differs by hundreds of times between S-boxes
// (on one core, a pass at 17/8,12,15 takes 0.2 s on PRINCE's list and 85 s on SKINNY-64's), so
// members are not dealt out in turn. Before the members, each list has a probe: one pass at
// 15/6,10,13 (a tenth of a second or so), whose node count and outputs fixed are the same on
// every machine. A member's estimated work is the probe's nodes times the setting's growth over
// the probe, steeper for a list whose probe fixed a second output (its passes grow much faster
// with the limits). The next member goes to the S-box whose estimated work would end soonest
// with it (its work so far plus that member's, the lower S-box on a tie), so that every S-box
// receives about the same estimated work, the cheap ones more members.
//
// Settings move toward longer limits for S-boxes the low settings leave unanswered: a list
// whose probe fixed fewer than one first output per thousand nodes is one whose coordinates
// appear too late for the low settings' deadlines (PRINCE, KLEIN, TWINE and Midori Sb1 among
// the bundled ciphers, which no pass at 16 or 17 reaches); after its classic members, each
// setting's share goes to the next longer one.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "search/limits.h"

// One limit setting of a find.
struct limit_setting {
    search_limits limits;
    // Estimated work of a pass, relative to a probe pass on the same list, for lists whose probe
    // fixed no second output and for those whose probe did (steep).
    uint64_t growth = 1, steep_growth = 1;
    uint32_t share = 1;  // its part of an S-box's work, in hundredths
};

// The settings of a find without --limits.
std::vector<limit_setting> default_settings();
// The settings of --limits: lengths, each with its deadlines after a slash or, without, the
// deadlines length-9, length-5, length-2 (so 16 is 16/7,11,14), separated by commas, cheapest
// first: "16,17,18" or "16,17/8,12,15,19". A usage error names what is wrong.
std::vector<limit_setting> read_limit_settings(const std::string& text);
// The settings in the words --limits takes, every deadline written: "16/7,11,14,17/8,12,15".
std::string limit_settings_text(const std::vector<limit_setting>& settings);

// What a probe pass told of a list.
struct list_probe {
    uint64_t nodes = 1;         // nodes of the probe pass (at indices 2 and up)
    uint64_t first_fixed = 0;   // first outputs fixed
    uint64_t second_fixed = 0;  // second outputs fixed
};
// The limits of the probe pass.
search_limits probe_limits();

struct member_plan {
    long member = 0;
    int sbox = 0;       // the list (of the find's searched lists) it searches
    long position = 0;  // its place in that list's schedule
    int setting = 0;
    long rank = 0;      // the members of its setting before it in that schedule
    uint32_t seed = 0;
    search_limits limits;
    uint64_t work = 0;  // its estimated work, in probe nodes
};

// The schedule of one find. Plans are worked out in order of member and kept, so a plan costs
// time and memory in proportion to the highest member asked for. Safe to use from any thread.
class find_schedule {
public:
    find_schedule(std::vector<limit_setting> settings, std::vector<list_probe> probes);
    // The plan of member k (k >= 0).
    member_plan plan_of(long member) const;
    const std::vector<limit_setting>& settings() const { return settings_; }
    // Whether list l moves its settings toward longer limits.
    bool sparse(int list) const;
    // The estimated work of one pass of list l at setting s, in probe nodes.
    uint64_t work_of(int list, int setting) const;

private:
    struct list_state {
        std::vector<uint32_t> shares;
        std::vector<long> counts;  // members of each setting so far
        long members = 0;
        uint64_t work = 0;        // estimated work of its members so far
        int next = 0;             // the setting of its next member
    };
    int next_setting(int list) const;

    std::vector<limit_setting> settings_;
    std::vector<list_probe> probes_;
    mutable std::mutex lock_;
    mutable std::vector<list_state> lists_;
    mutable std::vector<member_plan> planned_;
};

// The seed of the j-th member (j >= 1) of a setting: a mix of the two that is never the
// default seed.
uint32_t member_seed(int setting, long j);

// "16/7,11,14": the length limit and the deadlines.
std::string limits_label(const search_limits& l);
