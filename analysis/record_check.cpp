/*
 * Rebuilds from a record's program what the record prints and compares the two in a fixed order.
 * It checks the locked registers' truth tables, their ANF forms and degrees, the lowest degree,
 * the S-box, whether it is a bijection, and its inverse. Given a target list, it also checks the
 * row and the permutation rows. The first disagreement comes back as "line N: …", counted from the
 * record's first line, or an empty string when everything agrees.
 */
#include "analysis/record_check.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "foundation/anf.h"
#include "formats/sbox_text.h"

namespace {

// Drops one trailing space, when the stream leaves one, so the text can equal the form as the
// record prints it.
std::string streamed_form(ANF form) {
    std::ostringstream text;
    text << form;
    std::string s = text.str();
    if (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Rows joined by spaces, {3, 7} giving "3 7", or "none" for an empty list, so that messages never
// show a blank.
template <typename T>
std::string rows_text(const std::vector<T>& rows) {
    std::string text;
    for (const T& r : rows) text += (text.empty() ? "" : " ") + std::to_string(r);
    return text.empty() ? "none" : text;
}

}  // namespace

std::string first_mismatch(const record& r, const class_tables* targets) {
    // index is an offset from the record's first line. The checks use 0 for the order and row, 1
    // and 2 for the inverse's permutation rows and the permutation rows, 3..6 for the four tables,
    // 7 for the S-box and 8 for its inverse.
    auto at = [&](size_t index, const std::string& what) { return "line " + std::to_string(r.first_line + index) + ": " + what; };
    const std::array<unsigned short, 8> regs = registers_after(r.program);
    unsigned short words[4];
    for (int i = 0; i < 4; ++i) {
        // Output i is whatever the locked register locks[i] holds once the program has run.
        words[i] = regs[r.locks[i]];
        if (table_text(words[i]) != r.tables[i])
            return at(3 + i, "register " + std::to_string(r.locks[i]) + " holds " + table_text(words[i]) +
                                 " after the program, the record prints " + r.tables[i]);
    }
    // Starting at 3 makes the lowest degree the minimum of the four degrees, capped at 3, as the
    // message says.
    int lowest = 3;
    for (int i = 0; i < 4; ++i) {
        ANF form = get_ANF(Bits(&words[i], 16));
        const std::string expected = streamed_form(form);
        if (expected != r.forms[i])
            return at(3 + i, "the ANF of the truth table is " + expected + ", the record prints " + r.forms[i]);
        const int degree = form.get_order();
        if (degree != r.degrees[i])
            return at(3 + i, "the degree of the truth table is " + std::to_string(degree) + ", the record prints " +
                                 std::to_string(r.degrees[i]));
        lowest = std::min(lowest, degree);
    }
    if (lowest != r.order)
        return at(0, "the lowest degree (at most 3) is " + std::to_string(lowest) + ", the record prints o " +
                         std::to_string(r.order));
    const std::array<int, 16> values = sbox_computed(r);
    if (values != r.sbox)
        return at(7, "the S-box of the four truth tables is " + values_text(values) + ", the record prints " +
                         values_text(r.sbox));
    // Checked only after the computed S-box matches the printed one, so a record that consistently
    // prints a repeated value still fails here.
    const int twice = repeated_value(values);
    if (twice >= 0) return at(7, "the S-box is not a bijection (value " + std::to_string(twice) + " occurs twice)");
    const std::array<int, 16> inverse = inverse_of(values);
    if (inverse != r.inverse)
        return at(8, "the inverse S-box is " + values_text(inverse) + ", the record prints " + values_text(r.inverse));
    // Without a target list, the checks end with the inverse.
    if (!targets) return "";
    const int row = targets->get_sb4(words[0], words[1], words[2], words[3]);
    // A negative row means no target row has these four truth tables.
    if (row < 0) return at(0, "the S-box is not on the target list");
    if (row != r.row)
        return at(0, "the S-box is row " + std::to_string(row) + " of the target list, the record prints n " +
                         std::to_string(r.row));
    std::vector<int> perms, inverses, printed_inverses;
    // Slots holding -1 are skipped and the others keep their order, so the printed lists must
    // match in order as well as in content.
    for (int k = 0; k < 24; ++k) {
        if (targets->per[row][k] != -1) perms.push_back(targets->per[row][k]);
        if (targets->inv[row][k] != -1) inverses.push_back(targets->inv[row][k]);
    }
    for (const inverse_entry& e : r.inverses) printed_inverses.push_back(e.row);
    // The inverse's rows are compared before the permutation rows, so a record wrong in both is
    // reported at offset 1.
    if (inverses != printed_inverses)
        return at(1, "the inverse's permutation rows are " + rows_text(inverses) + ", the record prints " +
                         rows_text(printed_inverses));
    if (perms != r.perms)
        return at(2, "the permutation rows are " + rows_text(perms) + ", the record prints " + rows_text(r.perms));
    return "";
}
