/*
 * Draws pulled strings and the puller's working state as named debug lists, reading that state
 * without changing it. The two free functions need just a manager, and DisplayStringPullResult
 * hands its bubbles on to DisplayBubbles. The StringPuller members draw nothing unless
 * m_visualDebug is set, and they show pivots, candidates and local bubbles as the current step has
 * left them, so each must run while those still belong together.
 */
#include "wendralruntime/channel/stringpuller.h"

#include "wendralruntime/visualsystem/displaylistscope.h"

#include <cmath>
#include <cstdio>

namespace Ostra {

namespace {

const char *const ErrorList = "String Puller Errors";

Vec3f Raised(const Vec3f &p, float dz) {
    return {p.x, p.y, p.z + dz};
}

} // namespace

void DisplayBubbles(DisplayListManager *manager, const char *group, const Bubble *bubbles, const u32 *indices,
                    u32 count, const StringPullDisplayConfig &config) {
    if (!manager) return;
    DisplayListScope circles(manager, true), labels(manager, true);
    circles.SetNameAndGroup("Bubbles", group);
    labels.SetNameAndGroup("BubbleIdx", group);
    for (u32 i = 0; i < count; ++i) {
        const Bubble &b = bubbles[i];
        const Vec3f c = Raised(b.m_center, config.m_altitude);
        // Whatever is not CounterClockwise takes the clockwise colour; start and end bubbles get
        // no colour of their own here, unlike in DrawLocalBubbles.
        const VisualColor &color = b.m_rotationDirection == CounterClockwise ? config.m_counterClockwiseColor
                                                                             : config.m_clockwiseColor;
        circles.PushCircle(c, b.m_radius, config.m_subdivisions, {VisualColor(), color});
        // Without an index array the label falls back to the bubble's position in bubbles; with
        // one, indices must hold at least count entries.
        labels.PushTextFormat(c, config.m_textColor, "%u", indices ? indices[i] : i);
    }
}

void DisplayStringPullResult(DisplayListManager *manager, const char *group, const StringPullResult &result,
                             const StringPullDisplayConfig &config) {
    if (!manager) return;
    {
        DisplayListScope edges(manager, true), sectors(manager, true);
        edges.SetNameAndGroup("Edges", group);
        sectors.SetNameAndGroup("Sectors", group);
        for (u32 k = 0; k < result.m_edges.GetSize(); ++k) {
            const TangentEdge &e = result.m_edges[k];
            const Vec3f a = Raised(e.m_start, config.m_altitude), b = Raised(e.m_end, config.m_altitude);
            if (config.m_edgeWidth != 0.0f)
                edges.PushArrow(a, b, config.m_edgeWidth, {config.m_edgeColor, config.m_edgeColor});
            else
                edges.PushLine(a, b, config.m_edgeColor);
            // Edge k joins bubbles k and k + 1, so the result must hold one bubble more than
            // edges, as ComputeEdges leaves it: 4 bubbles, 3 edges.
            const Bubble &from = result.m_bubbles[k], &to = result.m_bubbles[k + 1];
            if (from.m_radius > 0.0f)
                sectors.PushLine(Raised(from.m_center, config.m_altitude), a, config.m_sectorColor);
            if (to.m_radius > 0.0f)
                sectors.PushLine(Raised(to.m_center, config.m_altitude), b, config.m_sectorColor);
        }
    }
    DisplayBubbles(manager, group, result.m_bubbles.GetData(), result.m_bubbleIndices.GetData(),
                   u32(result.m_bubbles.GetSize()), config);
}

// probe is an offset from the pivot's centre, not a position. The range test also turns away None,
// which is larger than any valid index.
void StringPuller::DrawLocationError(u32 pivot, const Vec2f &probe, u32 kind) const {
    if (!m_visualDebug || pivot >= m_bubbleCount) return;
    DisplayListScope list(m_displayListManager, true);
    list.SetNameAndGroup(ErrorList, m_name);
    const Vec3f &c = At(pivot).m_center;
    const VisualColor red(255, 0, 0, 255);
    list.PushLine(c, {c.x + probe.x, c.y + probe.y, c.z}, red);
    const char *label = kind == BubbleLocation::Outside    ? "Outside"
                        : kind == BubbleLocation::SameSide ? "SameSide"
                                                           : "Error";
    // Ten percent past the line's end: centre (1, 1) and probe (2, 0) put the end at (3, 1) and
    // the label at (3.2, 1).
    list.PushText({c.x + 1.1f * probe.x, c.y + 1.1f * probe.y, c.z}, red, label);
}

// format gets m_currentPivot as its single argument, so it may use one unsigned conversion such as
// %u and no more.
void StringPuller::DrawFunnelError(const char *format) const {
    if (!m_visualDebug || m_currentPivot >= m_bubbleCount) return;
    DisplayListScope list(m_displayListManager, true);
    list.SetNameAndGroup(ErrorList, m_name);
    list.PushTextFormat(At(m_currentPivot).m_center, VisualColor(255, 0, 0, 255), format, m_currentPivot);
}

void StringPuller::DrawLoopIndex() const {
    if (!m_visualDebug || m_currentPivot >= m_bubbleCount) return;
    DisplayListScope list(m_displayListManager, true);
    list.SetNameAndGroup("Loop index", m_name);
    char loop[16];
    // A count of 7 gives "loop #0007"; snprintf cuts text that is too long instead of writing past
    // the buffer.
    std::snprintf(loop, sizeof(loop), "loop #%04u", m_loopCount);
    list.PushTextFormat(At(m_currentPivot).m_center, StringPullDisplayConfig().m_textColor, "%s - CP=%u",
                        loop, m_currentPivot);
}

// m_candidateOrder holds positions in m_candidateTangents and m_tangentCandidates, so all three
// must be filled and equally long before the call.
void StringPuller::DrawTangentCandidates(const Vec2f &reference, const Vec2f &funnelDirection) const {
    if (!m_visualDebug || m_currentPivot >= m_bubbleCount) return;
    DisplayListScope list(m_displayListManager, true);
    list.SetNameAndGroup("GetNextTangentBubbleIdx", m_name);
    const u32 n = u32(m_candidateOrder.GetSize());
    float extent = 0.0f;
    for (u32 i = 0; i < n; ++i) {
        const TangentEdge &e = m_candidateTangents[i];
        const float dx = e.m_end.x - e.m_start.x, dy = e.m_end.y - e.m_start.y;
        extent = std::fmax(extent, std::sqrt(dx * dx + dy * dy));
    }
    // With no candidates, or only tangents of zero length, the reference rays would shrink to a
    // point; length 1 keeps them visible.
    const float length = extent > 0.0f ? extent : 1.0f;
    const Vec3f &c = At(m_currentPivot).m_center;
    const VisualColor white(255, 255, 255), yellow(255, 255, 0);
    const Vec3f ref{c.x + length * reference.x, c.y + length * reference.y, c.z};
    const Vec3f back{c.x - length * funnelDirection.x, c.y - length * funnelDirection.y, c.z};
    list.PushLine(c, ref, white);
    list.PushText(ref, white, "refDir");
    list.PushLine(c, back, white);
    list.PushText(back, white, "refDir-1");
    // Labels step along their tangents so that candidates in one direction stay readable.
    const float step = std::fmin(0.05f * extent, 0.05f);
    for (u32 i = 0; i < n; ++i) {
        const u32 k = m_candidateOrder[i];
        const TangentEdge &e = m_candidateTangents[k];
        list.PushLine(e.m_start, e.m_end, yellow);
        // Counting from i + 1 keeps the first label off the tangent's start. A longest tangent of
        // 0.4 gives a step of 0.02, so the third label lies at 0.06; from length 1 upward the step
        // stays 0.05.
        const float d = float(i + 1) * step;
        const Vec3f at{e.m_start.x + d * e.m_direction.x, e.m_start.y + d * e.m_direction.y, e.m_start.z};
        list.PushTextFormat(at, yellow, "%u (%u)", i, m_tangentCandidates[k]);
    }
}

void StringPuller::DrawLocalBubbles() const {
    if (!m_visualDebug) return;
    DisplayListScope list(m_displayListManager, true);
    list.SetNameAndGroup("Local string pull bubbles", m_name);
    const StringPullDisplayConfig config;
    const auto draw = [&](u32 i) {
        if (i >= m_bubbleCount) return;
        const Bubble &b = At(i);
        // The type is tested first, so start and end bubbles show blue and magenta whatever their
        // rotation.
        const VisualColor color = b.m_type == StartBubble                     ? VisualColor(0, 0, 255)
                                  : b.m_type == EndBubble                     ? VisualColor(255, 0, 255)
                                  : b.m_rotationDirection == CounterClockwise ? config.m_counterClockwiseColor
                                                                              : config.m_clockwiseColor;
        list.PushCircle(Raised(b.m_center, 0.02f), b.m_radius, 128, {VisualColor(), color});
    };
    draw(m_currentPivot);
    for (u32 i = 0; i < m_localBubbles.GetSize(); ++i)
        draw(m_localBubbles[i]);
    draw(m_nextPivot);
}

} // namespace Ostra
