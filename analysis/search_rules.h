// How a given program stands to the rules by which the search builds programs, so that a
// program found elsewhere (by sbtool prove or construct) shows which rule kept the search from
// it. The rules read here, on the program as written, up to the order of its inputs (which a
// list with input-bit permutations leaves free):
//   - start pair: every program the search builds opens with one of its ten start pairs;
//   - fixed outputs: an output is fixed in its register the moment it appears there, and the
//     register is never written again;
//   - deadlines: the first, second and third outputs must be fixed by the instructions at
//     indices A, B and C at the latest (a program with fewer is not extended past them).
// The random gate is not a rule of a program's shape: a program that keeps the other rules is
// one that an exhaustive pass at its limits reaches, unless the search's cuts of redundant
// shapes (instruction order, register choice) take another program of the same shape instead.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "search/limits.h"
#include "search/ot.h"

struct rule_report {
    bool start_pair = false;   // its first two instructions are a start pair for some input order
    // Per output register (as given), the first instruction index after which some register
    // holds the output's word (-1 for an input word that is there from the start), and
    // whether the output is in its own register from then on to the end.
    std::array<int, 4> appears{};
    std::array<bool, 4> kept{};
    bool all_kept = false;
    // The tightest limits whose deadlines admit the outputs as they appear (the k-th output
    // to appear at index i needs deadline k at i or later); valid only when needed_fault is empty.
    search_limits needed;
    std::string needed_fault;  // empty when the search could run at `needed`
};

// The report on program (instructions as sbtool prints them) whose outputs end in the given
// registers.
rule_report check_search_rules(const std::vector<ot>& program, const std::array<int, 4>& outputs);

// "start pair: no; outputs appear after 3, 5, 8, 11, kept: no; needs 12/4,6,9": one line.
std::string rule_report_text(const rule_report& r);
