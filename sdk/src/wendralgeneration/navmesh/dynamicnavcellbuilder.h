#pragma once

#include "wendralgeneration/generator/generatorcelldescriptor.h"
#include "wendralruntime/containers/array.h"

namespace Ostra {

class BoundaryGraph;
class FloorHeightFieldSet;
class GeneratorSystem;
struct BoundaryFloor;
struct DynamicNavCell;
struct DynamicNavTag;

// Builds one DynamicNavFloor per floor of a cell's boundary graph. A floor that cannot be built is
// logged and left empty at its index; the cell itself never fails.
class DynamicNavCellBuilder {
public:
    DynamicNavCellBuilder(const GeneratorSystem &system, const GeneratorCellDescriptor &descriptor)
        : m_system(system), m_descriptor(descriptor) {}

    // Always 1; 0 only when memory for the floors was refused.
    int BuildNavCell(BoundaryGraph &graph, DynamicNavCell &cell, const Array<i32> &colourToNavTag,
                     const Array<DynamicNavTag> &navTags, const FloorHeightFieldSet *heightFields);
    // The same over the graph's floors.
    int BuildNavCell(Array<BoundaryFloor> &floors, DynamicNavCell &cell, const Array<i32> &colourToNavTag,
                     const Array<DynamicNavTag> &navTags, const FloorHeightFieldSet *heightFields);

private:
    const GeneratorSystem &m_system;
    GeneratorCellDescriptor m_descriptor;
};

// Positions, the four integer boxes and the metre box; the box sizes are not compared.
bool AreCellDescriptorsEqual(const GeneratorCellDescriptor &a, const GeneratorCellDescriptor &b);

} // namespace Ostra
