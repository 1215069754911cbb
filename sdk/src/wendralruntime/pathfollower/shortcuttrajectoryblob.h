/*
 * Defines the record that shows a bot's shortcut target in the viewer, and a builder that holds
 * its own copies of the values until DoBuild.
 */
#pragma once

#include "wendralruntime/blob/blobbuilder.h"
#include "wendralruntime/blob/blobtypes.h"
#include "wendralruntime/math/vec2f.h"

namespace Ostra {

// Where a bot's shortcut trajectory drives it, for the remote viewer.
struct ShortcutTrajectoryBlob {
    u32 m_visualDebugId = 0;
    Vec3f m_targetPosition;
    u32 m_targetStatus = 0;
};
// 4 bytes of id, 12 of position and 4 of status, without padding.
static_assert(sizeof(ShortcutTrajectoryBlob) == 20);

class ShortcutTrajectoryBlobBuilder final : public BlobBuilder<ShortcutTrajectoryBlob> {
public:
    ShortcutTrajectoryBlobBuilder(u32 visualDebugId, const Vec3f &target, i32 status)
        : m_visualDebugId(visualDebugId), m_target(target), m_status(status) {}
    void DoBuild() override;

private:
    u32 m_visualDebugId;
    Vec3f m_target;
    i32 m_status;
};

} // namespace Ostra
