#include "wendralgeneration/raster/rasterspanmerger.h"

#include <algorithm>

namespace Ostra {

namespace {
// Altitude first, a start before an end; the rest only makes the order total, so that the result
// does not depend on the order the triangles came in.
bool Before(const RasterSpanEvent &a, const RasterSpanEvent &b) {
    if (a.m_altitude != b.m_altitude) return a.m_altitude < b.m_altitude;
    if (a.m_direction != b.m_direction) return a.m_direction > b.m_direction;
    if (a.m_navTagIndex != b.m_navTagIndex) return a.m_navTagIndex < b.m_navTagIndex;
    return a.m_sourceValue < b.m_sourceValue;
}
} // namespace

bool RasterSpanMerger::Reserve(u32 maxEvents) {
    m_capacity = maxEvents;
    return m_altitudes.Reserve(uptr(maxEvents) * 2) && m_navTags.Reserve(maxEvents) &&
           m_sorted.Resize(maxEvents);
}

void RasterSpanMerger::AddSource(i32 value) {
    for (u32 i = 0; i < m_sourceCount; ++i)
        if (m_sources[i] == value) return;
    if (m_sourceCount < MaxDistinctSources) m_sources[m_sourceCount++] = value;
}

void RasterSpanMerger::CloseSpan(float high, i32 navTag) {
    m_altitudes.PushBack(high);
    m_navTags.PushBack(navTag);
    if (m_sourceCount > m_maxDistinct) m_maxDistinct = m_sourceCount;
    m_sourceCount = 0;
}

namespace {
void SortEvents(RasterSpanEvent *events, u32 count) {
    if (count > 16) {
        std::sort(events, events + count, Before);
        return;
    }
    for (u32 i = 1; i < count; ++i) { // the usual pixel: a few triangles
        const RasterSpanEvent e = events[i];
        u32 j = i;
        for (; j > 0 && Before(e, events[j - 1]); --j)
            events[j] = events[j - 1];
        events[j] = e;
    }
}
} // namespace

void RasterSpanMerger::MergeSpans(RasterSpanEvent *events, u32 spanCount) {
    m_altitudes.Clear();
    m_navTags.Clear();
    m_sourceCount = 0;
    const u32 count = 2 * spanCount;
    if (spanCount == 0 || count > m_capacity) return;
    // Two short sorts and a merge cost less than sorting the whole.
    RasterSpanEvent *starts = events, *ends = events + spanCount;
    SortEvents(starts, spanCount);
    SortEvents(ends, spanCount);
    RasterSpanEvent *sorted = m_sorted.GetData();
    for (u32 s = 0, e = 0, i = 0; i < count; ++i)
        sorted[i] = e == spanCount || (s < spanCount && Before(starts[s], ends[e])) ? starts[s++] : ends[e++];
    Walk(sorted, count);
}

void RasterSpanMerger::Walk(const RasterSpanEvent *events, u32 count) {
    m_altitudes.PushBack(events[0].m_altitude);
    i32 depth = 0;
    const RasterSpanEvent *top = nullptr; // the highest end met in the span
    i32 navTag = -1;
    for (u32 i = 0; i + 1 < count; ++i) {
        const RasterSpanEvent &e = events[i];
        AddSource(e.m_sourceValue);
        if (e.m_direction < 0) {
            if (!top || e.m_altitude - top->m_altitude >= m_tagTolerance) {
                top = &e;
                navTag = e.m_navTagIndex;
            } else if (e.m_navTagIndex != -1 && navTag < e.m_navTagIndex) {
                navTag = e.m_navTagIndex;
            }
        }
        depth += e.m_direction;
        if (depth == 0 && events[i + 1].m_altitude - e.m_altitude > m_gap) {
            CloseSpan(e.m_altitude, navTag);
            m_altitudes.PushBack(events[i + 1].m_altitude);
            top = nullptr;
            navTag = -1;
        }
    }
    const RasterSpanEvent &last = events[count - 1];
    const i32 t = last.m_navTagIndex;
    i32 lastTag = t;
    if (top && last.m_altitude - top->m_altitude < m_tagTolerance &&
        ((navTag != -1 && navTag >= t) || t == -1))
        lastTag = navTag;
    CloseSpan(last.m_altitude, lastTag);
}

} // namespace Ostra
