#pragma once

#include "wendralruntime/base/basesystem.h"

namespace Ostra {

// A named span of the host's profiler over a scope; nothing when the host installed no markers.
class ScopedPerfMarker {
public:
    explicit ScopedPerfMarker(const char *name) : m_markers(BaseSystem::GetPerfMarkerInterface()) {
        if (m_markers) m_markers->BeginMarker(name);
    }
    ~ScopedPerfMarker() {
        if (m_markers) m_markers->EndMarker();
    }
    ScopedPerfMarker(const ScopedPerfMarker &) = delete;
    ScopedPerfMarker &operator=(const ScopedPerfMarker &) = delete;

private:
    PerfMarkerInterface *m_markers;
};

} // namespace Ostra
