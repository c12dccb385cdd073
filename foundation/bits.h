// Bits: a bit vector of 1 to 65536 bits, chiefly the truth table of a Boolean function.
// Bit x of a truth table is the function's value at input x; input variable v is bit v of x.
// Vectors of up to two 16-bit words live inside the object; longer ones own a heap array.
// A fault of use (a location past the end, a bad length or input) throws
// sboxsearch::error with status 1 and the message "ERROR in Bits::MEMBER : FAULT\n".
#pragma once

#include <cstdint>
#include <iosfwd>

class Bits {
public:
    explicit Bits(unsigned length);
    Bits(const unsigned short* old, unsigned short old_len);
    Bits(const Bits& old);
    ~Bits();

    unsigned get_len() const { return len; }
    unsigned get_weight();
    int get_bit(unsigned location) const;
    void set_bit(unsigned location, unsigned value);
    void set_bit(unsigned location);
    void clr_bit(unsigned location);

    // Storage word k (bits 16k..16k+15); k must be below the word count.
    unsigned short word(unsigned k) const { return words > 2 ? seq.p[k] : (k == 0 ? seq.w.l : seq.w.h); }
    unsigned short get_words() const { return words; }

    Bits& operator=(const Bits& old);
    Bits operator^(const Bits& y) const;
    Bits operator&(const Bits& y) const;
    Bits operator|(const Bits& y) const;
    Bits operator^(const unsigned short* y) const;
    friend Bits operator^(const unsigned short* x, const Bits& y);
    // -1 when equal, 0 otherwise; vectors of different lengths are unequal.
    int operator==(const Bits& y) const;


    friend std::ostream& operator<<(std::ostream& out, const Bits& b);
    friend std::istream& operator>>(std::istream& in, Bits& ob);

protected:
    uint32_t len;
    uint32_t weight;   // cached weight; no_weight means not counted yet
    unsigned short words;
    union {
        uint32_t l;
        unsigned short* p;
        uint32_t* pl;
        struct {
            unsigned short l;
            unsigned short h;
        } w;
    } seq;

    static constexpr uint32_t no_weight = 65535;

    unsigned short* storage() { return words > 2 ? seq.p : &seq.w.l; }
    const unsigned short* storage() const { return words > 2 ? seq.p : &seq.w.l; }
    // Makes the storage hold exactly `count` words, freeing or allocating as needed.
    void resize_storage(unsigned short count);
    // Words that hold bits below len (the reader may leave more words than that).
    unsigned live_words() const { return (len + 15) / 16; }
    // Mask of the bits below len in live word k.
    unsigned short live_mask(unsigned k) const {
        return (k + 1) * 16 <= len ? 0xffff : static_cast<unsigned short>((1u << (len & 15)) - 1);
    }
    // Word-wise XOR ('^'), AND ('&') or OR ('|') over the shorter length.
    Bits logic(const Bits& y, char op) const;
    // The text reader shared with ANF; `who` names the class in the messages.
    void read_text(std::istream& in, const char* who);
};

// Skips blanks, tabs and line ends; at the end of the input takes one character so that the
// stream's end-of-file state is set.
void skipwhite(std::istream& in);
// As skipwhite, then tells whether the stream is at end of file.
bool skipwt_eof(std::istream& in);
