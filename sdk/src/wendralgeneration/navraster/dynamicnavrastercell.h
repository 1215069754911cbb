#pragma once

#include "wendralgeneration/generator/chunkedwordbuffer.h"
#include "wendralgeneration/generator/generatorcelldescriptor.h"
#include "wendralgeneration/navraster/navrastercellscanlinepainter.h"
#include "wendralgeneration/raster/rastercell.h"
#include "wendralruntime/containers/array.h"

namespace Ostra {

class GeneratorSystem;

// Neighbour directions: 0 +X, 1 +Y, 2 -X, 3 -Y, 4 (+X,+Y), 5 (-X,+Y), 6 (-X,-Y), 7 (+X,-Y).
// The side opposite side d is (d + 2) % 4.

// One pixel of a cell's navigation raster, 44 bytes, stored as such in the intermediate file.
struct NavRasterPixel {
    float m_altitude = 0.0f;
    i32 m_floorIndex = -1;
    i32 m_colour = -1;         // index into the cell's colour-to-tag-index table
    i32 m_paintingIndexC = -1; // the painter's component
    i32 m_navTagIndex = -1;
    u8 m_borderFlags[4] = {0, 0, 0, 0}; // per side: 1 the neighbour went by hole erosion, 2 by wall erosion
    i32 m_neighbours[4] = {-1, -1, -1, -1}; // per side: index in the neighbour's column, -1 unlinked
    i32 m_paintingIndexD = -1;              // the painter's visit stamp
};
static_assert(sizeof(NavRasterPixel) == 44);

struct NavRasterColumn {
    u32 m_count = 0;
    NavRasterPixel *m_pixels = nullptr;
};

// Link statuses of the working pixels.
enum NavRasterLinkStatus : i16 {
    NavRasterLink_Connected = 0,
    NavRasterLink_Hole = 1,
    NavRasterLink_Wall = 2,
    NavRasterLink_Outside = 4,
};

// Links name their neighbour by index in the neighbour column: the column is implied by the side.
struct NavRasterLink {
    i32 m_index = -1; // -1: not connected
    i16 m_status = NavRasterLink_Connected;
    // In the link of side d: the index of the diagonal pixel between sides d and d + 1 in its column,
    // set with the distance map's seeds; -1 none, DiagonalFar past the i16 range (looked up again).
    i16 m_diagonal = -1;
};
constexpr i16 DiagonalFar = -2;

struct NavRasterWorkPixel {
    float m_altitude;
    union {
        float m_ceiling;      // the bottom of the span above, FLT_MAX none: read while linking
        float m_wallDistance; // from the distance map's seeds on
    };
    float m_holeDistance;
    i32 m_index; // in its working column; the output index once compacted (-1 dropped)
    i32 m_navTagIndex;
    u8 m_borderFlags[4];
    NavRasterLink m_links[4];
};

// The navigation raster of one cell: the raster cell's walkable spans linked to their side
// neighbours, eroded by the entity's radius near walls and holes, compacted to the output box (the
// cell grown by one pixel), then painted into floors and colours.
class DynamicNavRasterCell {
public:
    // colourToNavTag receives the painting's colours (not owned, may be null).
    DynamicNavRasterCell(const GeneratorSystem &system, const RasterCell &rasterCell,
                         const GeneratorCellDescriptor &descriptor, Array<i32> *colourToNavTag = nullptr);
    ~DynamicNavRasterCell() { Release(); }
    DynamicNavRasterCell(const DynamicNavRasterCell &) = delete;
    DynamicNavRasterCell &operator=(const DynamicNavRasterCell &) = delete;

    // Build then paint; nothing for an empty raster cell. False, with an error, when memory was
    // refused or the painting failed: the stage has failed.
    bool GenerateNavRaster();
    bool Build();
    // Writes the "NavRasterCell" intermediate file of a run with selected cells. True when written
    // or not wanted.
    bool WriteIntermediate(GeneratorSystem &system) const;
    void Release();

    bool IsEmpty() const { return m_isEmpty; }
    bool HasSeveralNavTags() const { return m_hasSeveralNavTags; }
    const GeneratorCellDescriptor &GetDescriptor() const { return m_descriptor; }
    const GeneratorSystem &GetSystem() const { return m_system; }
    const GeneratorIntBox &GetOutputBox() const { return m_outputBox; }
    i32 GetWidth() const { return m_width; }
    i32 GetHeight() const { return m_height; }
    // Row after row over the output box; empty until Build.
    const Array<NavRasterColumn> &GetColumns() const { return m_columns; }
    Array<NavRasterColumn> &GetColumns() { return m_columns; }
    // Null outside the output box or before Build.
    const NavRasterColumn *GetColumn(i32 x, i32 y) const {
        if (x < m_outputBox.minX || x > m_outputBox.maxX || y < m_outputBox.minY || y > m_outputBox.maxY ||
            m_columns.IsEmpty())
            return nullptr;
        return m_columns.GetData() +
               (uptr(y - m_outputBox.minY) * uptr(m_width) + uptr(x - m_outputBox.minX));
    }
    NavRasterColumn *GetColumn(i32 x, i32 y) {
        return const_cast<NavRasterColumn *>(
            static_cast<const DynamicNavRasterCell *>(this)->GetColumn(x, y));
    }
    u32 GetLargestWorkColumn() const { return m_largestWorkColumn; }
    u32 GetFloorCount() const { return m_painter.GetFloorCount(); }
    NavRasterCellScanlinePainter &GetPainter() { return m_painter; }
    Array<i32> *GetColourToNavTag() const { return m_colourToNavTag; }

