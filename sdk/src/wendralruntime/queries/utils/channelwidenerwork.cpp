/*
 * Shortens a point list at its first end, then its last, checking the count in between because the
 * first trim can remove a point.
 */
#include "wendralruntime/queries/utils/channelwidenerwork.h"

namespace Ostra {

namespace {

// Trims the end whose node is `end` towards `inner`.
void TrimEnd(ChannelPointList &list, ChannelPointList::Node *end, ChannelPointList::Node *inner, float d) {
    Vec2f &a = end->m_value;
    const Vec2f &b = inner->m_value;
    const float span = std::fabs(b.x - a.x);
    // Span is measured in x only: with d 1, (0,4) towards (4,0) moves to (1,3).
    if (span > 2.0f * d) {
        const float s = d / span;
        a = {a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s};
    } else {
        list.Remove(end);
    }
}

} // namespace

void TrimProfileEnds(ChannelPointList &list, float d) {
    if (list.GetCount() < 2) return;
    TrimEnd(list, list.GetFirst(), list.GetFirst()->m_next, d);
    if (list.GetCount() < 2) return;
    TrimEnd(list, list.GetLast(), list.GetLast()->m_prev, d);
}

} // namespace Ostra
