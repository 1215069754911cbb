/*
 * Gathers the altitudes of a cell's painted raster pixels into coarse grids, one per floor, and
 * measures how far a triangulation strays from them. FloorHeightFieldSet::Build feeds pixels to
 * AddSample, which keeps one altitude range per grid cell. UpdateErrors compares those ranges with
 * a raster of the triangulation, and FindWorstSample picks the largest miss. Grid coordinates are
 * absolute, so that raster must use the same grid step as the field.
 */
#include "wendralgeneration/navmesh/floorheightfield.h"

#include "wendralgeneration/common/generatorsystem.h"
#include "wendralgeneration/navraster/dynamicnavrastercell.h"
#include "wendralgeneration/raster/rastercell.h"

#include <cmath>

namespace Ostra {

namespace {
// The type the set allocates. FloorHeightField has no virtual destructor, so Clear casts back to
// this type before deleting.
struct HeapFloorHeightField final : HeapAllocated, FloorHeightField {
    using FloorHeightField::FloorHeightField;
};
} // namespace

FloorHeightField::FloorHeightField(const GeneratorSystem &system, const GeneratorIntBox &rasterBox)
    : m_system(system), m_rasterBox(rasterBox), m_coordsPerPixel(system.GetPixelMetrics().m_coordsPerPixel),
      m_pixelSize(system.GetParameters().m_pixelSize) {
    if (m_coordsPerPixel < 1) m_coordsPerPixel = 1;
    const float coordSize = m_pixelSize / 128.0f;
    const float step = system.GetParameters().m_advanced.m_altitudeToleranceSamplingStep;
    // The step is rounded to integer units, then cut down to whole pixels. With a pixel size of
    // 0.128 a unit is 0.001, so a step of 0.05 gives 50 units; at 8 units per pixel that is 6
    // pixels, and the step in use becomes 48 units.
    const float inCoords = coordSize > 0.0f ? std::round(step / coordSize) : 0.0f;
    // A step too large for the grid would leave one grid cell; a silly value stays one pixel.
    const i32 steps = inCoords > 0.0f && inCoords < 1.0e9f ? i32(inCoords) / m_coordsPerPixel : 1;
    m_stepInPixels = steps < 1 ? 1 : steps;
    m_stepInCoords = m_stepInPixels * m_coordsPerPixel;
    // Floor division keeps grid cells equally wide across zero: with a step of 4, pixels -4 to -1
    // fall in cell -1, where plain division would put -3 to -1 in cell 0.
    m_gridBox = {FloorDivide(rasterBox.minX, m_stepInPixels), FloorDivide(rasterBox.minY, m_stepInPixels),
                 FloorDivide(rasterBox.maxX, m_stepInPixels), FloorDivide(rasterBox.maxY, m_stepInPixels)};
    m_gridWidth = m_gridBox.maxX + 1 - m_gridBox.minX;
    m_gridHeight = m_gridBox.maxY + 1 - m_gridBox.minY;
}

float FloorHeightField::GetSampleStepInMeters() const {
    return m_pixelSize / 128.0f * float(m_stepInCoords);
}

bool FloorHeightField::AddSample(i32 x, i32 y, float altitude) {
    if (m_grid.IsEmpty()) {
        const uptr cells = uptr(m_gridWidth) * uptr(m_gridHeight);
        // The grid is allocated on the first sample, with room for one sample per grid cell. On
        // failure it is released again, so that the next call sees an empty grid and retries.
        if (m_gridWidth < 1 || m_gridHeight < 1 || !m_grid.Resize(cells) || !m_samples.Reserve(cells)) {
            m_grid.ClearAndRelease();
            return false;
        }
        for (u32 &g : m_grid)
            g = NoSample;
    }
    const i32 gx = FloorDivide(x, m_stepInPixels), gy = FloorDivide(y, m_stepInPixels);
    const i32 rx = gx - m_gridBox.minX, ry = gy - m_gridBox.minY;
    if (rx < 0 || ry < 0 || rx >= m_gridWidth || ry >= m_gridHeight) return false;
    u32 &entry = m_grid[uptr(ry) * uptr(m_gridWidth) + uptr(rx)];
    if (entry != NoSample) {
        HeightFieldSample &s = m_samples[entry];
        s.m_lowest = altitude < s.m_lowest ? altitude : s.m_lowest;
        s.m_highest = altitude > s.m_highest ? altitude : s.m_highest;
        return true;
    }
    const float unit = m_pixelSize / 128.0f;
    const i32 S = m_stepInCoords;
    HeightFieldSample s;
    // Midpoint of the grid cell's two edges in integer units: cell 2 with a step of 48 gives (144
    // + 96) / 2 = 120.
    s.m_x = float(((gx + 1) * S + gx * S) / 2) * unit;
    s.m_y = float(((gy + 1) * S + gy * S) / 2) * unit;
    s.m_lowest = s.m_highest = altitude;
    if (!m_samples.PushBack(s)) return false;
    // Set only after the push succeeded, so a grid entry never refers to a sample that was not
    // stored.
    entry = u32(m_samples.GetSize() - 1);
    if (m_usedBox.minX > m_usedBox.maxX) {
        m_usedBox = {gx, gy, gx, gy};
    } else {
        m_usedBox.minX = gx < m_usedBox.minX ? gx : m_usedBox.minX;
        m_usedBox.minY = gy < m_usedBox.minY ? gy : m_usedBox.minY;
        m_usedBox.maxX = gx > m_usedBox.maxX ? gx : m_usedBox.maxX;
        m_usedBox.maxY = gy > m_usedBox.maxY ? gy : m_usedBox.maxY;
    }
    return true;
}

HeightFieldSample *FloorHeightField::GetSampleRelative(i32 rx, i32 ry) {
    if (m_grid.IsEmpty() || rx < 0 || ry < 0 || rx >= m_gridWidth || ry >= m_gridHeight) return nullptr;
    const u32 entry = m_grid[uptr(ry) * uptr(m_gridWidth) + uptr(rx)];
    return entry == NoSample ? nullptr : &m_samples[entry];
}

HeightFieldSample *FloorHeightField::GetSample(i32 gx, i32 gy) {
    return GetSampleRelative(gx - m_gridBox.minX, gy - m_gridBox.minY);
}

// A sample with error 0 can be returned too, so the caller has to compare the error with its
// tolerance.
HeightFieldSample *FloorHeightField::FindWorstSample() {
    HeightFieldSample *worst = nullptr;
    for (HeightFieldSample &s : m_samples)
        if (s.m_done != 1 && (!worst || std::fabs(s.m_error) > std::fabs(worst->m_error))) worst = &s;
    return worst;
}

int FloorHeightField::UpdateErrors(const RasterCell &raster, const GeneratorCellDescriptor &cell) {
    const float entityHeight = m_system.GetParameters().m_entityHeight;
    const GeneratorIntBox &box = raster.GetColumnBox();
    // The outermost grid row and column of every side of the cell are never measured.
    const i32 x0 = FloorDivide(cell.cellPixelBox.minX, m_stepInPixels) + 1;
    const i32 y0 = FloorDivide(cell.cellPixelBox.minY, m_stepInPixels) + 1;
    const i32 x1 = FloorDivide(cell.cellPixelBox.maxX, m_stepInPixels) - 1;
    const i32 y1 = FloorDivide(cell.cellPixelBox.maxY, m_stepInPixels) - 1;
    bool reached = false;
    for (i32 gy = box.minY > y0 ? box.minY : y0; gy <= box.maxY && gy <= y1; ++gy)
        for (i32 gx = box.minX > x0 ? box.minX : x0; gx <= box.maxX && gx <= x1; ++gx) {
            const u32 pixel = u32(gy - box.minY) * u32(raster.GetWidth()) + u32(gx - box.minX);
            const RasterCell::PixelList<float> &spans = raster.GetAltitudes(pixel);
            // Two values are one span, its bottom and its top. With none or several spans the
            // sample keeps its earlier error.
            if (spans.m_count != 2) continue;
            HeightFieldSample *s = GetSample(gx, gy);
            if (!s || s->m_done == 1) continue;
            reached = true;
            // The error is 0 when the span overlaps the measured range, otherwise the signed gap
            // between them, positive when the span is above. For a range of 1.0 to 1.2 and a span
            // of 1.5 to 1.6, u is 0.3 and v is 0.6; v is not negative and is dropped, so the error
            // is 0.3.
            float u = spans.m_values[0] - s->m_highest, v = spans.m_values[1] - s->m_lowest;
            if (u <= 0.0f && v >= 0.0f) {
                s->m_error = 0.0f;
                continue;
            }
            // A full entity height or more belongs to another level.
            if (!(u > 0.0f && u < entityHeight)) u = 0.0f;
            if (!(v < 0.0f && v > -entityHeight)) v = 0.0f;
            s->m_error = std::fabs(u) > std::fabs(v) ? u : v;
        }
    return reached ? 0 : 1;
}

void FloorHeightFieldSet::Clear() {
    for (FloorHeightField *field : m_fields)
        delete static_cast<HeapFloorHeightField *>(field);
    m_fields.ClearAndRelease();
}

int FloorHeightFieldSet::Build(const DynamicNavRasterCell &navRaster) {
    Clear();
    if (!m_fields.Resize(uptr(navRaster.GetFloorCount()) + 1)) return 1;
    // Null marks a floor without a field yet; the loop below and Clear both rely on it.
    for (FloorHeightField *&field : m_fields)
        field = nullptr;
    const GeneratorIntBox &box = navRaster.GetOutputBox();
    const GeneratorIntBox &cell = navRaster.GetDescriptor().cellPixelBox;
    for (i32 y = box.minY; y <= box.maxY; ++y)
        for (i32 x = box.minX; x <= box.maxX; ++x) {
            if (x < cell.minX || x > cell.maxX || y < cell.minY || y > cell.maxY) continue;
            const NavRasterColumn *column = navRaster.GetColumn(x, y);
            for (u32 k = 0; column && k < column->m_count; ++k) {
                const NavRasterPixel &p = column->m_pixels[k];
                if (p.m_floorIndex == -1 || p.m_floorIndex == -8) continue;
                if (p.m_floorIndex < 0 || uptr(p.m_floorIndex) >= m_fields.GetSize()) continue;
                FloorHeightField *&field = m_fields[uptr(p.m_floorIndex)];
                if (!field) field = new HeapFloorHeightField(m_system, box);
                if (field) field->AddSample(x, y, p.m_altitude);
            }
        }
    return 1;
}

} // namespace Ostra
