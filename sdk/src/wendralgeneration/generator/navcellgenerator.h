#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/containers/array.h"
#include "wendralruntime/navmesh/dynamicnavtag.h"

namespace Ostra {

class BoundaryGraph;
class CellGenerationTask;
class DynamicNavFloor;
class DynamicNavRasterCell;
class FloorHeightFieldSet;
class RasterCell;
struct InputCellBlob;
struct NavTag;

// Turns the input triangles of one cell into its NavCellBlob in five stages: raster, navigation
// raster, floor height fields, boundaries, floors. Every way out leaves a NavCellBlob in the
// result holder (floorless when the cell failed, was skipped or holds nothing walkable).
class NavCellGenerator {
public:
    NavCellGenerator(CellGenerationTask &task, const Array<const InputCellBlob *> &inputs);
    ~NavCellGenerator();
    NavCellGenerator(const NavCellGenerator &) = delete;
    NavCellGenerator &operator=(const NavCellGenerator &) = delete;

    // 1 on success (a skipped or empty cell too), 0 when a stage failed.
    int Generate(Ptr<BlobHandler> &result);

    bool GenerateRaster();
    bool GenerateNavRaster();
    bool GenerateHeightField();
    bool GenerateBoundaries();
    bool GenerateNavCell();

    // Position of the first equal NavTag in the table; -1 when absent.
    u32 GetNavTagIndex(const NavTag &navTag) const;
    const Array<const NavTag *> &GetNavTagTable() const { return m_navTagBlobs; }
    const Array<DynamicNavTag> &GetNavTags() const { return m_navTags; }
    bool IsEmpty() const { return m_isEmpty != 0; }

    // The limits of a floor in a NavCellBlob (16382 half-edges, 4094 vertices, the widths of its
    // types, indices and sides), and every index the floor blob writer reads.
    static bool IsFloorWithinBounds(const DynamicNavFloor &floor);

private:
    bool BuildNavTagTable();
    void ReleaseStageProducts();
    void ReleaseRasterCell();
    void ReleaseNavRasterCell();
    void MakeEmptyResult();
    float *StageTimer(u32 entry);

    CellGenerationTask &m_task;
    const Array<const InputCellBlob *> &m_inputs;
    Array<i32> m_colourToNavTag;
    Array<const NavTag *> m_navTagBlobs; // the distinct non-exclusive NavTags, ascending
    Array<DynamicNavTag> m_navTags;      // the same, in editable form
    RasterCell *m_rasterCell = nullptr;
    DynamicNavRasterCell *m_navRasterCell = nullptr;
    FloorHeightFieldSet *m_heightFields = nullptr;
    BoundaryGraph *m_boundaryGraph = nullptr;
    u8 m_isEmpty = 1;
    Ptr<BlobHandler> *m_result = nullptr;
};

} // namespace Ostra
