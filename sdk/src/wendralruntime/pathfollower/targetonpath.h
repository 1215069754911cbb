#pragma once

#include "wendralruntime/path/positiononlivepath.h"

namespace Ostra {

// The point of the live path a bot's shortcut trajectory steers to.
struct TargetOnPath {
    enum Status : i32 {
        Status_None = 0,
        Status_FromPath = 1,          // computed from the path
        Status_ProgressNotUsable = 2, // the target is the bot's position
        Status_Unconfirmed = 3,       // no ray confirmed it (or it lies before an edge off the mesh)
        Status_Visible = 4,           // kept and steered to
    };

    // Undefined position, status 0, margin mode 0, threshold -1.
    void Clear() {
        m_positionOnLivePath.Clear();
        m_targetStatus = Status_None;
        m_marginMode = 0;
        m_reevaluationThreshold = -1.0f;
    }

    PositionOnLivePath m_positionOnLivePath;
    i32 m_targetStatus = Status_None;
    i32 m_marginMode = 0;
    // Cost below which the target is not searched again; -1 before the first computation.
    float m_reevaluationThreshold = -1.0f;
};

} // namespace Ostra
