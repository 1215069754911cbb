#pragma once

#include "wendralgeneration/common/generatorsystem.h"
#include "wendralgeneration/generator/generatorcelldescriptor.h"
#include "wendralgeneration/navraster/dynamicnavrastercell.h"
#include "wendralruntime/blob/blobbuilder.h"

namespace Ostra {

// A navigation raster cell as its intermediate file holds it.
struct NavRasterCell {
    float m_pixelSize = 0.0f;
    GeneratorPixelMetrics m_metrics;
    GeneratorCellDescriptor m_descriptor;
    BlobArray<BlobArray<NavRasterPixel>> m_columns; // row after row over the output box
};
static_assert(sizeof(NavRasterCell) == 152);

class NavRasterCellBlobBuilder final : public BlobBuilder<NavRasterCell> {
public:
    NavRasterCellBlobBuilder(const DynamicNavRasterCell &cell, float pixelSize,
                             const GeneratorPixelMetrics &metrics)
        : m_cell(cell), m_pixelSize(pixelSize), m_metrics(metrics) {}
    void DoBuild() override;

private:
    const DynamicNavRasterCell &m_cell;
    float m_pixelSize;
    const GeneratorPixelMetrics &m_metrics;
};

} // namespace Ostra
