// sbtool construct and sbtool shrink as objects: the options of each in one table, and the
// records they make, each run on all 16 inputs before it is handed over.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "analysis/targets.h"
#include "formats/args.h"
#include "formats/record.h"
#include "formats/sbox_text.h"

struct construct_settings {
    variant_options variants;  // inverse and perms by default; only inverse changes anything
    double seconds = 45;       // the guard on each S-box's side of the search

    construct_settings();
};
const std::vector<option_row<construct_settings>>& construct_option_table();

struct shrink_settings {
    double seconds = 10;  // for each program
    std::string sbox;     // the S-box a file of instructions computes; empty: the operands are search outputs
};
const std::vector<option_row<shrink_settings>>& shrink_option_table();

// A record made, and its line for standard error.
struct made_record {
    std::string text;
    std::string note;
};

// A constructive program for each S-box, each a record numbered from 1 in the order given.
void construct_records(const std::vector<sourced_sbox>& sboxes, const construct_settings& s,
                       const std::function<void(const made_record&)>& on_record);

// The program in the file at path (instructions alone, one a line) that computes s.sbox,
// shrunk, as record 1.
made_record shrink_program_file(const std::string& path, const shrink_settings& s);
// Each record's program shrunk, as a record with its number, S-box and rows.
void shrink_records(const std::vector<located_record>& records, const shrink_settings& s,
                    const std::function<void(const made_record&)>& on_record);
