// The transposition table: states (canonical keys) from which no program of at most `left`
// more instructions reaches a target. Such a fact does not depend on the path to the state nor
// on the length being decided, so it serves every later visit and every later length of the
// same target set. Bounded: a fixed array of buckets, a full bucket drops the entry that
// covered the fewest instructions. Shared by all threads: writers take a bucket's lock, readers
// check its version around their read, so a lookup never believes a half-written entry.
#pragma once

#include <cstddef>
#include <cstdint>

#include "prove/symmetry.h"

namespace prove {

class transposition_table {
public:
    // About `bytes` of memory (at least one bucket of 64 bytes), zeroed lazily by the system.
    explicit transposition_table(size_t bytes);
    ~transposition_table();
    transposition_table(const transposition_table&) = delete;
    transposition_table& operator=(const transposition_table&) = delete;

    // Forgets every entry (a new target set): a new generation, cleared for real once in 127.
    void clear();
    // Whether the table knows that no program of at most `left` instructions from the state
    // reaches a target.
    bool fails_within(const state_key& key, int left) const;
    // Records that fact; left from 1 to 255.
    void store_failure(const state_key& key, int left);
    size_t bytes() const;

private:
    // 64 bytes: a lock (and version), then per entry high (bits 0..16 of the key), the generation in bits
    // 17..23 and `left` in bits 24..31 (0: empty), and the key's low word.
    struct bucket {
        uint32_t lock;
        uint32_t meta[5];
        uint64_t low[5];
    };
    static_assert(sizeof(bucket) == 64, "a bucket is one cache line");

    bucket& bucket_of(const state_key& key) const;
    static size_t bytes_of(size_t count) { return count * sizeof(bucket); }

    bucket* buckets_ = nullptr;
    size_t mask_ = 0;  // bucket count - 1 (a power of two)
    uint32_t generation_ = 1;
};

}  // namespace prove
