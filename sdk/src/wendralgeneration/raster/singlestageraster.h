#pragma once

#include "wendralgeneration/generator/generatorcelldescriptor.h"
#include "wendralruntime/containers/array.h"

#include <cfloat>

namespace Ostra {

// The altitude range one triangle covers over each pixel it touches, inside a raster box of at
// most 1024 x 1024 pixels. The entries are indexed over the current triangle's touched box, so
// that each triangle costs only its own pixels.
class SingleStageRaster {
public:
    static constexpr i32 MaxSide = 1024;

    struct Range {
        float m_low = FLT_MAX;
        float m_high = -FLT_MAX;
    };

    // False, with an error, when the box is too large.
    bool Init(const GeneratorIntBox &box, i32 width, i32 height);
    void Reset();
    // The pixel box clipped to the raster box; false when nothing is left.
    bool SetTouchedBox(const GeneratorIntBox &pixels);
    // Pixel (x, y) in the grid; nothing outside the touched box.
    void AddSample(i32 x, i32 y, float altitude) {
        if (x < m_touched.minX || x > m_touched.maxX || y < m_touched.minY || y > m_touched.maxY) return;
        const i32 tx = x - m_touched.minX, ty = y - m_touched.minY;
        Widen(m_ranges[uptr(u32(ty)) * u32(m_touchedWidth) + u32(tx)], altitude, altitude);
        Touch(m_rows[u32(ty)], tx, tx);
    }
    // Pixels (x - 1, y) and (x, y), on either side of a column line.
    void AddRowPair(i32 x, i32 y, float altitude) {
        if (y < m_touched.minY || y > m_touched.maxY) return;
        AddPairInRow(i64(x) - 1 - m_touched.minX, u32(y - m_touched.minY), altitude);
    }
    // Pixels (x, y - 1) and (x, y), on either side of a row line.
    void AddColumnPair(i32 x, i32 y, float altitude) {
        if (x < m_touched.minX || x > m_touched.maxX) return;
        const i32 tx = x - m_touched.minX;
        const i64 ty = i64(y) - 1 - m_touched.minY;
        for (i64 row = ty; row <= ty + 1; ++row)
            if (row >= 0 && row < m_touchedHeight) {
                Widen(m_ranges[uptr(row) * u32(m_touchedWidth) + u32(tx)], altitude, altitude);
                Touch(m_rows[uptr(row)], tx, tx);
            }
    }
    // The four pixels sharing the corner at the low end of pixel (x, y), from (x - 1, y - 1) to (x, y).
    void AddCornerSample(i32 x, i32 y, float altitude) {
        const i64 ty = i64(y) - 1 - m_touched.minY, tx = i64(x) - 1 - m_touched.minX;
        if (tx >= 0 && tx + 1 < m_touchedWidth && ty >= 0 && ty + 1 < m_touchedHeight) { // the usual corner
            const u32 w = u32(m_touchedWidth);
            Range *r = m_ranges.GetData() + uptr(ty) * w + uptr(tx);
            Widen(r[0], altitude, altitude);
            Widen(r[1], altitude, altitude);
            Widen(r[w], altitude, altitude);
            Widen(r[w + 1], altitude, altitude);
            Touch(m_rows[uptr(ty)], i32(tx), i32(tx) + 1);
            Touch(m_rows[uptr(ty) + 1], i32(tx), i32(tx) + 1);
            return;
        }
        for (i64 row = ty; row <= ty + 1; ++row)
            if (row >= 0 && row < m_touchedHeight) AddPairInRow(tx, u32(row), altitude);
    }
    // Corners first .. first + count - 1 (count > 0) of the row line y, with their altitudes: each
    // goes to the four pixels sharing it. The corners lie on the touched box's sides or inside it.
    void AddCornerRun(i32 first, i32 y, const float *altitudes, u32 count);
    // The touched columns of a row of the touched box (relative to it; first > last when none).
    struct Columns {
        i32 m_first, m_last;
    };
    const Columns &GetTouchedColumns(u32 row) const { return m_rows[row]; }
    // Calls f(x, y, ranges, count) for the touched run of pixels (x, y) .. (x + count - 1, y) of every
    // touched row, rows in increasing order. A run may hold untouched entries (low at FLT_MAX).
    template <typename F> void ForEachTouchedRun(F &&f) const {
        for (i32 ty = 0; ty < m_touchedHeight; ++ty) {
            const Columns &columns = m_rows[u32(ty)];
            if (columns.m_first > columns.m_last) continue;
            f(m_touched.minX + columns.m_first, m_touched.minY + ty,
              m_ranges.GetData() + uptr(u32(ty)) * u32(m_touchedWidth) + u32(columns.m_first),
              u32(columns.m_last - columns.m_first + 1));
        }
    }
    // Calls f(x, y, range) for every touched pixel, rows then columns.
    template <typename F> void ForEachTouched(F &&f) const {
        ForEachTouchedRun([&](i32 x, i32 y, const Range *ranges, u32 count) {
            for (u32 i = 0; i < count; ++i)
                if (ranges[i].m_low != FLT_MAX) f(x + i32(i), y, ranges[i]);
        });
    }
    void Release();

    const GeneratorIntBox &GetBox() const { return m_box; }
    const GeneratorIntBox &GetTouchedBox() const { return m_touched; }
    i32 GetColor() const { return m_color; }
    void SetColor(i32 color) { m_color = color; }
    i32 GetSecondValue() const { return m_secondValue; }
    void SetSecondValue(i32 value) { m_secondValue = value; }

private:
    static void Widen(Range &r, float low, float high) {
        r.m_low = low < r.m_low ? low : r.m_low;
        r.m_high = high > r.m_high ? high : r.m_high;
    }
    static void Touch(Columns &c, i32 first, i32 last) {
        c.m_first = first < c.m_first ? first : c.m_first;
        c.m_last = last > c.m_last ? last : c.m_last;
    }
    // Pixels tx and tx + 1 of row ty, those inside the touched box.
    void AddPairInRow(i64 tx, u32 ty, float altitude) {
        Range *row = &m_ranges[uptr(ty) * u32(m_touchedWidth)];
        const i64 first = tx < 0 ? 0 : tx, last = tx + 1 < m_touchedWidth ? tx + 1 : m_touchedWidth - 1;
        if (first > last) return;
        Widen(row[first], altitude, altitude);
        Widen(row[last], altitude, altitude);
        Touch(m_rows[ty], i32(first), i32(last));
    }
    void EmptyTouchedBox();

    GeneratorIntBox m_box;
    i32 m_width = 0, m_height = 0;
    GeneratorIntBox m_touched;
    i32 m_touchedWidth = -1, m_touchedHeight = -1;
    Array<Range> m_ranges;
    // Per row of the touched box, its touched columns: a closed triangle meets one run of pixels in
    // each row, so a run serves the corner scan, the flush and the reset. All empty between triangles.
    Array<Columns> m_rows;
    i32 m_color = -1;
    i32 m_secondValue = 0;
};

} // namespace Ostra
