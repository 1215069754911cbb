/*
 * Draws the intermediate steps of the widening: collected borders, simplification stages, the
 * collection polygon and the gates. The first three need a WENDRAL_DEV build, the display flag and
 * a list manager. The gates are drawn in any build, as long as the owner has supplied a list.
 */
#include "wendralruntime/channel/channelsectionwidener.h"
#include "wendralruntime/visualsystem/displaylistscope.h"

namespace Ostra {

#ifdef WENDRAL_DEV
namespace {

const char *const Group = "ChannelBorderSimplifier";

} // namespace
#endif

// The number at each segment's midpoint is its index in the input array. The visibility flags are
// cleared, as for the stages marked not visible.
void ChannelBorderSimplifier::DisplayBorders(const BorderSegment *borders, u32 count, bool isLeft) const {
#ifdef WENDRAL_DEV
    if (!m_display || !m_displayListManager) return;
    DisplayListScope list(m_displayListManager, true);
    list.SetNameAndGroup(isLeft ? "Left Borders" : "Right Borders", Group);
    list.SetVisibilityFlags(0);
    const VisualColor color = isLeft ? VisualColor(255, 0, 0, 255) : VisualColor(0, 255, 0, 255);
    for (u32 i = 0; i < count; ++i) {
        const Vec3f &a = borders[i].m_start, &b = borders[i].m_end;
        list.PushLine(a, b, color);
        list.PushTextFormat({0.5f * (a.x + b.x), 0.5f * (a.y + b.y), 0.5f * (a.z + b.z)},
                            VisualColor(255, 255, 255, 255), "%u", i);
    }
#else
    (void)borders, (void)count, (void)isLeft;
#endif
}

void ChannelBorderSimplifier::DisplayStage(const char *name, const ChannelPointList &points, bool isLeft,
                                           bool visible) const {
#ifdef WENDRAL_DEV
    if (!m_display || !m_displayListManager) return;
    DisplayListScope list(m_displayListManager, true);
    list.SetNameAndGroup(name, Group);
    if (!visible) list.SetVisibilityFlags(0);
    const VisualColor color = isLeft ? VisualColor(0, 255, 255, 255) : VisualColor(255, 0, 255, 255);
    u32 i = 0;
    Vec3f previous;
    for (const ChannelPointList::Node *n = points.GetFirst(); n != points.GetEnd(); n = n->m_next, ++i) {
        // Stage points are in the section's local frame and need converting before they are drawn.
        // A single point yields a label and no line.
        const Vec3f p = ToWorld(n->m_value, isLeft);
        if (i > 0) list.PushLine(previous, p, color);
        list.PushTextFormat(p, VisualColor(255, 255, 255, 255), "%u", i);
        previous = p;
    }
#else
    (void)name, (void)points, (void)isLeft, (void)visible;
#endif
}

void ChannelSectionWidener::DisplayCollectionPolygon(const Vec3f *corners, u32 count) const {
#ifdef WENDRAL_DEV
    if (!m_display || !m_displayListManager) return;
    DisplayListScope list(m_displayListManager, true);
    list.SetNameAndGroup("Border collection polygon", "ChannelSectionWidener");
    // Three corners mean a side collapsed to the crossing of the gate lines, which gets its own
    // colour.
    const VisualColor color = count == 3 ? VisualColor(250, 250, 210, 255) : VisualColor(255, 255, 0, 255);
    // The modulo closes the outline: with 4 corners, the last line joins corner 3 to corner 0.
    for (u32 i = 0; i < count; ++i)
        list.PushLine(corners[i], corners[(i + 1) % count], color);
#else
    (void)corners, (void)count;
#endif
}

// The list belongs to the caller; null switches this drawing off, whatever the display flag says.
void ChannelSectionWidener::DisplayTempGate(const Vec3f &a, const Vec3f &b) const {
    if (m_tempGates) m_tempGates->PushLine(a, b, VisualColor(255, 255, 255, 255));
}

} // namespace Ostra
