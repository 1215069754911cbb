#pragma once

#include "wendralgeneration/generator/generatorcelldescriptor.h"
#include "wendralgeneration/raster/rasterbitfield2d.h"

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
        const u32 tx = u32(x - m_touched.minX), ty = u32(y - m_touched.minY);
        Widen(m_ranges[uptr(ty) * u32(m_touchedWidth) + tx], altitude);
        m_bits.Set(tx, ty);
    }
    // The four pixels sharing the corner at the low end of pixel (x, y), from (x - 1, y - 1) to (x, y).
    [[gnu::always_inline]] void AddCornerSample(i32 x, i32 y, float altitude) {
        const i64 x0 = i64(x) - 1, y0 = i64(y) - 1;
        if (x0 < m_touched.minX || x > m_touched.maxX || y0 < m_touched.minY || y > m_touched.maxY) {
            // The pixel before INT_MIN wraps to INT_MAX, outside any box.
            AddSample(i32(x0), i32(y0), altitude);
            AddSample(x, i32(y0), altitude);
            AddSample(i32(x0), y, altitude);
            AddSample(x, y, altitude);
            return;
        }
        const u32 tx = u32(x0 - m_touched.minX), ty = u32(y0 - m_touched.minY), w = u32(m_touchedWidth);
        Range *r = &m_ranges[uptr(ty) * w + tx];
        Widen(r[0], altitude);
        Widen(r[1], altitude);
        Widen(r[w], altitude);
        Widen(r[w + 1], altitude);
        m_bits.SetPair(tx, ty);
        m_bits.SetPair(tx, ty + 1);
    }
    // Calls f(x, y, range) for every touched pixel, rows then columns.
    template <typename F> void ForEachTouched(F &&f) const {
        m_bits.ForEachSet([&](u32 tx, u32 ty) {
            const Range &r = m_ranges[uptr(ty) * u32(m_touchedWidth) + tx];
            if (r.m_low != FLT_MAX) f(m_touched.minX + i32(tx), m_touched.minY + i32(ty), r);
        });
    }
    void Release();

    const GeneratorIntBox &GetBox() const { return m_box; }
    const GeneratorIntBox &GetTouchedBox() const { return m_touched; }
    const RasterBitField2d &GetBits() const { return m_bits; }
    i32 GetColor() const { return m_color; }
    void SetColor(i32 color) { m_color = color; }
    i32 GetSecondValue() const { return m_secondValue; }
    void SetSecondValue(i32 value) { m_secondValue = value; }

private:
    static void Widen(Range &r, float altitude) {
        r.m_low = altitude < r.m_low ? altitude : r.m_low;
        r.m_high = altitude > r.m_high ? altitude : r.m_high;
    }
    void EmptyTouchedBox();

    GeneratorIntBox m_box;
    i32 m_width = 0, m_height = 0;
    GeneratorIntBox m_touched;
    i32 m_touchedWidth = -1, m_touchedHeight = -1;
    Array<Range> m_ranges;
    RasterBitField2d m_bits;
    i32 m_color = -1;
    i32 m_secondValue = 0;
};

} // namespace Ostra
