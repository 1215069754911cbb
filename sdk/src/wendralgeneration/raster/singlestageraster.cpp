/*
 * Collects the altitude range of one triangle per pixel in a buffer reused from triangle to
 * triangle. Init sizes it for the whole raster box; then, for each triangle, Reset clears the old
 * entries, SetTouchedBox picks the new box, and samples widen the ranges. Entries are packed by
 * the touched box's width, so Reset has to run while the old width still stands.
 */
#include "wendralgeneration/raster/singlestageraster.h"

#include "wendralruntime/log/log.h"

#include <climits>

namespace Ostra {

void SingleStageRaster::EmptyTouchedBox() {
    // Minimums above maximums make the bounds tests turn pixels down, and the negative height
    // gives row loops nothing to do.
    m_touched = {INT_MAX, INT_MAX, INT_MIN + 1, INT_MIN + 1};
    m_touchedWidth = -1;
    m_touchedHeight = -1;
}

bool SingleStageRaster::Init(const GeneratorIntBox &box, i32 width, i32 height) {
    // Refused before anything is changed, so an earlier setup stays as it was.
    if (width > MaxSide || height > MaxSide) {
        OSTRA_LOG_ERROR("Clipping box is too big, please use a more modest cellSize");
        return false;
    }
    m_box = box;
    m_width = width;
    m_height = height;
    EmptyTouchedBox();
    m_ranges.ClearAndRelease();
    const uptr count = uptr(width > 0 ? width : 0) * uptr(height > 0 ? height : 0);
    if (!m_ranges.Resize(count)) return false;
    for (Range &r : m_ranges)
        r = Range();
    m_rows.ClearAndRelease();
    if (!m_rows.Resize(uptr(height > 1 ? height : 1))) return false; // a refused box still has a row
    for (Columns &c : m_rows)
        c = {INT_MAX, -1};
    m_color = -1;
    return true;
}

void SingleStageRaster::Reset() {
    for (i32 ty = 0; ty < m_touchedHeight; ++ty) {
        Columns &c = m_rows[u32(ty)];
        Range *row = m_ranges.GetData() + uptr(u32(ty)) * u32(m_touchedWidth);
        // Clearing the touched run is enough, since samples widen its bounds whenever they write
        // an entry.
        for (i32 tx = c.m_first; tx <= c.m_last; ++tx)
            row[tx] = Range();
        c = {INT_MAX, -1};
    }
    EmptyTouchedBox();
    m_color = -1;
}

bool SingleStageRaster::SetTouchedBox(const GeneratorIntBox &p) {
    const GeneratorIntBox clipped = {
        p.minX > m_box.minX ? p.minX : m_box.minX, p.minY > m_box.minY ? p.minY : m_box.minY,
        p.maxX < m_box.maxX ? p.maxX : m_box.maxX, p.maxY < m_box.maxY ? p.maxY : m_box.maxY};
    if (clipped.minX > clipped.maxX || clipped.minY > clipped.maxY || m_ranges.IsEmpty()) {
        EmptyTouchedBox();
        m_touchedWidth = 1;
        m_touchedHeight = 1;
        return false;
    }
    m_touched = clipped;
    // Both ends are inclusive: columns 3 to 5 make a width of 3.
    m_touchedWidth = clipped.maxX - clipped.minX + 1;
    m_touchedHeight = clipped.maxY - clipped.minY + 1;
    return true;
}

void SingleStageRaster::AddCornerRun(i32 first, i32 y, const float *altitudes, u32 count) {
    // Pixel column c of the two rows takes the corners at its low and high ends, c and c + 1; the
    // pixels before the first corner and after the last take one corner each when in the box.
    const i32 tx = first - m_touched.minX, ty = y - m_touched.minY, width = m_touchedWidth;
    // With width 5, tx 2 and count 3, lo is 1 and hi is 4: pixel 1 takes the first corner alone, 2
    // and 3 take two each, and 4 takes the last alone.
    const i32 lo = tx > 0 ? tx - 1 : 0, hi = tx + i32(count) <= width ? tx + i32(count) - 1 : width - 1;
    for (i32 row = ty - 1; row <= ty; ++row) {
        if (row < 0 || row >= m_touchedHeight) continue;
        Range *ranges = m_ranges.GetData() + uptr(u32(row)) * u32(width) + tx;
        if (tx > 0) Widen(ranges[-1], altitudes[0], altitudes[0]);
        for (u32 i = 0; i + 1 < count; ++i) {
            const float a = altitudes[i], b = altitudes[i + 1];
            Widen(ranges[i], a < b ? a : b, a > b ? a : b);
        }
        if (tx + i32(count) <= width) Widen(ranges[count - 1], altitudes[count - 1], altitudes[count - 1]);
        Touch(m_rows[u32(row)], lo, hi);
    }
}

void SingleStageRaster::Release() {
    m_ranges.ClearAndRelease();
    m_rows.ClearAndRelease();
    EmptyTouchedBox();
}

} // namespace Ostra
