#include "wendralruntime/channel/stringpuller.h"

#include "wendralruntime/visualsystem/displaylistscope.h"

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
        const VisualColor &color = b.m_rotationDirection == CounterClockwise ? config.m_counterClockwiseColor
                                                                             : config.m_clockwiseColor;
        circles.PushCircle(c, b.m_radius, config.m_subdivisions, {VisualColor(), color});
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
    list.PushText({c.x + 1.1f * probe.x, c.y + 1.1f * probe.y, c.z}, red, label);
}

void StringPuller::DrawFunnelError(const char *format) const {
    if (!m_visualDebug || m_currentPivot >= m_bubbleCount) return;
    DisplayListScope list(m_displayListManager, true);
    list.SetNameAndGroup(ErrorList, m_name);
    list.PushTextFormat(At(m_currentPivot).m_center, VisualColor(255, 0, 0, 255), format, m_currentPivot);
}

} // namespace Ostra