    // Milliseconds added to the given accumulators (may be null).
    void SetTimers(float *navRaster, float *painting) {
        m_navRasterTimer = navRaster;
        m_paintingTimer = painting;
    }

private:
    struct WorkColumn {
        u32 m_count;
        u32 m_kept; // pixels kept in the output, counted while compacting
        NavRasterWorkPixel *m_pixels;
    };
    struct Scan {
        NavRasterLink m_link;
        const NavRasterWorkPixel *m_pixel;
    };

    bool InitWorkingColumns();
    bool FillUntaggedPixels();
    i32 TagFromNeighbours(i32 x, i32 y, u32 k) const;
    void ConnectNeighbours();
    void RemoveAsymmetricLinks();
    template <bool EightNeighbours> void ComputeDistanceMap();
    void Erode();
    bool CompactToOutput();

    // The working column at (x, y) of the working box, null outside.
    WorkColumn *Work(i32 x, i32 y) const {
        if (x < m_workBox.minX || x > m_workBox.maxX || y < m_workBox.minY || y > m_workBox.maxY)
            return nullptr;
        return const_cast<WorkColumn *>(m_work.GetData()) +
               (uptr(y - m_workBox.minY) * uptr(m_workWidth) + uptr(x - m_workBox.minX));
    }
    // The same inside the working box, unchecked.
    WorkColumn &WorkAt(i32 x, i32 y) const {
        return const_cast<WorkColumn *>(
            m_work.GetData())[iptr(y - m_workBox.minY) * iptr(m_workWidth) + iptr(x - m_workBox.minX)];
    }
    // The eight neighbour columns of one column, resolved once for all its pixels (null outside).
    struct Neighbourhood {
        WorkColumn *columns[8];
        NavRasterWorkPixel *Linked(const NavRasterWorkPixel &p, u32 side) const {
            return Via(columns[side], p, side);
        }
        // Once RemoveAsymmetricLinks has run, every link left names a pixel of its neighbour
        // column: no test but the link's.
        NavRasterWorkPixel *Kept(const NavRasterWorkPixel &p, u32 side) const {
            const i32 index = p.m_links[side].m_index;
            return index >= 0 ? &columns[side]->m_pixels[index] : nullptr;
        }
        // Through the Y-side neighbour's X-side link when the Y-side neighbour exists, else through
        // the X-side neighbour's Y-side link; over kept links only.
        NavRasterWorkPixel *Diagonal(const NavRasterWorkPixel &p, u32 q) const;
        static NavRasterWorkPixel *Via(WorkColumn *column, const NavRasterWorkPixel &p, u32 side) {
            const i32 index = p.m_links[side].m_index;
            return index >= 0 && column && u32(index) < column->m_count ? &column->m_pixels[index] : nullptr;
        }
    };
    static void SeedPixel(const Neighbourhood &around, NavRasterWorkPixel &p);
    Scan ScanNeighbourColumn(float altitude, float ceiling, const WorkColumn &neighbour, bool taggedOnly,
                             float tolerance, float entityHeight) const;
    Scan Connect(const Neighbourhood &around, float altitude, float ceiling, u32 direction,
                 bool taggedOnly) const;
    Neighbourhood NeighbourhoodOf(i32 x, i32 y) const;
    NavRasterWorkPixel *Linked(i32 x, i32 y, const NavRasterWorkPixel &p, u32 side) const;

    const GeneratorSystem &m_system;
    const RasterCell &m_rasterCell;
    GeneratorCellDescriptor m_descriptor;
    GeneratorIntBox m_workBox;
    i32 m_workWidth = 0, m_workHeight = 0;
    GeneratorIntBox m_outputBox;
    i32 m_width = 0, m_height = 0;
    Array<i32> *m_colourToNavTag;

    Array<NavRasterColumn> m_columns;
    ChunkedWordBuffer m_pixelBuffer;
    Array<WorkColumn> m_work;
    ChunkedWordBuffer m_workBuffer;

    NavRasterCellScanlinePainter m_painter;
    bool m_isEmpty = true;
    bool m_hasSeveralNavTags;
    u32 m_largestWorkColumn = 0;
    // The link rule's parameters, read once a Build.
    float m_stepMax = 0.0f, m_climbMax = 0.0f, m_entityHeight = 0.0f;
    float *m_navRasterTimer = nullptr;
    float *m_paintingTimer = nullptr;
};

} // namespace Ostra
