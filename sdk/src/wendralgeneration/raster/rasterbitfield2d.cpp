/*
 * Bit sets that find and clear their set bits through a summary word, and a 2D field built from
 * one such set per row. The set of touched rows tells which row sets hold bits, so clearing the
 * field visits only those.
 */
#include "wendralgeneration/raster/rasterbitfield2d.h"

namespace Ostra {

i32 RasterBitSet1024::First() const {
    // The summary test also guards the bit scans, which are undefined for 0. If bit 70 is the
    // lowest, w is 2 and the word's lowest bit is 6, giving 64 + 6.
    if (!m_summary) return -1;
    const u32 w = u32(__builtin_ctz(m_summary));
    return i32((w << 5) | u32(__builtin_ctz(m_words[w])));
}

i32 RasterBitSet1024::Last() const {
    if (!m_summary) return -1;
    const u32 w = 31 - u32(__builtin_clz(m_summary));
    return i32((w << 5) | (31 - u32(__builtin_clz(m_words[w]))));
}

void RasterBitSet1024::Clear() {
    if (!m_summary) return;
    const u32 first = u32(__builtin_ctz(m_summary)), last = 31 - u32(__builtin_clz(m_summary));
    for (u32 w = first; w <= last; ++w)
        m_words[w] = 0;
    m_summary = 0;
}

bool RasterBitField2d::SetSize(u32 width, u32 height) {
    if (width == 0 || height == 0 || width > RasterBitSet1024::MaxBits || height > RasterBitSet1024::MaxBits)
        return false;
    // The row array only grows, so rows marked under an earlier, larger size can still be cleared
    // below.
    if (m_columns.GetSize() < height) {
        const uptr old = m_columns.GetSize();
        if (!m_columns.Resize(height)) return false;
        for (uptr y = old; y < height; ++y)
            m_columns[y] = RasterBitSet1024();
    }
    Clear();
    m_width = width;
    m_height = height;
    return true;
}

void RasterBitField2d::Clear() {
    for (u32 summary = m_rows.m_summary; summary; summary &= summary - 1) {
        const u32 w = u32(__builtin_ctz(summary));
        for (u32 word = m_rows.m_words[w]; word; word &= word - 1)
            m_columns[(w << 5) | u32(__builtin_ctz(word))].Clear();
    }
    // The row set goes last because the loop above reads it to find the columns to clear.
    m_rows.Clear();
}

} // namespace Ostra
