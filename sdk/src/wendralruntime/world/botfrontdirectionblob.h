/*
 * Pairs a bot's id with its facing direction in a 12-byte record and declares the builder that
 * fills it from values given at construction.
 */
#pragma once

#include "wendralruntime/blob/blobbuilder.h"
#include "wendralruntime/blob/blobtypes.h"
#include "wendralruntime/math/vec2f.h"

namespace Ostra {

// Where a bot faces.
struct FrontDirectionBlob {
    u32 m_visualDebugId = 0;
    Vec2f m_frontDirection;
};
// A 4-byte id and two 4-byte floats.
static_assert(sizeof(FrontDirectionBlob) == 12);

class FrontDirectionBlobBuilder final : public BlobBuilder<FrontDirectionBlob> {
public:
    FrontDirectionBlobBuilder(u32 visualDebugId, const Vec2f &direction)
        : m_visualDebugId(visualDebugId), m_frontDirection(direction) {}
    void DoBuild() override;

private:
    // Copies, so the builder does not depend on the caller's direction afterwards.
    u32 m_visualDebugId;
    Vec2f m_frontDirection;
};

} // namespace Ostra
