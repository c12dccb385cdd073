#include <cstring>
#include <string>

#include "foundation/bits.h"
#include "include/sboxsearch.h"

namespace {

constexpr unsigned max_len = 65536;

// Words needed for n bits.
unsigned short words_for(unsigned n) {
    return static_cast<unsigned short>((n + 15) / 16);
}

}  // namespace

// An all-zero vector of 1 to 65536 bits with weight 0.
Bits::Bits(unsigned length) : len(length), weight(0), words(0), seq{} {
    if (length == 0 || length > max_len) throw sboxsearch::error(1, "ERROR in Bits::Bits(unsigned) : Invalid Length\n");
    resize_storage(words_for(length));
}

// Takes the first words of an array, e.g. a register word; the weight is counted on demand.
Bits::Bits(const unsigned short* old, unsigned short old_len) : len(old_len), weight(no_weight), words(0), seq{} {
    resize_storage(words_for(old_len));
    std::memcpy(storage(), old, words * sizeof(unsigned short));
}

// Deep copy.
Bits::Bits(const Bits& old) : len(old.len), weight(old.weight), words(0), seq{} {
    resize_storage(old.words);
    std::memcpy(storage(), old.storage(), words * sizeof(unsigned short));
}

Bits::~Bits() {
    if (words > 2 && seq.p) delete[] seq.p;
}

// Copies length, weight and storage; the storage follows the source's word count.
Bits& Bits::operator=(const Bits& old) {
    if (this == &old) return *this;
    resize_storage(old.words);
    std::memcpy(storage(), old.storage(), words * sizeof(unsigned short));
    len = old.len;
    weight = old.weight;
    return *this;
}

// Up to two words live inline in seq; more own a zero-filled heap array.
void Bits::resize_storage(unsigned short count) {
    if (count == words) return;
    if (words > 2 && seq.p) delete[] seq.p;
    if (count > 2) {
        seq.p = new unsigned short[count]();
    } else {
        seq.w.l = 0;
        seq.w.h = 0;
    }
    words = count;
}
