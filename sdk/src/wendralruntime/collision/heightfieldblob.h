#pragma once

#include "wendralruntime/blob/blobbuilder.h"
#include "wendralruntime/blob/blobtypes.h"

namespace Ostra {

// A regular grid of ground altitudes, row by row (y outer, x inner).
struct HeightFieldBlob {
    float m_originX = 0.0f;
    float m_originY = 0.0f;
    float m_originZ = 0.0f; // carried along, never read
    BlobArray<float> m_altitudes;
    float m_tileSize = 0.0f;
    u32 m_vertexCountX = 0;
    u32 m_vertexCountY = 0;
};
static_assert(sizeof(HeightFieldBlob) == 32);

// A flat field (every altitude 0) of the given size.
class HeightFieldBlobBuilder final : public BlobBuilder<HeightFieldBlob> {
public:
    HeightFieldBlobBuilder(u32 countX, u32 countY, float tileSize, float originX, float originY)
        : m_countX(countX), m_countY(countY), m_tileSize(tileSize), m_originX(originX), m_originY(originY) {}
    void DoBuild() override;

private:
    u32 m_countX;
    u32 m_countY;
    float m_tileSize;
    float m_originX;
    float m_originY;
};

} // namespace Ostra
