// A record of a search output checked against what it claims: the register machine, the
// algebraic normal forms and degrees, the S-box and its inverse, and optionally the target
// list the search ran on.
#pragma once

#include <string>

#include "classes/quikfnd3.h"
#include "formats/record.h"

// The first mismatch of a parsed record ("line 12: ..."), or an empty string. targets: the
// tables of the search's target list, against which the record's row and its row lists are
// checked (null: not checked).
std::string first_mismatch(const record& r, const class_tables* targets);
