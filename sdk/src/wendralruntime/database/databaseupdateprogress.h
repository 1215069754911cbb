#pragma once

#include "wendralruntime/base/types.h"

#include <atomic>

namespace Ostra {

// What the world's update manager shares with its databases: the step it is in (1 to 5 during a
// NavData update) and the rebuild and stitch queries it has running on other threads, which
// decrement these counts when they report back.
struct DatabaseUpdateProgress {
    u32 m_step = 0;
    std::atomic<i32> m_runningDynamicNavMeshQueries{0};
    std::atomic<i32> m_runningRuntimeStitchQueries{0};

    bool IsNavDataUpdate() const { return m_step >= 1 && m_step <= 5; }
    bool HasRunningQueries() const {
        return m_runningDynamicNavMeshQueries.load() != 0 || m_runningRuntimeStitchQueries.load() != 0;
    }
};

} // namespace Ostra
