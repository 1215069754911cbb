#pragma once

#include "wendralgeneration/generator/generatorcelldescriptor.h"
#include "wendralruntime/containers/array.h"

namespace Ostra {

class DynamicNavRasterCell;
struct NavRasterPixel;
struct NavRasterColumn;

// Divides a cell's navigation raster into floors: paint regions (connected single layers) grow by
// scan-line runs from the cell border towards its centre, what is left is filled from the lowest
// pixels upwards, neighbouring regions merge wherever the layer rule allows, and the survivors are
// numbered as floors. Each floor is then split by tag into colours.
class NavRasterCellScanlinePainter {
public:
    // Painting more regions than this fails the cell: the two region matrices are regions x regions
    // bits, 8 MiB each at the bound, while the largest cell the parameters admit (255 pixels a side)
    // over ordinary ground paints a few hundred.
    static constexpr u32 MaxPaintRegions = 8192;

    struct PixelRef {
        NavRasterPixel *m_pixel = nullptr;
        i32 m_x = 0, m_y = 0;
        i32 m_index = -1;
        bool IsValid() const { return m_pixel != nullptr; }
        bool operator==(const PixelRef &o) const { return m_pixel == o.m_pixel; }
    };

    explicit NavRasterCellScanlinePainter(DynamicNavRasterCell &cell) : m_cell(&cell) {}
    NavRasterCellScanlinePainter(const NavRasterCellScanlinePainter &) = delete;
    NavRasterCellScanlinePainter &operator=(const NavRasterCellScanlinePainter &) = delete;

    // False, with an error, when the cell is missing, memory was refused or the cell needs more
    // than MaxPaintRegions regions.
    bool Paint();
    void Release();
    void SetTimer(float *milliseconds) { m_timer = milliseconds; }
    // Lowers the region bound, for tests.
    void SetRegionLimit(u32 limit) { m_regionLimit = limit < MaxPaintRegions ? limit : MaxPaintRegions; }

    u32 GetFloorCount() const { return m_floorCount; }
    u32 GetRegionCount() const { return u32(m_regions.GetSize()); }
    // None outside the box or without a link on that side.
    PixelRef Neighbour(const GeneratorIntBox &box, const PixelRef &from, u32 direction) const;
    // The unit steps of the four sides.
    static constexpr i32 StepX[4] = {1, 0, -1, 0}, StepY[4] = {0, 1, 0, -1};

private:
    struct Region {
        u32 m_id;
        i32 m_minX, m_minY, m_maxX, m_maxY;
        i32 m_width, m_height;
        u32 m_pixelCount;
        i32 m_component;
        u32 m_openSides;
        i32 m_heapPosition;
        float m_lowest, m_highest;
    };
    // A straight line of pixels from start to end in the run direction; anchor is the pixel of the
    // previous run it was found from.
    struct Run {
        PixelRef m_start, m_end, m_anchor;
        u32 m_length = 0;
    };
    class BitMatrix {
    public:
        bool Init(u32 n);
        bool Get(u32 i, u32 j) const { return (m_bits[Word(i, j)] >> (j & 31)) & 1u; }
        void Set(u32 i, u32 j) { m_bits[Word(i, j)] |= 1u << (j & 31); }
        void Clear(u32 i, u32 j) { m_bits[Word(i, j)] &= ~(1u << (j & 31)); }
        void SetBoth(u32 i, u32 j) {
            Set(i, j);
            Set(j, i);
        }
        void Release() { m_bits.ClearAndRelease(); }

    private:
        uptr Word(u32 i, u32 j) const { return uptr(i) * m_rowWords + (j >> 5); }
        Array<u32> m_bits;
        uptr m_rowWords = 0;
    };

    PixelRef Column(i32 x, i32 y, i32 index) const;
    void ReportAbsentPixel() const;
    const NavRasterColumn *ColumnAt(i32 x, i32 y) const;
    i32 DiagonalIndex(const GeneratorIntBox &box, const PixelRef &p, u32 d) const;
    bool Inside(const GeneratorIntBox &box, i32 x, i32 y) const {
        return x >= box.minX && x <= box.maxX && y >= box.minY && y <= box.maxY;
    }
    template <typename Marked>
    bool CanPaintWith(const GeneratorIntBox &box, const PixelRef &p, Marked marked, bool everySide) const;
    bool CanPaint(const GeneratorIntBox &box, const PixelRef &p, i32 region) const;

    i32 NewRegion(i32 component);
    void AddPixel(u32 region, const PixelRef &p);
    void PaintPixel(u32 region, const PixelRef &p);

    void FloodNavTagAreas();
    void FloodComponents();
    PixelRef BorderStretchEnd(const GeneratorIntBox &quadrant, const PixelRef &from, u32 r,
                              u32 outward) const;
    bool FirstRun(u32 region, const GeneratorIntBox &box, const PixelRef &seed, u32 r, u32 outward, Run &run);
    bool NextRun(u32 region, const GeneratorIntBox &box, const Run &current, u32 s, u32 r, Run &next) const;
    void PaintRun(u32 region, const GeneratorIntBox &box, const Run &run, u32 r);
    void OutwardFixUp(u32 region, const GeneratorIntBox &box, const PixelRef &seed, u32 r, u32 outward);
    void PaintRegion(const PixelRef &seed, const GeneratorIntBox &quadrant, u32 s, u32 r);
    float Spread(u32 region, const GeneratorIntBox &box, const Run &run, u32 r) const;
    void PaintCorner(const PixelRef &seed, const GeneratorIntBox &quadrant, u32 a, u32 b);
    void PaintQuadrants();
    void InteriorFill(const PixelRef &start);
    void ReleaseLine(const PixelRef &y, u32 direction);
    bool BuildMatrices();
    void MergeRegions();
    void Renumber();
    void PaintColours();
    void FloodColour(const PixelRef &start, const GeneratorIntBox &box, i32 colour);
    // Every pixel reachable from start through links inside box that take(pixel) accepts; take
    // marks the pixels it accepts. The start pixel is marked by the caller.
    template <typename Take> void Flood(const PixelRef &start, const GeneratorIntBox &box, Take take);

    // The merge heap: a binary heap of region ids with positions kept in the regions.
    bool HeapLess(u32 a, u32 b) const;
    void HeapSwap(u32 i, u32 j);
    void HeapUp(u32 i);
    void HeapDown(u32 i);
    u32 HeapPop();

    DynamicNavRasterCell *m_cell;
    GeneratorIntBox m_outputBox, m_cellBox, m_innerBox;
    i32 m_width = 0, m_height = 0, m_centreX = 0, m_centreY = 0;
    Array<Region> m_regions;
    BitMatrix m_conflict, m_adjacency;
    Array<u32> m_mapping;
    Array<u32> m_heap;
    Array<PixelRef> m_stack, m_list, m_heapPixels;
    Array<u64> m_flood; // x and y in the output box, then the index in the column
    i32 m_stamp = 0;
    i32 m_nextComponent = 0;
    u32 m_floorCount = 0;
    bool m_failed = false;
    u32 m_regionLimit = MaxPaintRegions;
    float *m_timer = nullptr;
};

} // namespace Ostra
