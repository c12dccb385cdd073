// Pictures as SVG that any browser shows without another program: a register program drawn as a
// circuit, and an S-box's difference or linear table drawn as a heat map with its values
// (sbtool emit --lang svg, sbtool analyze --svg, and the HTML report).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "search/ot.h"
#include "analysis/sbox_properties.h"

// Text as it may stand in XML or HTML content and in a quoted attribute: &, <, >, " and '
// written as character references.
std::string markup_escaped(const std::string& text);

// Where a program's registers meet the S-box's bits.
struct circuit_ends {
    std::array<int, 4> reads{0, 1, 2, 3};    // register r (0..3) starts with in[reads[r]]
    std::array<int, 4> writers{0, 1, 2, 3};  // out[i] is register writers[i]
    int in_not = 0;   // bit j set: in[j] is complemented as it is read
    int out_not = 0;  // bit i set: out[i] is the complement of its register
};

// The program as a circuit, left to right: one horizontal wire per register, the inputs named
// on the left, one gate symbol per or, and, xor and not (an element of class "gate"), a mov as
// a wire that splits off its source into the register it overwrites, and the outputs named on
// the right. Registers above 3 start as 0. `title` (any text) heads the picture.
std::string circuit_svg(const std::vector<ot>& program, const circuit_ends& ends, const std::string& title);

// A picture of one line of text (`text`, any text), where there is nothing to draw yet.
std::string note_svg(const std::string& text);

// Which table a heat map shows; the difference table's entries count inputs (0..16), the linear
// table's are counts minus 8 (-8..8).
enum class table_kind { difference, linear };

// The table as a 16 x 16 heat map: rows a = 0..f, columns b = 0..f, each cell coloured by its
// entry and showing it (as text of class "value", row by row). The colour scale saturates at the
// largest entry outside the trivial one at (0, 0).
std::string table_svg(const sbox_table& table, table_kind kind, const std::string& title);
