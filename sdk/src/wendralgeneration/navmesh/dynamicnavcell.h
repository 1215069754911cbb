#pragma once

#include "wendralgeneration/generator/generatorcelldescriptor.h"
#include "wendralruntime/navmesh/dynamicnavfloor.h"

namespace Ostra {

// A generated cell before it is written: where it lies and its floors, floor k built from floor k
// of the cell's boundary graph (empty when it could not be built).
struct DynamicNavCell {
    explicit DynamicNavCell(MemoryHeap *heap = nullptr) : m_floors(heap) {}

    // Empties every floor's arrays and resets its altitude range; the floor keeps its place.
    static void EmptyFloor(DynamicNavFloor &floor) {
        floor.m_vertices.Clear();
        floor.m_triangles.Clear();
        floor.m_halfEdges.Clear();
        floor.m_triangleNavTags.Clear();
        floor.m_navTags.Clear();
        floor.m_altMin = FLT_MAX;
        floor.m_altMax = -FLT_MAX;
    }

    GeneratorCellDescriptor m_descriptor;
    Array<DynamicNavFloor> m_floors;
};

} // namespace Ostra
