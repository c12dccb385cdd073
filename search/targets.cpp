#include "search/targets.h"

#include "sbox/permute.h"
#include "sbox/sbox.h"

namespace {
// The sc4 row of an S-box's coordinate set, or -1.
int row_of(const class_tables& t, const Sbox& s) {
    return t.get_sb4(bits_to_word(s.b[0]), bits_to_word(s.b[1]), bits_to_word(s.b[2]), bits_to_word(s.b[3]));
}

// The S-box of row r, word i of the row being output bit i.
Sbox sbox_of_row(const class_tables& t, unsigned r) {
    Bits words[4] = {Bits(16), Bits(16), Bits(16), Bits(16)};
    for (int i = 0; i < 4; i++) words[i] = Bits(&t.sc4[r][i], 16);
    return Sbox(words[0], words[1], words[2], words[3]);
}
}  // namespace

void init_dsi(class_tables& t) {
    for (unsigned r = 0; r < t.sbcnt; r++)
        for (int k = 0; k < 24; k++) t.per[r][k] = t.inv[r][k] = -1;
    for (unsigned r = 0; r < t.sbcnt; r++) {
        const Sbox s = sbox_of_row(t, r);
        const Sbox inverse = s.inverse();
        for (int k = 0; k < 24; k++) {
            t.inv[r][k] = row_of(t, permuteSB4(inverse, k, 0));
            t.per[r][k] = row_of(t, permuteSB4(s, k, 0));
        }
    }
}
