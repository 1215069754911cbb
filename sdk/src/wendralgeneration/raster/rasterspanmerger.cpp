#include "wendralgeneration/raster/rasterspanmerger.h"

#include <algorithm>

namespace Ostra {

bool RasterSpanMerger::Reserve(u32 maxEvents) {
    m_capacity = maxEvents;
    return m_altitudes.Resize(maxEvents) && m_navTags.Resize(maxEvents / 2) &&
           m_starts.Resize(maxEvents / 2) && m_ends.Resize(maxEvents / 2) &&
           m_intervals.Resize(maxEvents / 2);
}

void RasterSpanMerger::CloseSpan(float high, i32 navTag) {
    m_altitudes[2 * m_spanCount + 1] = high;
    m_navTags[m_spanCount++] = navTag;
    if (m_sourceCount > m_maxDistinct) m_maxDistinct = m_sourceCount;
    m_sourceCount = 0;
}

namespace {
template <typename T, typename Less> void SortEvents(T *events, u32 count, Less less) {
    if (count > 16) {
        std::sort(events, events + count, less);
        return;
    }
    for (u32 i = 1; i < count; ++i) { // the usual pixel: a few triangles
        const T e = events[i];
        u32 j = i;
        for (; j > 0 && less(e, events[j - 1]); --j)
            events[j] = events[j - 1];
        events[j] = e;
    }
}
} // namespace

void RasterSpanMerger::MergeSpans(const RasterSpan *spans, u32 spanCount) {
    m_spanCount = 0;
    m_sourceCount = 0;
    if (spanCount == 0 || 2 * spanCount > m_capacity) return;
    // The usual pixel: one tag and one source, where altitude alone orders.
    bool uniform = true;
    float minLow = spans[0].m_low, maxLow = minLow, minHigh = spans[0].m_high, maxHigh = minHigh;
    for (u32 i = 0; i < spanCount; ++i) {
        const RasterSpan &span = spans[i];
        uniform &= (span.m_navTagIndex == spans[0].m_navTagIndex) &
                   (span.m_sourceValue == spans[0].m_sourceValue) & (span.m_low <= span.m_high);
        minLow = span.m_low < minLow ? span.m_low : minLow;
        maxLow = span.m_low > maxLow ? span.m_low : maxLow;
        minHigh = span.m_high < minHigh ? span.m_high : minHigh;
        maxHigh = span.m_high > maxHigh ? span.m_high : maxHigh;
    }
    if (uniform && maxLow - minHigh <= m_gap) {
        // No span starts further above the lowest top than the gap, so no gap opens: one span.
        m_sourceCount = 1;
        OpenSpan(minLow);
        CloseSpan(maxHigh, spans[0].m_navTagIndex);
        return;
    }
    if (uniform) {
        MergeUniform(spans, spanCount);
        return;
    }
    Event *starts = m_starts.GetData(), *ends = m_ends.GetData();
    for (u32 i = 0; i < spanCount; ++i) {
        starts[i] = {spans[i].m_low, spans[i].m_navTagIndex, spans[i].m_sourceValue};
        ends[i] = {spans[i].m_high, spans[i].m_navTagIndex, spans[i].m_sourceValue};
    }
    // The order is total, so that the result does not depend on the order the spans came in: even
    // the source decides, as the walk leaves the last event's source uncounted.
    const auto less = [](const Event &a, const Event &b) {
        if (a.m_altitude != b.m_altitude) return a.m_altitude < b.m_altitude;
        if (a.m_navTagIndex != b.m_navTagIndex) return a.m_navTagIndex < b.m_navTagIndex;
        return a.m_sourceValue < b.m_sourceValue;
    };
    SortEvents(starts, spanCount, less);
    SortEvents(ends, spanCount, less);
    Walk(spanCount);
}

void RasterSpanMerger::MergeUniform(const RasterSpan *spans, u32 n) {
    // The walk below with one source in every span and every span taking the one tag, spans never
    // upside down: a run of overlapping spans ends where the next span starts above the run's top.
    Interval *sorted = m_intervals.GetData();
    for (u32 i = 0; i < n; ++i)
        sorted[i] = {spans[i].m_low, spans[i].m_high};
    SortEvents(sorted, n, [](const Interval &a, const Interval &b) { return a.m_low < b.m_low; });
    const i32 navTag = spans[0].m_navTagIndex;
    m_sourceCount = 1;
    OpenSpan(sorted[0].m_low);
    float top = sorted[0].m_high;
    for (u32 i = 1; i < n; ++i) {
        const Interval &next = sorted[i];
        if (next.m_low > top && next.m_low - top > m_gap) {
            CloseSpan(top, navTag);
            m_sourceCount = 1;
            OpenSpan(next.m_low);
        }
        top = next.m_high > top ? next.m_high : top;
    }
    CloseSpan(top, navTag);
}

void RasterSpanMerger::Walk(u32 n) {
    const Event *starts = m_starts.GetData(), *ends = m_ends.GetData();
    u32 s = 0, e = 0;
    // The next event in altitude order: a start before an end at the same altitude.
    const auto nextIsStart = [&] { return s < n && (e == n || starts[s].m_altitude <= ends[e].m_altitude); };
    OpenSpan(nextIsStart() ? starts[0].m_altitude : ends[0].m_altitude);
    i32 depth = 0;
    bool hasTop = false; // the highest end met in the span
    float top = 0.0f;
    i32 navTag = -1;
    for (u32 i = 0; i + 1 < 2 * n; ++i) {
        const bool isStart = nextIsStart();
        const Event &event = isStart ? starts[s++] : ends[e++];
        AddSource(event.m_sourceValue);
        if (!isStart) {
            if (!hasTop || event.m_altitude - top >= m_tagTolerance) {
                hasTop = true;
                top = event.m_altitude;
                navTag = event.m_navTagIndex;
            } else if (event.m_navTagIndex != -1 && navTag < event.m_navTagIndex) {
                navTag = event.m_navTagIndex;
            }
        }
        depth += isStart ? 1 : -1;
        if (depth != 0) continue;
        const float next = nextIsStart() ? starts[s].m_altitude : ends[e].m_altitude;
        if (next - event.m_altitude > m_gap) {
            CloseSpan(event.m_altitude, navTag);
            OpenSpan(next);
            hasTop = false;
            navTag = -1;
        }
    }
    const Event &last = nextIsStart() ? starts[s] : ends[e];
    const i32 t = last.m_navTagIndex;
    i32 lastTag = t;
    if (hasTop && last.m_altitude - top < m_tagTolerance && ((navTag != -1 && navTag >= t) || t == -1))
        lastTag = navTag;
    CloseSpan(last.m_altitude, lastTag);
}

} // namespace Ostra
