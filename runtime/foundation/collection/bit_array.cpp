/*
 * Stores flags in one block of 32-bit words that never shrinks. assign and merge first call grow,
 * which rounds up to whole words and leaves the move to reallocate; only then do they write the
 * other's words. The clearing and setting calls cover just the words already held.
 */
#include "foundation/collection/bit_array.h"

#include <cstring>

namespace tarrowen {

BitArray::~BitArray() {
    if (words) allocator->deallocate(words);
}

void BitArray::reallocate(u32 new_bit_count) {
    const u32 old_words = bit_count / 32;
    const u32 new_words = new_bit_count / 32;
    u32 *storage = static_cast<u32 *>(allocator->allocate(u64(new_words) * 4, 4).pointer);
    const u32 kept = old_words < new_words ? old_words : new_words;
    if (kept) memcpy(storage, words, u64(kept) * 4);
    memset(storage + kept, 0, u64(new_words - kept) * 4);
    if (words) allocator->deallocate(words);
    words = storage;
    bit_count = new_bit_count;
}

void BitArray::grow(u32 n) {
    if (bit_count == 0 ? n == 0 : n <= bit_count - 1) return;
    // The lowest multiple of 32 above n: 31 gives 32, and 32 gives 64.
    const u32 new_bit_count = (n + 32) & ~31u;
    if (new_bit_count != bit_count) reallocate(new_bit_count);
}

void BitArray::assign(const BitArray &other) {
    grow(other.bit_count ? other.bit_count - 1 : 0);
    if (other.bit_count) memcpy(words, other.words, u64(other.word_count()) * 4);
}

void BitArray::merge(const BitArray &other, u32 n) {
    const u32 w0 = word_count();
    grow(n);
    const u32 w = (n + 32) / 32;
    // An empty array counts as holding bit 0, but the merge writes word 0.
    if (word_count() < w) reallocate(w * 32);
    // With one word held and n = 40, w is 2: word 0 is ORed and word 1 is copied.
    const u32 ored = w < w0 ? w : w0;
    for (u32 i = 0; i < ored; ++i)
        words[i] |= other.words[i];
    if (w > ored) memcpy(words + ored, other.words + ored, u64(w - ored) * 4);
}

void BitArray::clear_all() {
    if (words) memset(words, 0, u64(word_count()) * 4);
}

void BitArray::set_all() {
    if (words) memset(words, 0xFF, u64(word_count()) * 4);
}

} // namespace tarrowen
