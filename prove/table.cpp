#include "prove/table.h"

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>

namespace prove {

namespace {

constexpr int generation_shift = 17;
constexpr uint32_t generation_count = 128;  // generations 1..127; 0 marks an empty entry's
constexpr int left_shift = 24;

// A bucket's lock word is a version: odd while a writer holds it. Writers take it by making it
// odd and give it back one higher; readers read without writing the line and read again when
// the version changed under them (or was odd), so a lookup never believes a half-written entry.
void acquire(uint32_t& lock) {
    for (;;) {
        uint32_t seen = __atomic_load_n(&lock, __ATOMIC_RELAXED);
        if ((seen & 1) == 0 && __atomic_compare_exchange_n(&lock, &seen, seen + 1, true, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) {
            // A reader that sees any of the writes that follow then sees the odd version too.
            __atomic_thread_fence(__ATOMIC_RELEASE);
            return;
        }
    }
}

void release(uint32_t& lock) {
    __atomic_store_n(&lock, __atomic_load_n(&lock, __ATOMIC_RELAXED) + 1, __ATOMIC_RELEASE);
}

}  // namespace

transposition_table::transposition_table(size_t bytes) {
    size_t count = 1;
    while (count * 2 * sizeof(bucket) <= bytes) count *= 2;
    buckets_ = static_cast<bucket*>(std::calloc(count, sizeof(bucket)));
    if (!buckets_) throw std::bad_alloc();
    mask_ = count - 1;
}

transposition_table::~transposition_table() {
    std::free(buckets_);
}

size_t transposition_table::bytes() const {
    return bytes_of(mask_ + 1);
}

void transposition_table::clear() {
    if (++generation_ == generation_count) {
        std::memset(static_cast<void*>(buckets_), 0, bytes());
        generation_ = 1;
    }
}

transposition_table::bucket& transposition_table::bucket_of(const state_key& key) const {
    // The finaliser of MurmurHash3: every bit of the key reaches the low bits that index.
    uint64_t h = key.low ^ (uint64_t{key.high} * 0x9e3779b97f4a7c15ULL);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return buckets_[h & mask_];
}

bool transposition_table::fails_within(const state_key& key, int left) const {
    bucket& b = bucket_of(key);
    const uint32_t wanted = key.high | generation_ << generation_shift;
    for (;;) {
        const uint32_t version = __atomic_load_n(&b.lock, __ATOMIC_ACQUIRE);
        if (version & 1) continue;
        int covered = -1;
        for (int i = 0; i < 5 && covered < 0; i++) {
            const uint32_t meta = __atomic_load_n(&b.meta[i], __ATOMIC_RELAXED);
            if ((meta & 0xffffff) == wanted && __atomic_load_n(&b.low[i], __ATOMIC_RELAXED) == key.low)
                covered = static_cast<int>(meta >> left_shift);
        }
        __atomic_thread_fence(__ATOMIC_ACQUIRE);
        if (__atomic_load_n(&b.lock, __ATOMIC_RELAXED) == version) return covered >= left;
    }
}

void transposition_table::store_failure(const state_key& key, int left) {
    assert(left >= 1 && left <= 255);
    bucket& b = bucket_of(key);
    const uint32_t wanted = key.high | generation_ << generation_shift;
    const uint32_t meta = wanted | static_cast<uint32_t>(left) << left_shift;
    acquire(b.lock);
    int slot = -1;
    for (int i = 0; i < 5 && slot < 0; i++)
        if ((b.meta[i] & 0xffffff) == wanted && b.low[i] == key.low) slot = i;
    if (slot >= 0) {
        if (meta > b.meta[slot]) __atomic_store_n(&b.meta[slot], meta, __ATOMIC_RELAXED);
    } else {
        // An entry of an old generation counts as empty; otherwise the one covering the fewest.
        slot = 0;
        int fewest = 256;
        for (int i = 0; i < 5; i++) {
            const uint32_t g = b.meta[i] >> generation_shift & (generation_count - 1);
            const int covered = g == generation_ ? static_cast<int>(b.meta[i] >> left_shift) : 0;
            if (covered < fewest) {
                fewest = covered;
                slot = i;
            }
        }
        __atomic_store_n(&b.meta[slot], meta, __ATOMIC_RELAXED);
        __atomic_store_n(&b.low[slot], key.low, __ATOMIC_RELAXED);
    }
    release(b.lock);
}

}  // namespace prove
