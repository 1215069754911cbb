/*
 * Fills a DynamicNavCell from a cell's boundary floors by running one floor builder over them in
 * order, and compares two cell descriptors field by field. Output floor k matches input floor k,
 * even when that floor failed.
 */
#include "wendralgeneration/navmesh/dynamicnavcellbuilder.h"

#include "wendralgeneration/boundary/boundarygraph.h"
#include "wendralgeneration/navmesh/dynamicnavcell.h"
#include "wendralgeneration/navmesh/dynamicnavfloorbuilder.h"
#include "wendralgeneration/navmesh/floorheightfield.h"
#include "wendralruntime/log/log.h"

namespace Ostra {

namespace {
bool AreIntBoxesEqual(const GeneratorIntBox &a, const GeneratorIntBox &b) {
    return a.minX == b.minX && a.minY == b.minY && a.maxX == b.maxX && a.maxY == b.maxY;
}
} // namespace

bool AreCellDescriptorsEqual(const GeneratorCellDescriptor &a, const GeneratorCellDescriptor &b) {
    if (a.cellX != b.cellX || a.cellY != b.cellY || !AreIntBoxesEqual(a.cellPixelBox, b.cellPixelBox) ||
        !AreIntBoxesEqual(a.enlargedPixelBox, b.enlargedPixelBox) ||
        !AreIntBoxesEqual(a.cellCoordBox, b.cellCoordBox) ||
        !AreIntBoxesEqual(a.enlargedCoordBox, b.enlargedCoordBox))
        return false;
    // The floats are compared exactly, so boxes one rounding step apart count as different, and a
    // NaN makes a descriptor unequal even to itself.
    for (u32 i = 0; i < 4; ++i)
        if (a.cellBoxInMeters[i] != b.cellBoxInMeters[i]) return false;
    return true;
}

int DynamicNavCellBuilder::BuildNavCell(BoundaryGraph &graph, DynamicNavCell &cell,
                                        const Array<i32> &colourToNavTag, const Array<DynamicNavTag> &navTags,
                                        const FloorHeightFieldSet *heightFields) {
    return BuildNavCell(graph.GetFloors(), cell, colourToNavTag, navTags, heightFields);
}

int DynamicNavCellBuilder::BuildNavCell(Array<BoundaryFloor> &floors, DynamicNavCell &cell,
                                        const Array<i32> &colourToNavTag, const Array<DynamicNavTag> &navTags,
                                        const FloorHeightFieldSet *heightFields) {
    cell.m_descriptor = m_descriptor;
    cell.m_floors.Clear();
    if (!cell.m_floors.Reserve(floors.GetSize())) return 0;
    DynamicNavFloorBuilder builder(m_system, m_descriptor);
    for (uptr i = 0; i < floors.GetSize(); ++i) {
        if (!cell.m_floors.PushBack(DynamicNavFloor())) return 0;
        DynamicNavFloor &floor = cell.m_floors.Back();
        FloorHeightField *heightField = nullptr;
        // The height field is looked up by the floor's own m_index, not by its place i: a floor at
        // place 0 with m_index 2 gets field 2. A negative m_index means no field, and a field
        // without samples is dropped, so the floor is built without refinement.
        if (heightFields && floors[i].m_index >= 0) heightField = heightFields->Get(u32(floors[i].m_index));
        if (heightField && heightField->GetSamples().IsEmpty()) heightField = nullptr;
        if (builder.BuildNavFloor(floors[i], heightField, floor, colourToNavTag, navTags) != 1) {
            // The floor builder can fail after it has added vertices and triangles, so the partial
            // result is cleared. The empty entry stays, which keeps the later floors at their
            // index.
            DynamicNavCell::EmptyFloor(floor);
            OSTRA_LOG_WARNING("Could not build Navfloor %i at cell (%i, %i)", int(i), m_descriptor.cellX,
                              m_descriptor.cellY);
        }
    }
    return 1;
}

} // namespace Ostra
