#pragma once

#include "wendralruntime/containers/array.h"

namespace Ostra {

// Up to 1024 bits as 32 words under one summary word whose bit w tells that word w has a set bit,
// so that the first and last set bits and clearing cost a few words, not the whole set.
struct RasterBitSet1024 {
    static constexpr u32 MaxBits = 1024;

    u32 m_summary = 0;
    u32 m_words[32] = {};

    void Set(u32 bit) {
        m_words[bit >> 5] |= 1u << (bit & 31);
        m_summary |= 1u << (bit >> 5);
    }
    // Bits bit and bit + 1.
    void SetPair(u32 bit) {
        if ((bit & 31) == 31) {
            Set(bit);
            Set(bit + 1);
            return;
        }
        m_words[bit >> 5] |= 3u << (bit & 31);
        m_summary |= 1u << (bit >> 5);
    }
    bool IsSet(u32 bit) const { return (m_words[bit >> 5] >> (bit & 31)) & 1; }
    // -1 when empty.
    i32 First() const;
    i32 Last() const;
    // Zeroes only the words between the first and last summary bits.
    void Clear();
};

// The pixels one triangle touched, relative to its touched box: a bit per row, and per row a bit
// per column. Each side holds 1 to 1024 bits.
class RasterBitField2d {
public:
    // False, keeping the previous size, for 0 or more than 1024 bits on either side.
    bool SetSize(u32 width, u32 height);
    u32 GetWidth() const { return m_width; }
    u32 GetHeight() const { return m_height; }

    void Set(u32 x, u32 y) {
        m_rows.Set(y);
        m_columns[y].Set(x);
    }
    // (x, y) and (x + 1, y).
    void SetPair(u32 x, u32 y) {
        m_rows.Set(y);
        m_columns[y].SetPair(x);
    }
    const RasterBitSet1024 &GetRows() const { return m_rows; }
    const RasterBitSet1024 &GetColumns(u32 y) const { return m_columns[y]; }
    void Clear();

    // Calls f(x, y) for every set bit, rows then columns, in increasing order.
    template <typename F> void ForEachSet(F &&f) const {
        ForEachBit(m_rows, [&](u32 y) { ForEachBit(m_columns[y], [&](u32 x) { f(x, y); }); });
    }

private:
    template <typename F> static void ForEachBit(const RasterBitSet1024 &set, F &&f) {
        for (u32 summary = set.m_summary; summary; summary &= summary - 1) {
            const u32 w = u32(__builtin_ctz(summary));
            for (u32 word = set.m_words[w]; word; word &= word - 1)
                f((w << 5) | u32(__builtin_ctz(word)));
        }
    }

    u32 m_width = 0;
    u32 m_height = 0;
    RasterBitSet1024 m_rows;
    Array<RasterBitSet1024> m_columns;
};

} // namespace Ostra
