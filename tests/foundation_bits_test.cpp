/*
 * Tests the Bits vector: construction with lengths 1 to 65536, bit access, the weight cache, logic
 * operators that keep the shorter length, equality, assignment across word counts, and text
 * reading and writing. A stored weight of 65535 means not yet counted, so get_weight counts at
 * that point. Peek reads that cache and flips storage bits without touching it, which shows
 * whether a count was reused. Faults end the process with status 1.
 */
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <sstream>
#include <string>

#include "child_process.h"
#include "foundation/bits.h"
#include "foundation/init.h"

namespace {

[[maybe_unused]] const bool tables_ready = (init_startup(), true);

// Shows the weight cache and flips bits behind its back.
struct Peek : Bits {
    explicit Peek(const Bits& b) : Bits(b) {}
    uint32_t cached() const { return weight; }
    // Bit i sits in word i/16 at position i%16, so i = 100 flips bit 4 of word 6.
    void flip_raw(unsigned i) { storage()[i >> 4] ^= static_cast<unsigned short>(1u << (i & 15)); }
};

Bits word16(unsigned short w) {
    return Bits(&w, 16);
}

// The vector of a "0"/"1" text, bit 0 first.
Bits bits_of(const std::string& text) {
    Bits b(static_cast<unsigned>(text.size()));
    for (size_t i = 0; i < text.size(); i++)
        if (text[i] == '1') b.set_bit(static_cast<unsigned>(i));
    return b;
}

TEST(BitsConstruction, LengthsAndStorage) {
    // Pairs of length and word count, which is the length divided by 16 and rounded up: 17 needs
    // 2, and 65536 needs 4096.
    const unsigned cases[][2] = {{1, 1}, {16, 1}, {17, 2}, {32, 2}, {33, 3}, {65536, 4096}};
    for (const auto& c : cases) {
        Bits b(c[0]);
        EXPECT_EQ(b.get_len(), c[0]);
        EXPECT_EQ(b.get_words(), c[1]);
        // A new vector is known to be empty, so its weight is stored as 0 rather than the
        // uncounted marker.
        EXPECT_EQ(Peek(b).cached(), 0u);
        EXPECT_EQ(b.get_bit(c[0] - 1), 0);
    }
    Bits big(65536);
    big.set_bit(65535);
    EXPECT_EQ(big.word(4095), 0x8000);
}

TEST(BitsConstruction, BadLengthsEndWithStatusOne) {
    const std::string length_msg = "ERROR in Bits::Bits(unsigned) : Invalid Length\n";
    expect_exit([] { Bits b(0u); }, length_msg, 1);
    expect_exit([] { Bits b(65537u); }, length_msg, 1);
    // 65536 ones do not fit in 16 bits, so the weight is kept in 32.
    EXPECT_EQ(bits_of(std::string(65536, '1')).get_weight(), 65536u);
}

TEST(BitsAccess, SingleBitChangesKeepTheWeightExact) {
    Bits b(16);
    b.set_bit(3);
    // Setting a set bit, or clearing a clear one, leaves the count unchanged, and any nonzero
    // value sets the bit.
    b.set_bit(3);
    b.clr_bit(5);
    EXPECT_EQ(Peek(b).cached(), 1u);
    b.set_bit(7, 42);
    b.clr_bit(3);
    b.set_bit(0, 1);
    EXPECT_EQ(Peek(b).cached(), 2u);
    EXPECT_EQ(b.word(0), 0x81);
    Bits m = word16(0xaaaa);
    m.set_bit(0);
    // Built from raw words, the weight starts uncounted, and single-bit changes leave it that way.
    EXPECT_EQ(Peek(m).cached(), 65535u);
    EXPECT_EQ(m.get_weight(), 9u);
}

TEST(BitsAccess, LocationsPastTheLengthEndWithStatusOne) {
    const std::string set_msg = "ERROR in Bits::set_bit : Invalid Location\n";
    expect_exit([] { Bits(16).get_bit(16); }, "ERROR in Bits::get_bit : Invalid Location\n", 1);
    expect_exit([] { Bits(16).set_bit(16); }, set_msg, 1);
    expect_exit([] { Bits(20).clr_bit(20); }, set_msg, 1);
    expect_exit([] { Bits(40).set_bit(0xffffffffu, 1); }, set_msg, 1);
}

TEST(BitsWeight, CountsOnceAndOnlyBitsBelowTheLength) {
    Peek p(word16(0xaaaa));
    EXPECT_EQ(p.cached(), 65535u);
    EXPECT_EQ(p.get_weight(), 8u);
    p.flip_raw(0);
    // The raw flip is not seen: the first count was stored and is reused.
    EXPECT_EQ(p.get_weight(), 8u);
    unsigned short ones[3] = {0xffff, 0xffff, 0xffff};
    // Bits past the length in the last word are not counted: 35 is two full words plus 3.
    EXPECT_EQ(Bits(ones, 4).get_weight(), 4u);
    EXPECT_EQ(Bits(ones, 20).get_weight(), 20u);
    EXPECT_EQ(Bits(ones, 35).get_weight(), 35u);
}

TEST(BitsWeight, CountEqualToTheMarkerIsRecounted) {
    Bits b = bits_of(std::string(65536, '1'));
    b.clr_bit(100);
    Peek p(b);
    EXPECT_EQ(p.get_weight(), 65535u);
    // The clr_bit left a stored count of 65535, equal to the marker, so a fresh count finds the
    // raw flip and gives 65536.
    p.flip_raw(100);
    EXPECT_EQ(p.get_weight(), 65536u);
}

TEST(BitsOperators, LogicUsesTheShorterLength) {
    unsigned short w[5] = {0xaaaa, 0x1234, 0xffff, 0x0f0f, 0x0000};
    // a holds 0xaaaa; b holds 0x1234 and 0xffff; c holds the first four words; e holds 0xffff,
    // 0x0f0f and 0x0000. Each result takes the shorter length.
    Bits a(w, 16), b(w + 1, 32), c(w, 64), e(w + 2, 48);
    EXPECT_EQ((a & b).get_len(), 16u);
    EXPECT_EQ((a & b).word(0), 0x0220);
    EXPECT_EQ((b | a).word(0), 0xbabe);
    Bits x = c ^ e;
    EXPECT_EQ(x.get_len(), 48u);
    EXPECT_EQ(x.word(0), 0x5555);
    EXPECT_EQ(x.word(1), 0x1234 ^ 0x0f0f);
    EXPECT_EQ(x.word(2), 0xffff);
    EXPECT_EQ(Peek(x).cached(), 65535u);
    unsigned short row[1] = {0xffff};
    // A raw word array takes the length of the Bits operand.
    EXPECT_EQ((a ^ row).word(0), 0x5555);
    EXPECT_EQ((row ^ a).get_weight(), 8u);
}

TEST(BitsOperators, EqualityComparesEveryBitBelowTheLength) {
    unsigned short w[3] = {0x1234, 0x5678, 0x9abc}, v[3] = {0x1234, 0x5678, 0x9abd};
    EXPECT_EQ(Bits(w, 48) == Bits(w, 48), -1);
    EXPECT_EQ(Bits(w, 48) == Bits(v, 48), 0);
    EXPECT_EQ(Bits(w, 32) == Bits(v, 32), -1);
    EXPECT_EQ(Bits(w, 32) == Bits(w, 48), 0);
    unsigned short hi = 0xf00d, lo = 0x000d;
    // Only the low four bits, both 0xd, are compared.
    EXPECT_EQ(Bits(&hi, 4) == Bits(&lo, 4), -1);
}

TEST(BitsAssignment, StorageFollowsTheSourceWordCount) {
    unsigned short w[4] = {1, 2, 3, 4};
    Bits small(16), big(w, 64), mid(w, 48);
    small = big;
    EXPECT_EQ(small.get_words(), 4);
    EXPECT_EQ(small.word(3), 4);
    big = Bits(16);
    EXPECT_EQ(big.get_words(), 1);
    EXPECT_EQ(big.get_len(), 16u);
    mid = small;
    EXPECT_EQ(mid == small, -1);
    mid = mid;
    EXPECT_EQ(mid.word(3), 4);
    small = word16(7);
    EXPECT_EQ(small.get_weight(), 3u);
}

TEST(BitsText, WritesBitZeroFirstThenOneBlank) {
    EXPECT_EQ(text_of(word16(0xaaaa)), "0101010101010101 ");
}

TEST(BitsReader, ShortRunShortensTheVector) {
    std::istringstream in(" \n\t0110 1");
    Bits b(16);
    in >> b;
    EXPECT_EQ(b.get_len(), 4u);
    EXPECT_EQ(b.get_words(), 1);
    EXPECT_EQ(Peek(b).cached(), 2u);
    // The reader consumed the blank that ended the run, so the next character is the 1.
    EXPECT_EQ(in.get(), '1');
    std::istringstream full(std::string(40, '1') + "x");
    Bits h(48);
    full >> h;
    EXPECT_EQ(h.get_len(), 40u);
    EXPECT_EQ(h.get_weight(), 40u);
    // The x that ends the 40-bit run is consumed too.
    EXPECT_EQ(full.get(), EOF);
}

TEST(BitsReader, FaultsEndWithStatusOne) {
    auto read16 = [](const char* s) { return [s] { std::istringstream in(s); Bits b(16); in >> b; }; };
    const std::string eof_msg = "ERROR in ANF::>> : read past eof\n";
    expect_exit(read16(""), eof_msg, 1);
    expect_exit(read16(" \n "), eof_msg, 1);
    expect_exit(read16("x01"), "ERROR in Bits::>> : invalid input character (0x78)\n", 1);
    expect_exit(read16("\xff"), "ERROR in Bits::>> : invalid input character (0xff)\n", 1);
    expect_exit(read16("01010101010101011"), "ERROR in Bits::>> : Input too long - max 16\n", 1);
    // The first read shrinks b to 4 bits, and that length becomes the limit for the second read.
    expect_exit([] { std::istringstream in("0110 01100"); Bits b(16); in >> b >> b; },
                "ERROR in Bits::>> : Input too long - max 4\n", 1);
}

TEST(BitsReader, SkipWhiteReportsTheEnd) {
    std::istringstream blank(" \r\n\t"), more("  a");
    // skipwt_eof is true when only whitespace is left; otherwise it stops before the next
    // character.
    EXPECT_TRUE(skipwt_eof(blank));
    EXPECT_FALSE(skipwt_eof(more));
    EXPECT_EQ(more.get(), 'a');
}

}  // namespace
