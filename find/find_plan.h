// What a find searches for and the files of DIR that keep it, so that a stopped find goes on
// with --resume alone: sboxes.txt (the named S-boxes, an @FILE that names each), variants.txt
// (the variants searched for) and limits.txt (the limit settings of its members). Each named S-box has a target list of its own: its
// variants, as sbtool targets makes them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "analysis/shortest.h"
#include "analysis/targets.h"
#include "find/find_schedule.h"
#include "find/prove_members.h"

struct find_definition {
    std::vector<sourced_sbox> named;
    variant_options variants;
    std::vector<std::string> lists;  // per named S-box its target list, as sbtool targets writes it
    // The named S-boxes whose lists the members search, in order: each one whose list holds
    // other S-boxes than every earlier one's (an S-box named with its inverse, whose variants
    // include the inverse, shares its list and is searched for by the same members).
    std::vector<int> searched;
    std::vector<int> list_of;  // per named S-box the place in `searched` of the list it shares
    std::vector<limit_setting> settings = default_settings();
    // Per searched list its probe (probe_lists fills them in; until then all alike).
    std::vector<list_probe> probes;
    // Whether prove members run beside the search's (prove_members.h), and their targets. A
    // find keeps it in provers.txt; one without that file has none.
    bool proving = false;
    std::vector<prove_target> provers;
};

// The constants that a program may add to compute a named S-box: those of the variants.
accepted_constants constants_of(const variant_options& v);

// The find for the named S-boxes: the target list of each one's variants, checked as sbtool
// targets and sbtool search check lists. A bad-data error otherwise, and when an S-box is
// named twice.
find_definition define_find(const std::vector<sourced_sbox>& named, const variant_options& variants,
                            const std::vector<limit_setting>& settings = default_settings(), bool proving = false);

// Runs the probe pass of each searched list that DIR/probes/L (an ordinary search directory)
// does not hold already, each in a child process of its own (a process loads one list), and
// keeps what it told in DIR/probes/L/probe.txt. The probes depend on the lists alone. A probe
// still running when give_up() says so is stopped and kept for no list (a resume runs it
// again); then false, and the probes after it are not run.
bool probe_lists(const std::string& dir, find_definition& d, const std::function<bool()>& give_up = {});

void save_definition(const std::string& dir, const find_definition& d);
// Whether dir holds the files of a find.
bool holds_find(const std::string& dir);
// Writes the definition's files into dir, each whole, and syncs dir so that they stay after a
// power cut.
// The definition kept in dir; a bad-data error that starts "cannot resume: " when its files are
// missing or malformed. Where dir has lost one of them while the rest of the find remains
// (find.txt, members/), the S-boxes or variants given again stand in for it and are written
// back (limits.txt, which a find writes first, by the settings given again or the defaults);
// `program` begins the command line that the error for a lost file suggests.
find_definition load_definition(const std::string& dir, const std::vector<sourced_sbox>& named_again,
                                const variant_options* variants_again,
                                const std::vector<limit_setting>* settings_again, const std::string& program);
// The limit settings a find in dir keeps in limits.txt; false when it has none (a find of an
// earlier version, whose settings were 16/7,11,14, 17/8,12,15 and 18/9,13,16).
bool load_settings(const std::string& dir, std::vector<limit_setting>& settings);

