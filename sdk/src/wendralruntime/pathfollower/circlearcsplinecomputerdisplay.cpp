// The spline computer's debug layers: each stage's output as named display lists.
#include "wendralruntime/pathfollower/circlearcsplinecomputer.h"
#include "wendralruntime/visualsystem/displaylistscope.h"

#include <cstdio>
#include <cstring>

namespace Ostra {

namespace {

// SplineLayerNone has alpha 0 and serves as the fill of shapes that show just their outline.
const VisualColor SplineLayerWhite{255, 255, 255, 255}, SplineLayerRed{255, 0, 0, 255},
    SplineLayerGreen{0, 255, 0, 255}, SplineLayerBlue{0, 0, 255, 255}, SplineLayerYellow{255, 255, 0, 255},
    SplineLayerCyan{0, 255, 255, 255}, SplineLayerFuchsia{255, 0, 255, 255},
    SplineLayerOrange{255, 165, 0, 255}, SplineLayerGrey{128, 128, 128, 255}, SplineLayerNone{0, 0, 0, 0};

// Each step takes a component c to 0.7 c + 0.3 x 255.
VisualColor SplineLayerWhiter(const VisualColor &c) {
    // The cast to u8 cuts the fraction off: 0 becomes 76 (from 76.5), then 129 (from 129.7), then
    // 166 (from 166.8). Alpha passes through unchanged.
    const auto mix = [](u8 v) { return u8(0.7f * float(v) + 0.3f * 255.0f); };
    return {mix(c.r), mix(c.g), mix(c.b), c.a};
}

enum SplineLayerFlags : u32 { SplineLayer_Hidden, SplineLayer_SecondOnly };

// The flag value decides the second visibility flag alone; the first is set to 0 for either value.
void SplineLayerSetFlags(DisplayListScope &scope, u32 flags) {
    scope.SetFirstVisibilityFlag(0);
    scope.SetSecondVisibilityFlag(flags == SplineLayer_SecondOnly ? 1 : 0);
}

} // namespace

// Gives the three turn list displays their look. The colours are whitened before each record is
// filled, so they get paler from the unused list to the raw one: the red of cyan is 76, then 129,
// then 166. Heights and subdivisions differ too, which keeps circles of equal centre and radius
// apart when several lists are shown together.
void CircleArcSplineComputer::SetDisplayColors() {
    ChannelComputerDisplayConfig *records[3] = {&m_unusedTurnListDisplay, &m_enlargedTurnListDisplay,
                                                &m_rawTurnListDisplay};
    VisualColor cyan = SplineLayerCyan, green = SplineLayerGreen;
    const u32 subdivisions[3] = {256, 128, 64};
    const float offsets[3] = {0.03f, 0.02f, 0.01f};
    for (u32 i = 0; i < 3; ++i) {
        cyan = SplineLayerWhiter(cyan);
        green = SplineLayerWhiter(green);
        ChannelComputerDisplayConfig &r = *records[i];
        // Starting from a default record puts the fields not set below, such as the link and text
        // colours, back to their defaults on a repeated call.
        r = ChannelComputerDisplayConfig();
        r.m_ccwFill = SplineLayerNone;
        r.m_ccwOutline = cyan;
        r.m_cwFill = SplineLayerNone;
        r.m_cwOutline = green;
        r.m_subdivisions = subdivisions[i];
        r.m_heightOffset = offsets[i];
    }
    m_splineDisplayOffset = 0.01f;
    m_splineDisplay.m_showRadii = true;
    m_splineDisplay.m_showTangents = true;
    m_splineDisplayRadiusText = true;
}

// Names a scope for one layer. The group is the display group name, the prefix and the title run
// together without a separator, cut to 191 characters if longer, so a separator has to be part of
// the name or the prefix.
void CircleArcSplineComputer::OpenList(DisplayListScope &scope, const char *name, const char *title) const {
    char group[192];
    std::snprintf(group, sizeof(group), "%s%s%s", m_displayGroupName.CStr(), m_displayNamePrefix.CStr(),
                  title);
    // 0xFFFFFFFF stands for no element; the list is then filed under name and group alone.
    if (m_displayElementId != 0xFFFFFFFFu)
        scope.SetNameGroupAndElement(name, group, m_displayElementId);
    else
        scope.SetNameAndGroup(name, group);
}

// Draws the tangent constraints as arrows as long as the tangents themselves. A zero tangent means
// that end is unconstrained and gets no arrow; the list is named either way.
void CircleArcSplineComputer::DisplayInputs() const {
    DisplayListScope scope(m_displayListManager, true);
    OpenList(scope, "Constraints", "0 - Spline Computation Inputs");
    SplineLayerSetFlags(scope, SplineLayer_SecondOnly);
    if (m_startTangent.x != 0.0f || m_startTangent.y != 0.0f)
        scope.PushArrow(m_startPos,
                        {m_startPos.x + m_startTangent.x, m_startPos.y + m_startTangent.y, m_startPos.z},
                        0.01f, {SplineLayerNone, SplineLayerYellow}, 1.5f, 0.1f);
    if (m_endTangent.x != 0.0f || m_endTangent.y != 0.0f)
        scope.PushArrow(m_endPos, {m_endPos.x + m_endTangent.x, m_endPos.y + m_endTangent.y, m_endPos.z},
                        0.01f, {SplineLayerNone, SplineLayerOrange}, 1.5f, 0.1f);
}

void CircleArcSplineComputer::DisplayBubbleArray(const Array<Bubble> &bubbles) const {
    const u32 n = u32(bubbles.GetSize());
    // From here on 0, n - 2 and n - 1 are three different indices and n - 2 cannot wrap below
    // zero. The loops with i + 2 < n cover what lies between: for n = 6 that is 1 to 3.
    if (n <= 2) return;
    const char *title = "1 - BubbleArray";
    {
        DisplayListScope scope(m_displayListManager, true);
        OpenList(scope, "Strip - Borders", title);
        SplineLayerSetFlags(scope, SplineLayer_Hidden);
        Vec3f clockwise = bubbles[0].m_center, other = bubbles[0].m_center;
        for (u32 i = 2; i < n; ++i) {
            // The reference picks the running end of the side the bubble lies on, so storing the
            // new centre through it extends that border and leaves the other where it was. If
            // bubbles 2 to 4 turn clockwise, counterclockwise, clockwise, the lines are 0-2, 0-3
            // and 2-4.
            Vec3f &from = bubbles[i].m_rotationDirection == Clockwise ? clockwise : other;
            scope.PushLine(from, bubbles[i].m_center,
                           bubbles[i].m_rotationDirection == Clockwise ? SplineLayerCyan : SplineLayerFuchsia,
                           1.0f);
            from = bubbles[i].m_center;
        }
    }
    {
        DisplayListScope scope(m_displayListManager, true);
        OpenList(scope, "Bubbles", title);
        SplineLayerSetFlags(scope, SplineLayer_Hidden);
        Bubble::Display(bubbles[0], scope, 36);
        Bubble::Display(bubbles[n - 2], scope, 36);
        Bubble::Display(bubbles[n - 1], scope, 36);
        for (u32 i = 1; i + 2 < n; ++i)
            Bubble::Display(bubbles[i], scope, 36);
    }
    {
        DisplayListScope scope(m_displayListManager, true);
        OpenList(scope, "Indices", title);
        SplineLayerSetFlags(scope, SplineLayer_Hidden);
        scope.PushText(bubbles[0].m_center, SplineLayerWhite, "0");
        // One label carries the numbers of the last two bubbles: "4 / 5" for n = 6.
        scope.PushTextFormat(bubbles[n - 2].m_center, SplineLayerWhite, "%u / %u", n - 2, n - 1);
        for (u32 i = 1; i + 2 < n; ++i)
            scope.PushTextFormat(bubbles[i].m_center, SplineLayerWhite, "%u", i);
    }
    {
        DisplayListScope scope(m_displayListManager, true);
        OpenList(scope, "Strip - Diagonals", title);
        SplineLayerSetFlags(scope, SplineLayer_Hidden);
        bool anchored = false;
        Vec3f anchor;
        RotationDirection anchorRotation = UninitializedRotationDirection;
        for (u32 i = 1; i + 2 < n; ++i) {
            if (!anchored) {
                anchored = true;
                anchor = bubbles[i].m_center;
                anchorRotation = bubbles[i].m_rotationDirection;
                continue;
            }
            // The line should cross the strip, so when the bubble turns the same way as the
            // anchor, the anchor moves up to the bubble just before it. If bubbles 1 to 5 lie on
            // sides A, B, B, A, A, the lines are 1-2, 1-3, 3-4 and 3-5.
            if (bubbles[i].m_rotationDirection == anchorRotation) {
                anchor = bubbles[i - 1].m_center;
                anchorRotation = bubbles[i - 1].m_rotationDirection;
            }
            scope.PushLine(anchor, bubbles[i].m_center, SplineLayerYellow, 1.0f);
        }
    }
}

// Adds one turn to lists its caller has opened: a type label for any turn, then for arcs the
// middle, the arc and its two radii, red to the entry and blue to the exit.
void CircleArcSplineComputer::DisplayTurn(const SplineTurn &turn, DisplayListScope &type,
                                          DisplayListScope &mid, DisplayListScope &range) {
    const Bubble &b = turn.m_bubble;
    static const char *const typeNames[4] = {"UndefinedBubbleType", "StartBubble        ",
                                             "EndBubble          ", "IntermediaryBubble "};
    const VisualColor typeColors[4] = {SplineLayerYellow, SplineLayerRed, SplineLayerCyan, SplineLayerGreen};
    // A type outside the tables takes entry 0, the undefined one, rather than reading past their
    // end.
    const u32 t = u32(turn.m_turnType) < 4 ? u32(turn.m_turnType) : 0u;
    type.PushText(b.m_center, typeColors[t], typeNames[t]);
    if (!turn.m_isArc) return;
    // The centre is worked back from the middle point: middle (3, 0), direction (1, 0) and radius
    // 2 give (1, 0). It is not taken from the bubble, so a line that misses the circle's centre
    // shows that the two disagree.
    const Vec3f centre{turn.m_midPoint.x - b.m_radius * turn.m_midDirection.x,
                       turn.m_midPoint.y - b.m_radius * turn.m_midDirection.y, turn.m_midPoint.z};
    mid.PushLine(turn.m_midPoint, centre, SplineLayerGreen, 1.0f);
    range.PushCircleArc(b.m_center, b.m_radius, turn.m_entryPos, turn.m_exitPos, b.m_rotationDirection, 16,
                        {SplineLayerNone, SplineLayerGreen});
    range.PushLine(b.m_center, turn.m_entryPos, SplineLayerRed, 1.0f);
    range.PushLine(b.m_center, turn.m_exitPos, SplineLayerBlue, 1.0f);
}

void CircleArcSplineComputer::DisplayTurnList(const char *title,
                                              const ChannelComputerDisplayConfig &config) const {
    // One walk over the turns feeds all six lists, so their scopes are open at the same time.
    DisplayListScope edges(m_displayListManager, true), circles(m_displayListManager, true),
        indices(m_displayListManager, true), type(m_displayListManager, true),
        mid(m_displayListManager, true), range(m_displayListManager, true);
    OpenList(edges, "Edges", title);
    OpenList(circles, "Bubbles", title);
    OpenList(indices, "BubbleIdx", title);
    OpenList(type, "Type", title);
    OpenList(mid, "MidPoint", title);
    OpenList(range, "Range", title);
    for (DisplayListScope *s : {&edges, &circles, &indices, &type, &mid, &range})
        SplineLayerSetFlags(*s, SplineLayer_Hidden);
    u32 k = 0;
    for (TurnNode *node = m_turnList.GetFirst(); node != m_turnList.GetEnd(); node = node->m_next, ++k) {
        const SplineTurn &turn = node->m_value;
        const Bubble &b = turn.m_bubble;
        // The circle and its number are lifted by the height offset; the arcs, radii and links
        // stay at the positions stored in the turns.
        const Vec3f raised{b.m_center.x, b.m_center.y, b.m_center.z + config.m_heightOffset};
        const bool ccw = b.m_rotationDirection == CounterClockwise;
        circles.PushCircle(raised, b.m_radius, config.m_subdivisions,
                           ccw ? VisualShapeColor{config.m_ccwFill, config.m_ccwOutline}
                               : VisualShapeColor{config.m_cwFill, config.m_cwOutline});
        indices.PushTextFormat(raised, config.m_textColor, "%u", k);
        DisplayTurn(turn, type, mid, range);
        // A link joins the exit of the turn before to the entry of this one, so the first turn has
        // none.
        if (node != m_turnList.GetFirst()) {
            const Vec3f &from = node->m_prev->m_value.m_exitPos;
            if (config.m_linkArrowWidth > 0.0f)
                edges.PushArrow(from, turn.m_entryPos, config.m_linkArrowWidth,
                                {config.m_linkFill, config.m_linkOutline}, 1.5f, 0.1f);
            else
                edges.PushLine(from, turn.m_entryPos, config.m_linkOutline, 1.0f);
        }
    }
}

void CircleArcSplineComputer::DisplaySpline(const CircleArcSpline &spline) const {
    const char *title = "4 - CircleArcSpline";
    DisplayListScope arcs(m_displayListManager, true), ends(m_displayListManager, true),
        indices(m_displayListManager, true), radius(m_displayListManager, true);
    OpenList(arcs, "Arcs", title);
    OpenList(ends, "Extremities", title);
    OpenList(indices, "SectionIdx", title);
    OpenList(radius, "Radius", title);
    SplineLayerSetFlags(arcs, SplineLayer_SecondOnly);
    SplineLayerSetFlags(ends, SplineLayer_SecondOnly);
    SplineLayerSetFlags(indices, SplineLayer_Hidden);
    SplineLayerSetFlags(radius, SplineLayer_Hidden);
    spline.Display(m_splineDisplay, &arcs, &ends, &indices, &radius);
}

// Writes the name of a result code, for a warning followed by the names of its flags. A code that
// matches nothing leaves the empty text set at the start, which DisplayResult takes as nothing to
// show.
void CircleArcSplineComputer::GetResultText(u32 result, u32 warnings, char *text, u32 capacity) {
    if (capacity == 0) return;
    text[0] = 0;
    static const char *const failures[] = {"Failed_InvalidInputs",
                                           "Failed_BubbleArrayBuildError",
                                           "Failed_StringPullerError",
                                           "Failed_InvalidStringPulledBubbleList",
                                           "Failed_TurnListConstructionError",
                                           "Failed_TurnListRadiusAdjustmentError",
                                           "Failed_CircleArcSplineBuildError",
                                           "Failed_InvalidSpline"};
    if (result == CircleArcSplineComputer_NotComputed || result == CircleArcSplineComputer_Success) {
        std::snprintf(text, capacity, "%-36s", result == 0 ? "NotComputed" : "Success");
        return;
    }
    if (result == CircleArcSplineComputer_Warning) {
        static const char *const flags[] = {"StartConstraint", "EndConstraint", "RestrictedRadius",
                                            "SmallArc"};
        // snprintf returns the length the whole text would have, so used can pass capacity once
        // the text is cut; the loop test then stops before capacity - used can wrap. With capacity
        // 16, "Warning" makes 7 and the first flag takes it to 24, leaving "Warning: StartC".
        u32 used = u32(std::snprintf(text, capacity, "Warning"));
        bool firstFlag = true;
        for (u32 i = 0; i < 4 && used < capacity; ++i)
            if (warnings & (1u << i)) {
                used += u32(
                    std::snprintf(text + used, capacity - used, "%s%s", firstFlag ? ": " : ", ", flags[i]));
                firstFlag = false;
            }
        return;
    }
    // Each failure is one bit, from 4 up to 512: 32 is 4 << 3 and gives the fourth name. The field
    // width of 36 is the length of the longest names, so shorter ones are padded to match.
    for (u32 i = 0; i < 8; ++i)
        if (result == (4u << i)) {
            std::snprintf(text, capacity, "%-36s", failures[i]);
            return;
        }
}

void CircleArcSplineComputer::DisplayResult(const char *name, u32 result, u32 warnings) const {
    char text[128];
    GetResultText(result, warnings, text, sizeof(text));
    if (text[0] == 0) return;
    const VisualColor color = result == 0   ? SplineLayerGrey
                              : result == 1 ? SplineLayerGreen
                              : result == 2 ? SplineLayerYellow
                                            : SplineLayerRed;
    DisplayListScope scope(m_displayListManager, true);
    OpenList(scope, name, "Result");
    SplineLayerSetFlags(scope, SplineLayer_Hidden);
    scope.PushText(m_startPos, color, text);
}

} // namespace Ostra
