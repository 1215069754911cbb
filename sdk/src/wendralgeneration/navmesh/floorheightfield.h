#pragma once

#include "wendralgeneration/generator/generatorcelldescriptor.h"
#include "wendralruntime/containers/array.h"

namespace Ostra {

class DynamicNavRasterCell;
class GeneratorSystem;
class RasterCell;

// The measured ground of one floor on a grid coarser than the pixels: per grid cell the altitude
// range the floor's raster pixels cover there, and how far the floor's triangulation misses it.
struct HeightFieldSample {
    float m_x = 0.0f, m_y = 0.0f; // metres: the centre of the grid cell
    float m_lowest = 0.0f, m_highest = 0.0f;
    float m_error = 0.0f; // signed: positive when the triangulation passes below
    u32 m_done = 0;       // 1: never picked again
};
static_assert(sizeof(HeightFieldSample) == 24);

class FloorHeightField {
public:
    static constexpr u32 NoSample = 0xFFFFFFFFu;

    FloorHeightField(const GeneratorSystem &system, const GeneratorIntBox &rasterBox);

    // Absolute pixel position.
    bool AddSample(i32 x, i32 y, float altitude);
    // Absolute grid position, or relative to the grid's origin; null where there is no sample.
    HeightFieldSample *GetSample(i32 gx, i32 gy);
    HeightFieldSample *GetSampleRelative(i32 rx, i32 ry);
    float GetSampleStepInMeters() const;
    // The live sample of the strictly largest absolute error (the first on ties); null when none.
    HeightFieldSample *FindWorstSample();
    // Errors against a raster of the triangulation at the grid's resolution (its column box in grid
    // cells). 1 when no live sample lay under a single span, else 0.
    int UpdateErrors(const RasterCell &raster, const GeneratorCellDescriptor &cell);

    i32 GetStepInPixels() const { return m_stepInPixels; }
    i32 GetStepInCoords() const { return m_stepInCoords; }
    const GeneratorIntBox &GetGridBox() const { return m_gridBox; }
    // The grid cells that hold samples; empty (min > max) until the first sample.
    const GeneratorIntBox &GetUsedBox() const { return m_usedBox; }
    const Array<HeightFieldSample> &GetSamples() const { return m_samples; }
    Array<HeightFieldSample> &GetSamples() { return m_samples; }

private:
    const GeneratorSystem &m_system;
    GeneratorIntBox m_rasterBox;
    i32 m_coordsPerPixel;
    i32 m_stepInPixels = 1;
    i32 m_stepInCoords = 1;
    float m_pixelSize;
    GeneratorIntBox m_gridBox;
    i32 m_gridWidth = 0, m_gridHeight = 0;
    Array<HeightFieldSample> m_samples;
    Array<u32> m_grid; // sample index per grid cell
    GeneratorIntBox m_usedBox{1, 1, 0, 0};
};

// The height fields of a cell's floors, indexed by floor index; an entry exists once a pixel of
// its floor was seen.
class FloorHeightFieldSet {
public:
    explicit FloorHeightFieldSet(const GeneratorSystem &system) : m_system(system) {}
    ~FloorHeightFieldSet() { Clear(); }
    FloorHeightFieldSet(const FloorHeightFieldSet &) = delete;
    FloorHeightFieldSet &operator=(const FloorHeightFieldSet &) = delete;

    // Every painted pixel of the cell's own box; a field that memory refused stays absent.
    int Build(const DynamicNavRasterCell &navRaster);
    void Clear();

    u32 GetSize() const { return u32(m_fields.GetSize()); }
    FloorHeightField *Get(u32 floorIndex) const {
        return floorIndex < m_fields.GetSize() ? m_fields[floorIndex] : nullptr;
    }

private:
    const GeneratorSystem &m_system;
    Array<FloorHeightField *> m_fields;
};

// Floor division of integers, towards minus infinity.
inline i32 FloorDivide(i32 a, i32 b) {
    const i32 q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

} // namespace Ostra
