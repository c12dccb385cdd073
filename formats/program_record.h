// Programs of the construction and the shrinker as records of a search output, so that
// sbtool check, best, report and emit read them as they read the search's own.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "construct/construct.h"
#include "search/ot.h"
#include "formats/record.h"

// The record "found NUMBER r LENGTH o DEGREE n ROW" of a program whose register locks[i]
// holds output bit i at its end, with the given " in " and " p " lines (without their line
// ends; empty when there is no target list). The program is first run on the search's
// register machine on all 16 inputs: a bad-data error when its outputs are no bijection.
std::string program_record(long number, long row, const std::vector<ot>& program, const std::array<int, 4>& locks,
                           const std::string& inverse_line, const std::string& perm_line);

std::vector<ot> search_program(const machine::program& program);
// A program of the search as one of the five-register machine; a bad-data error naming
// `where` when an instruction is none of it (a constant load, a register above 4); nop is
// left out.
machine::program five_register_program(const std::vector<ot>& program, const std::string& where);
