#pragma once

#include "wendralruntime/containers/array.h"
#include "wendralruntime/path/pathevent.h"

namespace Ostra {

// The events cutting the validated stretch of a followed path, from its lower bound (first) to
// its upper bound (last). Interval i lies between events i and i + 1; its NavTag is event i + 1's.
class PathEventList {
public:
    // New events are default ones; removed events are destroyed from the last to the first.
    bool ResizeEvents(u32 count) { return m_events.Resize(count); }
    // Null when the list cannot grow.
    PathEvent *PushBackDefaultEvent() {
        return m_events.PushBack(PathEvent()) ? &m_events[m_events.GetSize() - 1] : nullptr;
    }
    void SetLastEventStatusInList(PathEventStatusInList status) {
        if (m_events.GetSize() != 0) m_events[m_events.GetSize() - 1].m_statusInList = status;
    }

    u32 GetEventCount() const { return u32(m_events.GetSize()); }
    const PathEvent &GetEvent(u32 i) const { return m_events[i]; }
    PathEvent &GetEvent(u32 i) { return m_events[i]; }
    const PathEvent &GetFirstEvent() const { return m_events[0]; }
    const PathEvent &GetLastEvent() const { return m_events[m_events.GetSize() - 1]; }

private:
    Array<PathEvent> m_events;
};

} // namespace Ostra
