/*
 * Turns batches and results into the byte messages sent between ranks, and back. Packing first
 * computes the exact size, then a writer fills that space with plain stores checked by asserts.
 * Unpacking reads the fields in the same order with a reader. Running past the end, a field out of
 * range, or leftover bytes all count as a broken invariant.
 */
#include "cluster/wire.h"

#include <cassert>
#include <cstring>
#include <type_traits>

#include "classes/quikfnd3.h"
#include "foundation/out_of_memory.h"

// The counters are copied with memcpy as raw bytes, which is only valid for a trivially copyable
// type.
static_assert(std::is_trivially_copyable<search_counters>::value, "counters travel as their bytes");

namespace {

// Writes into a message sized beforehand, so that packing is plain stores.
class writer {
public:
    writer(std::vector<char>& out, size_t size) : out_(out) { out_.resize(size); }
    template <typename T>
    void raw(const T& value) {
        assert(at_ + sizeof value <= out_.size());
        std::memcpy(out_.data() + at_, &value, sizeof value);
        at_ += sizeof value;
    }
    void byte(int value) {
        assert(value >= 0 && value <= 255 && at_ < out_.size());
        out_[at_++] = static_cast<char>(value);
    }
    void bytes(const void* data, size_t n) {
        assert(at_ + n <= out_.size());
        if (n > 0) std::memcpy(out_.data() + at_, data, n);
        at_ += n;
    }
    // Each instruction takes two bytes, the size program_bytes counts.
    void instructions(const ot* prog, int n) {
        for (int i = 0; i < n; i++) {
            uint8_t packed[2];
            pack_instruction(prog[i], packed);
            bytes(packed, sizeof packed);
        }
    }

private:
    std::vector<char>& out_;
    size_t at_ = 0;
};

// Bytes of a program of n instructions, and of the fixed part of a find.
constexpr size_t program_bytes(int n) {
    return 2 * static_cast<size_t>(n);
}
// Adds 4 bytes for N, 1 for length, 4 lock-register bytes and 4 two-byte words, 17 in all; a found
// S-box with a 10-instruction program therefore adds 17 + 20 = 37 bytes.
constexpr size_t found_bytes = sizeof(int32_t) + 1 + 4 + 4 * sizeof(uint16_t);

// Reads what a writer wrote; running past the end, or a value out of range, is a fault of the
// sender, which runs this same code.
class reader {
public:
    explicit reader(const std::vector<char>& in) : in_(in) {}
    template <typename T>
    T raw() {
        T value;
        std::memcpy(&value, take(sizeof value), sizeof value);
        return value;
    }
    // Reads through unsigned char so that every byte value lands in 0..255.
    int byte() { return static_cast<unsigned char>(*take(1)); }
    int byte_in(int least, int most) {
        const int value = byte();
        if (value < least || value > most) malformed();
        return value;
    }
    void instructions(ot* prog, int n) {
        for (int i = 0; i < n; i++) {
            prog[i] = unpack_instruction(reinterpret_cast<const uint8_t*>(take(2)));
            // Rejects opcodes outside op_nop..op_not, so a corrupt instruction never reaches the
            // search.
            if (prog[i].o < op_nop || prog[i].o > op_not) malformed();
        }
    }
    bool at_end() const { return at_ == in_.size(); }
    [[noreturn]] static void malformed() { broken_invariant("a malformed message between ranks"); }

private:
    const char* take(size_t n) {
        // Written as a subtraction so that a huge n cannot overflow at_ + n; at_ never passes the
        // size, so the subtraction itself cannot wrap.
        if (in_.size() - at_ < n) malformed();
        const char* p = in_.data() + at_;
        at_ += n;
        return p;
    }
    const std::vector<char>& in_;
    size_t at_ = 0;
};

}  // namespace

std::vector<char> pack_batch(uint64_t position, const subtree_batch& batch) {
    const std::vector<uint8_t>& subtrees = batch.bytes();
    std::vector<char> bytes;
    writer w(bytes, sizeof position + subtrees.size());
    w.raw(position);
    w.bytes(subtrees.data(), subtrees.size());
    return bytes;
}

uint64_t unpack_batch(const std::vector<char>& bytes, subtree_batch& batch) {
    reader r(bytes);
    const uint64_t position = r.raw<uint64_t>();
    const size_t head = sizeof position;
    // A subtree payload that does not parse, or that holds no subtree, is refused as malformed.
    if (!batch.assign(reinterpret_cast<const uint8_t*>(bytes.data()) + head, bytes.size() - head) || batch.empty())
        reader::malformed();
    return position;
}

std::vector<char> pack_result(uint64_t position, const batch_result& result) {
    // Must equal what the writes below store: for one S-box of length 10 the size is 8 +
    // sizeof(search_counters) + 4 + 37.
    size_t size = sizeof position + sizeof result.delta + sizeof(uint32_t);
    for (const found_sbox& f : result.found) size += found_bytes + program_bytes(f.length);
    std::vector<char> bytes;
    writer w(bytes, size);
    w.raw(position);
    w.raw(result.delta);
    w.raw(static_cast<uint32_t>(result.found.size()));
    for (const found_sbox& f : result.found) {
        w.raw(static_cast<int32_t>(f.N));
        // Sent as one byte; the reader accepts only 1..longest_program.
        w.byte(f.length);
        for (int r : f.lock_regs) w.byte(r);
        for (uint16_t word : f.words) w.raw(word);
        w.instructions(f.prog, f.length);
    }
    return bytes;
}

uint64_t unpack_result(const std::vector<char>& bytes, batch_result& result) {
    reader r(bytes);
    const uint64_t position = r.raw<uint64_t>();
    result.delta = r.raw<search_counters>();
    const uint32_t count = r.raw<uint32_t>();
    // Cleared so that finds from an earlier use of result do not carry over.
    result.found.clear();
    for (uint32_t i = 0; i < count; i++) {
        result.found.emplace_back();
        found_sbox& f = result.found.back();
        f.N = r.raw<int32_t>();
        // Checks N against sbox_capacity before anything can use it as a row.
        if (f.N < 0 || f.N >= static_cast<int>(sbox_capacity)) reader::malformed();
        f.length = r.byte_in(1, longest_program);
        for (int& reg : f.lock_regs) reg = r.byte_in(0, 7);
        for (uint16_t& word : f.words) word = r.raw<uint16_t>();
        r.instructions(f.prog, f.length);
    }
    // Bytes left over mean sender and receiver disagree on the layout.
    if (!r.at_end()) reader::malformed();
    return position;
}
