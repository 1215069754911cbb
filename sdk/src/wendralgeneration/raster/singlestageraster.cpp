#include "wendralgeneration/raster/singlestageraster.h"

#include "wendralruntime/log/log.h"

#include <climits>

namespace Ostra {

void SingleStageRaster::EmptyTouchedBox() {
    m_touched = {INT_MAX, INT_MAX, INT_MIN + 1, INT_MIN + 1};
    m_touchedWidth = -1;
    m_touchedHeight = -1;
}

bool SingleStageRaster::Init(const GeneratorIntBox &box, i32 width, i32 height) {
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
    m_bits.SetSize(u32(width > 0 ? width : 1), u32(height > 0 ? height : 1));
    m_color = -1;
    return true;
}

void SingleStageRaster::Reset() {
    if (m_touchedWidth > 0) {
        uptr n = uptr(m_touchedWidth) * uptr(m_touchedHeight);
        n = n < m_ranges.GetSize() ? n : m_ranges.GetSize();
        for (uptr i = 0; i < n; ++i)
            m_ranges[i] = Range();
    }
    EmptyTouchedBox();
    m_bits.Clear();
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
    m_touchedWidth = clipped.maxX - clipped.minX + 1;
    m_touchedHeight = clipped.maxY - clipped.minY + 1;
    m_bits.SetSize(u32(m_touchedWidth), u32(m_touchedHeight));
    return true;
}

void SingleStageRaster::Release() {
    m_ranges.ClearAndRelease();
    EmptyTouchedBox();
}

} // namespace Ostra
