#pragma once

#include "wendralruntime/containers/array.h"

namespace Ostra {

// A span rasterised into a pixel: its start event (low) and end event (high) in one record.
struct RasterSpan {
    float m_low, m_high;
    i32 m_navTagIndex, m_sourceValue;
};

// Merges the span events of one pixel into its final spans. Spans closer than the gap (the entity
// height: nothing could stand between them) become one. A span takes the tag of the triangles whose
// tops lie highest in it, within the tag tolerance of the highest top; among those the largest
// tag index wins.
class RasterSpanMerger {
public:
    static constexpr u32 MaxDistinctSources = 256;

    RasterSpanMerger(float gap, float tagTolerance) : m_gap(gap), m_tagTolerance(tagTolerance) {}

    // Room for a pixel of up to maxEvents events; false when memory is refused.
    bool Reserve(u32 maxEvents);
    // Merges the spans of one pixel, in any order. Nothing comes out for more events than reserved.
    void MergeSpans(const RasterSpan *spans, u32 spanCount);

    u32 GetSpanCount() const { return m_spanCount; }
    const float *GetAltitudes() const { return m_altitudes.GetData(); } // low, high of each span
    const i32 *GetNavTags() const { return m_navTags.GetData(); }       // one per span, -1 = none
    // The most distinct source values met within one span so far (counting stops at 256).
    u32 GetMaxDistinctSources() const { return m_maxDistinct; }

private:
    // A start or an end event; starts and ends are sorted apart, then walked in one altitude order.
    struct Event {
        float m_altitude;
        i32 m_navTagIndex;
        i32 m_sourceValue;
    };

    struct Interval {
        float m_low, m_high;
    };

    // Walks the events in altitude order, a start before an end at the same altitude, closing a
    // span wherever the gap above it is wide enough.
    void Walk(u32 spanCount);
    // Merges spans of one tag and one source, none upside down.
    void MergeUniform(const RasterSpan *spans, u32 spanCount);
    void AddSource(i32 value) {
        for (u32 i = 0; i < m_sourceCount; ++i)
            if (m_sources[i] == value) return;
        if (m_sourceCount < MaxDistinctSources) m_sources[m_sourceCount++] = value;
    }
    void OpenSpan(float low) { m_altitudes[2 * m_spanCount] = low; }
    void CloseSpan(float high, i32 navTag);

    float m_gap;
    float m_tagTolerance;
    u32 m_capacity = 0;
    Array<float> m_altitudes; // room for the most spans a reserved pixel can give
    Array<i32> m_navTags;
    u32 m_spanCount = 0;
    Array<Event> m_starts;
    Array<Event> m_ends;
    Array<Interval> m_intervals;
    i32 m_sources[MaxDistinctSources];
    u32 m_sourceCount = 0;
    u32 m_maxDistinct = 0;
};

} // namespace Ostra
