#pragma once

#include "foundation/memory/allocator.h"

namespace tarrowen {

// A growable set of flags, 32 to a word: bit i is bit (i mod 32) of word i / 32. Users read and
// write the words directly. The storage only grows.
struct BitArray {
    explicit BitArray(Allocator &a) : words(nullptr), bit_count(0), allocator(&a) {}
    ~BitArray();
    BitArray(const BitArray &) = delete;
    BitArray &operator=(const BitArray &) = delete;

    u32 word_count() const { return bit_count / 32; }

    // Grows the storage to hold bit n (to the next multiple of 32 above n), keeping the words it had;
    // added words are 0. An empty array counts as holding bit 0.
    void grow(u32 n);

    // Grows to hold the other's highest bit, then copies the other's words over the first words.
    void assign(const BitArray &other);
    // Grows to hold bit n, ORs the other's words into the words this array had and copies them into
    // the words the growth added, up to the word of bit n. The other holds at least that many words.
    void merge(const BitArray &other, u32 n);
    void clear_all();
    void set_all();

    u32 *words;
    u32 bit_count; // always a multiple of 32
    Allocator *allocator;

private:
    void reallocate(u32 new_bit_count);
};

} // namespace tarrowen
