#pragma once

#include "wendralgeneration/generator/generatornavdatafilter.h"

namespace Ostra {

// Writes a sector's tag volumes into its generated element: the element is loaded into a private
// world, the volumes are added and integrated by the runtime's dynamic navigation mesh, and every
// cell with a floor the integration rebuilt gets a new cell blob holding the rebuilt floors.
class GeneratorTagVolumeIntegrator {
public:
    explicit GeneratorTagVolumeIntegrator(GeneratorNavDataElementView &element) : m_element(element) {}

    // True with nothing to do (no element blob, no cell); false when the element cannot be loaded.
    bool IntegrateTagVolumes();

private:
    // Every cell with a floor the integration rebuilt gets a new blob with the rebuilt floors in
    // place; false when a blob could not be made.
    bool RebuildCellBlobs(const NavMeshElement &element);

    GeneratorNavDataElementView &m_element;
};

} // namespace Ostra
