#include "wendralruntime/channel/stringpuller.h"

#include "wendralruntime/visualsystem/displaylistscope.h"

namespace Ostra {

namespace {

const char *const ErrorList = "String Puller Errors";

} // namespace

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
