/*
 * Prepares a run that fills a channel's gates, and reworks the gates once they are placed. Init
 * binds the inputs and empties the channel, Start readies the definition computer, and Clear lets
 * go of the inputs; m_status makes Start do nothing unless Init came first. The two finishing
 * passes edit m_channel->m_gates in place. Smoothing may insert gates, so indices taken before it
 * no longer hold, while centring only moves path positions.
 */
#include "wendralruntime/channel/gatearraycomputer.h"

#include "wendralruntime/channel/channel.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/world/world.h"

#include <cmath>

namespace Ostra {

namespace {

// Indices into m_config.m_values, not the values themselves.
constexpr u32 Config_NarrowWidth = 5, Config_MinLength = 3, Config_DefinitionAngle = 1;

float Width2d(const Gate &g) {
    const float dx = g.m_rightPos.x - g.m_leftPos.x, dy = g.m_rightPos.y - g.m_leftPos.y;
    return std::sqrt(dx * dx + dy * dy);
}
float Distance2d(const Vec3f &a, const Vec3f &b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}
// Appends a copy to grow the array, then shifts the tail up by one: with 4 gates and index 2,
// gates 3 and 2 move to 4 and 3. The gate passed in must not be an element of the array, because
// growing or shifting would change it underneath.
bool Insert(Array<Gate> &gates, u32 index, const Gate &gate) {
    if (!gates.PushBack(gate)) return false;
    for (u32 j = u32(gates.GetSize()) - 1; j > index; --j)
        gates[j] = gates[j - 1];
    gates[index] = gate;
    return true;
}
void Collapse(Gate &g) {
    if (g.IsZeroWidth()) return;
    g.m_leftPos = g.m_pathPos;
    g.m_rightPos = g.m_pathPos;
}
Vec3f Mid(const Vec3f &a, const Vec3f &b) {
    return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
}
// The point at distance e from `from` towards `to`, at from's altitude.
Vec3f Towards(const Vec3f &from, const Vec3f &to, float e) {
    // The horizontal length must not be zero. CentrePathPositions ensures this by coming here only
    // when the gate is at least 2e wide and e is positive.
    const float length = Distance2d(from, to);
    return {from.x + (to.x - from.x) * e / length, from.y + (to.y - from.y) * e / length, from.z};
}
bool IsTurnInnerOrEnd(u32 type) {
    return type == GateType_LeftTurnInterm || type == GateType_LeftTurnEnd ||
           type == GateType_RightTurnInterm || type == GateType_RightTurnEnd;
}

} // namespace

void GateArrayComputer::Init(Database *database, const StringPullResult *bubbleList, Channel *channel) {
    m_database = database;
    m_bubbleList = bubbleList;
    m_channel = channel;
    ApplyConfiguration();
    if (channel) {
        channel->m_gates.Clear();
        channel->m_preChannelPolyline.Clear();
        channel->m_postChannelPolyline.Clear();
    }
    m_status = Status_Initialised;
}

void GateArrayComputer::ApplyConfiguration() {
    m_widener.SetParameters(m_config);
    m_widener.m_display = m_display;
    m_definitionAngle = m_config.m_values[Config_DefinitionAngle];
}

void GateArrayComputer::Start() {
    // A second call during a run, or a call after Clear, changes nothing.
    if (m_status != Status_Initialised) return;
    if (!m_definitions.Get()) {
        m_definitions.Adopt(new GateDefinitionArray());
        if (!m_definitions.Get()) {
            m_status = Status_OutOfMemory;
            return;
        }
    }
    // The array is kept from one run to the next, so the previous definitions must go before new
    // ones are appended.
    m_definitions->Clear();
    World *world = m_database.Get() ? m_database->GetWorld() : nullptr;
    m_definitions->m_displayListManager = m_display && world ? world->GetDisplayListManager() : nullptr;
    m_definitionComputer.Initialize(m_database.Get(), m_bubbleList, m_definitions.Get());
    // Initialize leaves the sampling angle alone, so it is handed over for each run.
    m_definitionComputer.SetSamplingAngleFromDegrees(m_definitionAngle);
    m_nextDefinition = 0;
    m_definitionCount = 0;
    m_status = Status_ComputingDefinitions;
}

void GateArrayComputer::Clear() {
    m_database = nullptr;
    m_channel = nullptr;
    m_traverseLogicData = nullptr;
    m_bubbleList = nullptr;
    // Start refuses to work from here until Init has run again.
    m_status = Status_NotStarted;
    m_placement = GatePlacementState();
    m_startPlacement = GatePlacementState();
    m_definitionComputer.m_database = nullptr;
    m_definitionComputer.m_stringPullResult = nullptr;
    m_definitionComputer.m_traverseLogicData = nullptr;
    m_definitionComputer.m_lastTriangle.Invalidate();
    m_widener.m_database = nullptr;
    m_widener.m_channel = nullptr;
    m_widener.m_startTriangle = NavTrianglePtr();
}

// Builds the gate half-way between a wide gate and a point, half as wide as the first. With ends
// (0,2) and (0,-2) and the point (3,0), the ends become (1.5,1) and (1.5,-1). False when the gate
// is too narrow or the point too close; out is then left untouched.
bool GateArrayComputer::MakeTransitionGate(const Gate &gate, const Vec3f &point, Gate &out) const {
    const float w = m_config.m_values[Config_NarrowWidth], m = m_config.m_values[Config_MinLength];
    const float width = Width2d(gate);
    if (width <= w * 0.5f) return false;
    // Width above zero, so the line through the ends is defined.
    const float cross = (gate.m_rightPos.x - gate.m_leftPos.x) * (point.y - gate.m_leftPos.y) -
                        (gate.m_rightPos.y - gate.m_leftPos.y) * (point.x - gate.m_leftPos.x);
    // The cross product divided by the width is the point's distance from the gate's line: 12 / 4
    // = 3 in the example above. Measuring it this way ignores any offset along the gate.
    if (std::fabs(cross) / width < m * 0.5f) return false;
    out = Gate();
    out.m_type = GateType_WidthAdjustment;
    out.m_leftPos = Mid(point, gate.m_leftPos);
    out.m_pathPos = Mid(point, gate.m_pathPos);
    out.m_rightPos = Mid(point, gate.m_rightPos);
    return true;
}

// Spreads a collapse towards the channel's start from gate k, which the caller has already
// collapsed, until a half-way gate fits, an earlier width adjustment is met or the gates run out.
// The result is 0 or 1, and the caller adds it to its index to stay on the same gate.
u32 GateArrayComputer::CollapseBackward(u32 k) {
    Array<Gate> &gates = m_channel->m_gates;
    for (u32 current = k;; --current) {
        const u32 type = gates[current].m_type;
        // No half-way gate is put inside a turn: the gates before this one collapse back to the
        // turn's Start, which itself keeps its width, and the spreading ends there.
        if (IsTurnInnerOrEnd(type)) {
            const bool left = type == GateType_LeftTurnInterm || type == GateType_LeftTurnEnd;
            const u32 start = left ? GateType_LeftTurnStart : GateType_RightTurnStart;
            for (u32 j = current; j-- > 0 && gates[j].m_type != start;)
                Collapse(gates[j]);
            return 0;
        }
        if (current == 0 || gates[current - 1].m_type == GateType_WidthAdjustment) return 0;
        Gate transition;
        if (MakeTransitionGate(gates[current - 1], gates[current].m_pathPos, transition))
            return Insert(gates, current, transition) ? 1 : 0;
        Collapse(gates[current - 1]);
    }
}

// Walks the gates once and acts only where narrow and wide meet. previousNarrow describes the gate
// before i, including one that was wide but had to be collapsed.
void GateArrayComputer::SmoothNarrowGates() {
    if (!m_channel.Get() || m_channel->GetGateCount() < 2) return;
    Array<Gate> &gates = m_channel->m_gates;
    const float w = m_config.m_values[Config_NarrowWidth];
    auto testAndCollapse = [&](Gate &g) {
        const bool narrow = Width2d(g) <= w;
        if (narrow) Collapse(g);
        return narrow;
    };
    bool previousNarrow = testAndCollapse(gates[0]);
    for (u32 i = 1; i < gates.GetSize(); ++i) {
        const bool narrow = testAndCollapse(gates[i]);
        if (narrow == previousNarrow) continue;
        Gate transition;
        if (narrow) {
            if (MakeTransitionGate(gates[i - 1], gates[i].m_pathPos, transition) &&
                Insert(gates, i, transition)) {
                // Steps back onto the narrow gate that the insertion pushed up. The half-way gate
                // is thereby never tested itself: with a narrow width of 1, a gate 1.6 wide gives
                // one of 0.8, which the test would collapse again.
                ++i;
            } else {
                Collapse(gates[i - 1]);
                i += CollapseBackward(i - 1);
            }
            previousNarrow = true;
            continue;
        }
        // Leaving a narrow stretch, the wide gate is the current one, so the half-way gate is
        // built from it towards the collapsed gate behind.
        if (MakeTransitionGate(gates[i], gates[i - 1].m_pathPos, transition) &&
            Insert(gates, i, transition)) {
            ++i;
            previousNarrow = false;
            continue;
        }
        Collapse(gates[i]);
        // The turn starts one gate later. Only the turn's own gates take it on: an End stays an End.
        if (i + 1 < gates.GetSize()) {
            // In Start, Interm, End with the Start collapsed, the Interm becomes the Start. If
            // that one collapses on the next round too, the End is all that remains of the turn
            // and becomes a small turn.
            Gate &next = gates[i + 1];
            if (gates[i].m_type == GateType_LeftTurnStart &&
                (next.m_type == GateType_LeftTurnInterm || next.m_type == GateType_LeftTurnEnd))
                next.m_type =
                    next.m_type == GateType_LeftTurnInterm ? GateType_LeftTurnStart : GateType_SmallLeftTurn;
            if (gates[i].m_type == GateType_RightTurnStart &&
                (next.m_type == GateType_RightTurnInterm || next.m_type == GateType_RightTurnEnd))
                next.m_type = next.m_type == GateType_RightTurnInterm ? GateType_RightTurnStart
                                                                      : GateType_SmallRightTurn;
        }
        // The gate just collapsed counts as narrow, so the next wide gate has to find room for a
        // transition in its turn.
        previousNarrow = true;
    }
}

void GateArrayComputer::CentrePathPositions(float integerPrecision) {
    if (!m_channel.Get()) return;
    Array<Gate> &gates = m_channel->m_gates;
    const float e = 15.0f * integerPrecision;
    // The first and last gates keep their path positions. Writing i + 1 on the left also keeps an
    // empty array from wrapping the unsigned size.
    for (u32 i = 1; i + 1 < gates.GetSize(); ++i) {
        Gate &g = gates[i];
        // The order of the tests matters. Below a width of 2e no point is e away from both ends,
        // so the middle is used; beyond that, moving away from one end cannot bring the position
        // within e of the other. With precision 0.01, e is 0.15: a gate 0.2 wide gets its middle,
        // and a position 0.05 from the right end of a gate 1 wide moves to 0.15.
        if (g.IsZeroWidth())
            g.m_pathPos = g.m_rightPos;
        else if (Width2d(g) < 2.0f * e)
            g.m_pathPos = Mid(g.m_leftPos, g.m_rightPos);
        else if (Distance2d(g.m_pathPos, g.m_rightPos) < e)
            g.m_pathPos = Towards(g.m_rightPos, g.m_leftPos, e);
        else if (Distance2d(g.m_pathPos, g.m_leftPos) < e)
            g.m_pathPos = Towards(g.m_leftPos, g.m_rightPos, e);
    }
}

} // namespace Ostra
