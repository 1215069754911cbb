#pragma once

#include "wendralgeneration/generator/generatorcelldescriptor.h"
#include "wendralruntime/containers/array.h"

namespace Ostra {

class DisplayListScope;
class DynamicNavFloor;
class DynamicTriangulation;
class FloorHeightField;
class GeneratorSystem;
struct BoundaryFloor;
struct BoundarySegment;
struct DynamicNavTag;

// Turns the boundary polygons of one floor of a cell into a DynamicNavFloor: each outer polygon
// with its holes is triangulated, refined against the floor's measured ground, and added with the
// NavTag of its colour; border half-edges are then typed from the segments they lie on.
class DynamicNavFloorBuilder {
public:
    DynamicNavFloorBuilder(const GeneratorSystem &system, const GeneratorCellDescriptor &descriptor)
        : m_system(system), m_descriptor(descriptor) {}

    // 1 on success (an emptied floor too), 0 when a polygon cannot be triangulated, a border
    // half-edge cannot be typed, a colour has no NavTag or memory was refused; the floor is then
    // partly built.
    int BuildNavFloor(BoundaryFloor &floor, FloorHeightField *heightField, DynamicNavFloor &output,
                      const Array<i32> &colourToNavTag, const Array<DynamicNavTag> &navTags);

    // Greedy insertion of the worst-fitting sample until every live sample is within the altitude
    // tolerance.
    void InsertHeightFieldWorstPoints(DynamicTriangulation &triangulation, FloorHeightField &heightField);
    // 0 when memory was refused.
    int AddTriangulationToFloor(const DynamicTriangulation &triangulation, DynamicNavFloor &floor,
                                Array<BoundarySegment *> &halfEdgeSegments, u32 navTagIndex);
    // 0 when a half-edge is left untyped.
    int SetBorderHalfEdgeTypes(DynamicNavFloor &floor, const Array<BoundarySegment *> &halfEdgeSegments);

    // Debug drawing of the measured ground: per sample its altitude range as a vertical line, its
    // error as a vertical line from the range's middle (a tenth of the point size aside on x) and a
    // point at the middle, a quarter of the sample step in size.
    static void DisplayHeightField(DisplayListScope &displayList, const FloorHeightField &heightField);
    // Debug drawing of a triangulation of the cell: each triangle filled, in world metres.
    void DisplayTriangulation(DisplayListScope &displayList, const DynamicTriangulation &triangulation) const;

    float m_buildMilliseconds = 0.0f;
    u8 m_timingEnabled = 0;

private:
    // The triangulation and the height field it was refined against, into the display-list manager.
    void DisplayRefinedTriangulation(const DynamicTriangulation &triangulation,
                                     const FloorHeightField *heightField) const;
    // The 3D area in square metres; FLT_MAX when the floor touches the cell border or another floor.
    float ComputeArea(const DynamicNavFloor &floor) const;

    const GeneratorSystem &m_system;
    GeneratorCellDescriptor m_descriptor;
};

} // namespace Ostra
