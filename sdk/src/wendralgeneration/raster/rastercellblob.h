/*
 * Lays out a raster cell as a blob, with a root of cell-wide values, pixel records and nav tags,
 * and declares the builder that fills it from a live cell.
 */
#pragma once

#include "wendralgeneration/common/generatorsystem.h"
#include "wendralgeneration/generator/generatorcelldescriptor.h"
#include "wendralruntime/blob/blobbuilder.h"
#include "wendralruntime/navmesh/blobs/navtagblob.h"

namespace Ostra {

class RasterCell;

// A raster cell as its intermediate file holds it.
struct RasterCellPixelBlob {
    BlobArray<float> m_altitudes;
    BlobArray<i32> m_navTagIndices;
};
struct RasterCellBlob {
    float m_pixelSize = 0.0f;
    GeneratorPixelMetrics m_metrics;
    GeneratorCellDescriptor m_descriptor;
    BlobArray<RasterCellPixelBlob> m_pixels; // row-major over the column box
    BlobArray<NavTag> m_navTags;
};
// A change to the root's size stops compilation here.
static_assert(sizeof(RasterCellBlob) == 160);

class RasterCellBlobBuilder final : public BlobBuilder<RasterCellBlob> {
public:
    RasterCellBlobBuilder(const RasterCell &cell, const GeneratorPixelMetrics &metrics)
        : m_cell(cell), m_metrics(metrics) {}
    void DoBuild() override;

private:
    // Both members are references, so the cell and the metrics must outlive the builder.
    const RasterCell &m_cell;
    const GeneratorPixelMetrics &m_metrics;
};

} // namespace Ostra
