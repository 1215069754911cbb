#pragma once

#include "wendralruntime/blob/blobbuilder.h"
#include "wendralruntime/blob/blobtypes.h"
#include "wendralruntime/math/vec2f.h"

namespace Ostra {

// Where the viewer draws an element's most detailed display.
struct LodMaxBlob {
    u32 m_worldElementId = 0xFFFFFFFFu;
    Vec3f m_position;
};
static_assert(sizeof(LodMaxBlob) == 16);

// Asks the viewer to drop an element's data of one blob type, or all of it for 0xFFFFFFFF.
struct VisualDebugDataRemovalBlob {
    u32 m_worldElementId = 0xFFFFFFFFu;
    u32 m_blobTypeId = 0xFFFFFFFFu;
};
static_assert(sizeof(VisualDebugDataRemovalBlob) == 8);

class LodMaxBlobBuilder final : public BlobBuilder<LodMaxBlob> {
public:
    LodMaxBlobBuilder(u32 elementId, const Vec3f &position) : m_elementId(elementId), m_position(position) {}
    void DoBuild() override;

private:
    u32 m_elementId;
    Vec3f m_position;
};

class VisualDebugDataRemovalBlobBuilder final : public BlobBuilder<VisualDebugDataRemovalBlob> {
public:
    VisualDebugDataRemovalBlobBuilder(u32 elementId, u32 blobTypeId)
        : m_elementId(elementId), m_blobTypeId(blobTypeId) {}
    void DoBuild() override;

private:
    u32 m_elementId;
    u32 m_blobTypeId;
};

} // namespace Ostra
