// Enlarging the turns of a turn list to a profile's radii, and the start and end constraint turns.
#include "wendralruntime/channel/channel.h"
#include "wendralruntime/channel/circlearccangoinchannel.h"
#include "wendralruntime/navmesh/intersections/directionsector.h"
#include "wendralruntime/pathfollower/circlearcsplinecomputer.h"
#include "wendralruntime/pathfollower/circlearcsplinecomputerlog.h"

#include <cmath>

namespace Ostra {

namespace {

// Limit on the total arc angle a neighbour search may skip over before it stops looking further.
constexpr float SplineEnlargeMaxSweep = 2.8274333f; // 0.9 pi
constexpr float SplineEnlargeTwoPi = 6.2831853f;

// A zero tangent marks an end without a direction constraint, hence the exact compare.
bool SplineEnlargeIsZero(const Vec2f &v) {
    return v.x == 0.0f && v.y == 0.0f;
}

// False for the uninitialized and undefined directions, for which the sector tests have no limit
// to choose.
bool SplineEnlargeTurnsWay(RotationDirection r) {
    return r == Clockwise || r == CounterClockwise;
}

// The angle an arc turn sweeps from its entry to its exit in its own sense.
float SplineEnlargeSweptAngle(const SplineTurn &turn) {
    const Vec3f &c = turn.m_bubble.m_center;
    const Vec2f u{turn.m_entryPos.x - c.x, turn.m_entryPos.y - c.y},
        v{turn.m_exitPos.x - c.x, turn.m_exitPos.y - c.y};
    // The order of the arguments sets the sense in which the angle is measured, so they are
    // swapped for a clockwise arc.
    return turn.m_bubble.m_rotationDirection == CounterClockwise ? CircleArcOrientedAngle(u, v)
                                                                 : CircleArcOrientedAngle(v, u);
}

// Turns the tangent by a quarter: (1, 0) gives (0, 1) on the left and (0, -1) on the right.
Vec2f SplineEnlargeSideNormal(const Vec2f &t, bool left) {
    return left ? Vec2f{-t.y, t.x} : Vec2f{t.y, -t.x};
}

// Builds a circle through the point at, with its centre one radius along normal: at (0, 0), normal
// (0, 1) and radius 2 give the centre (0, 2). The normal needs unit length, or the circle misses
// the point.
Bubble SplineEnlargeBubble(const Vec3f &at, const Vec2f &normal, float radius, RotationDirection rotation,
                           BubbleType type) {
    Bubble b;
    b.m_center = {at.x + radius * normal.x, at.y + radius * normal.y, at.z};
    b.m_radius = radius;
    b.m_rotationDirection = rotation;
    b.m_type = type;
    return b;
}

} // namespace

// Grows the turns in place, one profile radius after another from index 0 up, so a turn keeps the
// last radius that fitted. The radii are expected in ascending order: a radius not above the
// current one changes nothing, and the final check searches upwards. The list needs at least two
// turns; an empty profile leaves it as it is.
u32 CircleArcSplineComputer::EnlargeTurnList(const RadiusProfile &profile, u32 &warnings) {
    if (m_turnList.GetCount() < 2) {
        SPLINE_COMPUTER_LOG_ERROR(468, "TurnList is not valid.");
        return CircleArcSplineComputer_Failed_TurnListRadiusAdjustmentError;
    }
    const u32 k = u32(profile.m_values.GetSize());
    if (k == 0) return CircleArcSplineComputer_Success;
    u32 result = CircleArcSplineComputer_Success;
    // Both calls run before their results are combined, since a short-circuit would skip the end
    // constraint whenever the start one succeeded. At the first radius the constraint turns come
    // before the inner turns, at later radii after them.
    const bool a = TryToAddStartConstraintTurn(profile, 0, result, warnings);
    const bool b = TryToAddEndConstraintTurn(profile, 0, result, warnings);
    const bool done0 = !a && !b;
    for (u32 i = 0; i < k; ++i) {
        // A later pass counts as done until some turn takes the radius or already has one at least
        // as large. A pass in which every try fails therefore ends the loop, and larger radii are
        // not tried.
        bool done = i == 0 ? done0 : true;
        const float r = profile.m_values[i];
        // The list only shrinks while it is walked: at most its count of steps.
        u32 steps = m_turnList.GetCount();
        for (TurnNode *node = m_turnList.GetFirst(); node != m_turnList.GetEnd() && steps-- > 0;
             node = node->m_next) {
            SplineTurn &turn = node->m_value;
            if (turn.m_turnType != IntermediaryBubble) continue;
            Bubble candidate;
            // The middle point stays on the circle while the centre backs away from it: with
            // middle (3, 0) and direction (1, 0), radius 0.5 puts the centre at (2.5, 0) and
            // radius 1 at (2, 0).
            candidate.m_center = {turn.m_midPoint.x - r * turn.m_midDirection.x,
                                  turn.m_midPoint.y - r * turn.m_midDirection.y, turn.m_midPoint.z};
            candidate.m_radius = r;
            candidate.m_rotationDirection = turn.m_bubble.m_rotationDirection;
            candidate.m_type = UndefinedBubbleType;
            const u32 t = TryToEnlargeTurn(node, candidate, profile, i, result, warnings);
            if (t != 0) done = false;
            if (t == 0 && i == 0) {
                warnings |= CircleArcSplineComputer_RestrictedRadius;
                result = CircleArcSplineComputer_Warning;
            }
        }
        if (i > 0) {
            const bool s = TryToAddStartConstraintTurn(profile, i, result, warnings);
            const bool e = TryToAddEndConstraintTurn(profile, i, result, warnings);
            if (s || e) done = false;
        }
        if (done) break;
    }
    if (m_displayListManager) DisplayTurnList("3 - Enlarged TurnList", m_enlargedTurnListDisplay);

    // The list as it ended up decides the warnings.
    warnings = 0;
    result = CircleArcSplineComputer_Success;
    const SplineTurn &first = m_turnList.GetFirst()->m_value;
    const SplineTurn &last = m_turnList.GetLast()->m_value;
    // A start turn still of radius 0 has no arc to follow the tangent, so the path itself must
    // leave close to it. The factor 0.99 widens the tolerance: a cosine limit of 0.98 becomes
    // 0.9702.
    if (first.m_bubble.m_radius == 0.0f && !SplineEnlargeIsZero(m_startTangent) &&
        Bubble::Dot(first.m_exitDirection, m_startTangent) < 0.99f * m_cosAngleTolerance) {
        warnings = CircleArcSplineComputer_StartConstraint;
        result = CircleArcSplineComputer_Warning;
    }
    if (last.m_bubble.m_radius == 0.0f && !SplineEnlargeIsZero(m_endTangent) &&
        Bubble::Dot(last.m_entryDirection, m_endTangent) < 0.99f * m_cosAngleTolerance) {
        warnings |= CircleArcSplineComputer_EndConstraint;
        result = CircleArcSplineComputer_Warning;
    }
    for (TurnNode *node = m_turnList.GetFirst()->m_next; node != m_turnList.GetLast(); node = node->m_next) {
        const float radius = node->m_value.m_bubble.m_radius;
        // Finds the first profile value not below the radius. The exact compare works because
        // accepted radii are copied from the profile. With values 0.5, 1 and 2, a radius of 1
        // matches, while 0.7 stops at 1 and 3 runs off the end, and both of those set the warning.
        u32 j = 0;
        while (j < k && profile.m_values[j] < radius)
            ++j;
        if (j == k || profile.m_values[j] != radius) {
            warnings |= CircleArcSplineComputer_RestrictedRadius;
            result = CircleArcSplineComputer_Warning;
            break;
        }
    }
    return result;
}

// Tries to bring the path onto the end tangent by giving the last turn a circle that touches the
// tangent at the end position. Returns true when a circle was put in; false also covers a missing
// tangent, a direction already within tolerance and a turn that has this radius or more.
bool CircleArcSplineComputer::TryToAddEndConstraintTurn(const RadiusProfile &profile, u32 i, u32 &result,
                                                        u32 &warnings) {
    if (SplineEnlargeIsZero(m_endTangent) || m_turnList.GetCount() < 2) return false;
    TurnNode *last = m_turnList.GetLast();
    Vec2f onA, onB, d;
    Bubble::ComputeTangentPoints2d(last->m_prev->m_value.m_bubble, last->m_value.m_bubble, onA, onB, d);
    if (Bubble::Dot(d, m_endTangent) >= m_cosAngleTolerance) return false;
    // A positive cross product means the path must bend left to reach the tangent, so the circle
    // lies on the left and runs counterclockwise: with d (1, 0) and tangent (0, 1) its centre is
    // the end position plus r times (-1, 0).
    const bool left = Bubble::Cross(d, m_endTangent) > 0.0f;
    const Vec2f normal = SplineEnlargeSideNormal(m_endTangent, left);
    const float r = profile.m_values[i];
    u32 u = TryToEnlargeTurn(
        last, SplineEnlargeBubble(m_endPos, normal, r, left ? CounterClockwise : Clockwise, EndBubble),
        profile, i, result, warnings);
    // The circle on the other side, with the opposite sense, is a second choice, tried just while
    // the last turn is still a point; an arc already placed is not replaced by it.
    if (u == 0 && last->m_value.m_bubble.m_radius == 0.0f)
        u = TryToEnlargeTurn(last,
                             SplineEnlargeBubble(m_endPos, {-normal.x, -normal.y}, r,
                                                 left ? Clockwise : CounterClockwise, EndBubble),
                             profile, i, result, warnings);
    if (u == 1) return true;
    if (u == 0 && i == 0) {
        result = CircleArcSplineComputer_Warning;
        warnings |= CircleArcSplineComputer_EndConstraint;
    }
    return false;
}

bool CircleArcSplineComputer::TryToAddStartConstraintTurn(const RadiusProfile &profile, u32 i, u32 &result,
                                                          u32 &warnings) {
    if (SplineEnlargeIsZero(m_startTangent) || m_turnList.GetCount() < 2) return false;
    TurnNode *first = m_turnList.GetFirst();
    Vec2f onA, onB, d;
    Bubble::ComputeTangentPoints2d(first->m_value.m_bubble, first->m_next->m_value.m_bubble, onA, onB, d);
    if (Bubble::Dot(d, m_startTangent) >= m_cosAngleTolerance) return false;
    // The path bends from the tangent into d here, so the tangent comes first in the product. With
    // tangent (1, 0) and d (0, 1) the circle is on the left, centred r above the start.
    const bool left = Bubble::Cross(m_startTangent, d) > 0.0f;
    const Vec2f normal = SplineEnlargeSideNormal(m_startTangent, left);
    const float r = profile.m_values[i];
    u32 u = TryToEnlargeTurn(
        first, SplineEnlargeBubble(m_startPos, normal, r, left ? CounterClockwise : Clockwise, StartBubble),
        profile, i, result, warnings);
    if (u == 0 && first->m_value.m_bubble.m_radius == 0.0f)
        u = TryToEnlargeTurn(first,
                             SplineEnlargeBubble(m_startPos, {-normal.x, -normal.y}, r,
                                                 left ? Clockwise : CounterClockwise, StartBubble),
                             profile, i, result, warnings);
    if (u == 1) return true;
    if (u == 0 && i == 0) {
        result = CircleArcSplineComputer_Warning;
        warnings |= CircleArcSplineComputer_StartConstraint;
    }
    return false;
}

// Swaps a turn's circle for a larger candidate and joins it to its neighbours. Returns 1 when
// done, 0 when it does not fit and 2 when the turn is already at least as large. The searches and
// channel checks come before the first write to the list, so 0 and 2 leave the turns, result and
// warnings as they were.
u32 CircleArcSplineComputer::TryToEnlargeTurn(TurnNode *node, const Bubble &candidate,
                                              const RadiusProfile &profile, u32 i, u32 &result,
                                              u32 &warnings) {
    SplineTurn &turn = node->m_value;
    if (candidate.m_radius <= turn.m_bubble.m_radius) return 2;
    if (turn.m_bubble.m_rotationDirection == UninitializedRotationDirection) return 0;
    SplineTurn b(candidate, candidate.m_type);
    b.m_channel = turn.m_channel;
    Neighbour prev, next;
    if (!FindPreviousTurn(node, b, profile, i, prev)) return 0;
    // FindNextTurn follows the candidate's circle from its entry to learn in which channel section
    // the path leaves it, so the entry has to be in b before that call.
    b.m_entryPos = prev.m_connection.m_to;
    b.m_entrySectionIdx = prev.m_connection.m_toSectionIdx;
    if (!FindNextTurn(node, b, profile, i, next)) return 0;
    const TurnConnection &cin = prev.m_connection, &cout = next.m_connection;
    const float r = candidate.m_radius;
    // An arc is checked through the channel from its landing point to its departure point. Radius
    // 0 has no arc, so the straight line between the two is checked instead.
    if (r == CircleArcStraightRadius || r != 0.0f) {
        const Channel *channel = GetChannel();
        if (!channel || !CircleArcCanGoInChannel::CanGo(*channel, candidate, cin.m_to, cout.m_from,
                                                        cin.m_toSectionIdx, cout.m_fromSectionIdx))
            return 0;
    } else {
        u32 arrival = 0;
        if (!CanGoStraight(cin.m_to, cin.m_toSectionIdx, cout.m_from, arrival)) return 0;
    }

    // Success comes back only when no other flag is left, so clearing one constraint does not hide
    // another warning.
    const auto clearWarning = [&](u32 flag) {
        warnings &= ~flag;
        if (warnings == 0) result = CircleArcSplineComputer_Success;
    };
    // The turn's present bubble type picks the fixed points: a start turn keeps the start position
    // and tangent as its entry, an end turn the end position and tangent as its exit, an
    // intermediary turn takes both sides from the connections found. The type is written again
    // after each copy because the candidate may carry another.
    switch (turn.m_bubble.m_type) {
    case StartBubble:
        turn.m_bubble = candidate;
        turn.m_bubble.m_type = StartBubble;
        turn.SetAsArc(m_startPos, m_startChannelPos.m_sectionIdx, cout.m_from, cout.m_fromSectionIdx,
                      m_startTangent, cout.m_direction);
        if (turn.m_bubble.m_radius > 0.0f) clearWarning(CircleArcSplineComputer_StartConstraint);
        break;
    case EndBubble:
        turn.m_bubble = candidate;
        turn.m_bubble.m_type = EndBubble;
        turn.SetAsArc(cin.m_to, cin.m_toSectionIdx, m_endPos, m_endChannelPos.m_sectionIdx, cin.m_direction,
                      m_endTangent);
        if (turn.m_bubble.m_radius > 0.0f) clearWarning(CircleArcSplineComputer_EndConstraint);
        break;
    case IntermediaryBubble:
        turn.m_bubble = candidate;
        turn.m_bubble.m_type = IntermediaryBubble;
        turn.SetAsArc(cin.m_to, cin.m_toSectionIdx, cout.m_from, cout.m_fromSectionIdx, cin.m_direction,
                      cout.m_direction);
        break;
    default:
        return 0;
    }
    turn.m_radiusIdx = i;

    // Without a node the turn is itself the first and there is nothing before it to adjust.
    // Otherwise the neighbour's exit moves to where the new line leaves it, or the two would no
    // longer join.
    if (prev.m_node) {
        SplineTurn &p = prev.m_node->m_value;
        if (!SplineEnlargeIsZero(m_startTangent) && prev.m_node == m_turnList.GetFirst()) {
            // The search may have picked another circle, or a bare point, for the start; if not,
            // the start turn keeps its bubble and just gets a new exit. A start that ends up with
            // radius 0 raises the constraint warning again.
            if (prev.m_hasConstraint) {
                p.m_bubble = prev.m_constraint;
                p.m_radiusIdx = prev.m_constraintRadiusIdx;
            }
            p.m_bubble.m_type = StartBubble;
            p.SetAsArc(m_startPos, m_startChannelPos.m_sectionIdx, cin.m_from, cin.m_fromSectionIdx,
                       m_startTangent, cin.m_direction);
            if (p.m_bubble.m_radius > 0.0f) {
                clearWarning(CircleArcSplineComputer_StartConstraint);
            } else {
                warnings |= CircleArcSplineComputer_StartConstraint;
                result = CircleArcSplineComputer_Warning;
            }
        } else if (p.m_isArc) {
            p.SetAsArc(p.m_entryPos, p.m_entrySectionIdx, cin.m_from, cin.m_fromSectionIdx,
                       p.m_entryDirection, cin.m_direction);
        }
    }
    // The same on the far side with entry and exit exchanged: the neighbour's entry moves to where
    // the new line lands, and its exit stays.
    if (next.m_node) {
        SplineTurn &n = next.m_node->m_value;
        if (!SplineEnlargeIsZero(m_endTangent) && next.m_node == m_turnList.GetLast()) {
            if (next.m_hasConstraint) {
                n.m_bubble = next.m_constraint;
                n.m_radiusIdx = next.m_constraintRadiusIdx;
            }
            n.m_bubble.m_type = EndBubble;
            n.SetAsArc(cout.m_to, cout.m_toSectionIdx, m_endPos, m_endChannelPos.m_sectionIdx,
                       cout.m_direction, m_endTangent);
            if (n.m_bubble.m_radius > 0.0f) {
                clearWarning(CircleArcSplineComputer_EndConstraint);
            } else {
                warnings |= CircleArcSplineComputer_EndConstraint;
                result = CircleArcSplineComputer_Warning;
            }
        } else if (n.m_isArc) {
            n.SetAsArc(cout.m_to, cout.m_toSectionIdx, n.m_exitPos, n.m_exitSectionIdx, cout.m_direction,
                       n.m_exitDirection);
        }
    }
    // The turns the bigger circle passes go back to the pool.
    if (prev.m_node)
        while (node->m_prev != prev.m_node)
            m_turnList.Remove(node->m_prev);
    // The neighbour is read again after each removal: with turns A B C D, A enlarged and joined to
    // D, first B goes and then C. The enlarged node itself stays in the list, so the walk in
    // EnlargeTurnList can go on from it.
    if (next.m_node)
        while (node->m_next != next.m_node)
            m_turnList.Remove(node->m_next);
    return 1;
}

// Walks forward from node for a turn that b can be joined to by a straight line. ConnectToNextTurn
// judges each: 0 ends the search, 1 is remembered while the walk looks for a better one, 2 skips
// the turn and 3 stops. If no 0 turns up, the last remembered connection serves. A last turn under
// an end tangent is handled apart, since its circle may be replaced to suit b.
bool CircleArcSplineComputer::FindNextTurn(TurnNode *node, const SplineTurn &b, const RadiusProfile &profile,
                                           u32 i, Neighbour &out) {
    out = Neighbour();
    if (node == m_turnList.GetLast()) {
        if (SplineEnlargeIsZero(m_endTangent)) return false;
        // The last turn has no neighbour, so the connection shrinks to the end position with the
        // end tangent as its direction, and no node is set.
        out.m_connection.m_from = out.m_connection.m_to = m_endPos;
        out.m_connection.m_direction = m_endTangent;
        out.m_connection.m_fromSectionIdx = out.m_connection.m_toSectionIdx = m_endChannelPos.m_sectionIdx;
        return true;
    }
    float swept = 0.0f;
    bool recorded = false;
    Neighbour found;
    TurnNode *n = node->m_next;
    bool endHandling = false;
    // ConnectToNextTurn adds the angle of skipped arcs to swept, which ends the walk once too much
    // of the path would be passed over.
    for (u32 steps = m_turnList.GetCount();
         swept < SplineEnlargeMaxSweep && n != m_turnList.GetEnd() && steps-- > 0; n = n->m_next) {
        if (n == m_turnList.GetLast() && !SplineEnlargeIsZero(m_endTangent)) {
            endHandling = true;
            break;
        }
        TurnConnection c;
        const u32 v = ConnectToNextTurn(b, n->m_value, 0, swept, c);
        if (v == 0) {
            out.m_node = n;
            out.m_connection = c;
            return true;
        }
        if (v == 1) {
            recorded = true;
            found.m_node = n;
            found.m_connection = c;
        }
        if (v == 3) break;
    }
    const auto walkResult = [&]() {
        if (recorded) out = found;
        return recorded;
    };
    if (!endHandling) return walkResult();

    const SplineTurn &last = n->m_value;
    // An end arc already in place is kept if b's line reaches it, still has to bend to the end
    // tangent and bends the same way as before; the product is positive just when both cross
    // products have the same sign. Otherwise the enlargement is refused.
    if (last.m_bubble.m_radius > 0.0f) {
        TurnConnection c;
        if (ConnectToNextTurn(b, last, 1, swept, c) != 0 ||
            Bubble::Dot(c.m_direction, m_endTangent) >= m_cosAngleTolerance ||
            !(Bubble::Cross(last.m_entryDirection, m_endTangent) *
                  Bubble::Cross(c.m_direction, m_endTangent) >
              0.0f))
            return false;
        out.m_node = n;
        out.m_connection = c;
        return true;
    }
    Bubble point;
    point.m_center = m_endPos;
    point.m_rotationDirection = UndefinedRotationDirection;
    point.m_type = EndBubble;
    Vec2f d;
    if (!Bubble::ComputeTangentDirection(b.m_bubble, point, d)) return false;
    // If the line already runs along the tangent, or for the first turn at the first radius, the
    // end may stay a point without an arc.
    if ((node == m_turnList.GetFirst() && i == 0) || Bubble::Dot(d, m_endTangent) >= m_cosAngleTolerance) {
        if (ConnectToEndPoint(b, out)) {
            out.m_node = n;
            return true;
        }
        return walkResult();
    }
    const Vec2f &t = m_endTangent;
    const bool left = Bubble::Cross(d, t) > 0.0f;
    const Vec2f normal = SplineEnlargeSideNormal(t, left);
    // Goes from this pass's radius down to the smallest, so the largest end circle that connects
    // wins: i = 2 tries 2, 1, 0. The test before the decrement keeps the unsigned index from being
    // used below 0.
    for (u32 j = i + 1; j-- > 0;) {
        SplineTurn scratch(SplineEnlargeBubble(m_endPos, normal, profile.m_values[j],
                                               left ? CounterClockwise : Clockwise, EndBubble),
                           EndBubble);
        scratch.m_channel = b.m_channel;
        // Entry and exit both sit on the end position, so the mode 1 check follows the circle from
        // the landing point to the end.
        scratch.SetAsPoint(m_endPos, m_endChannelPos.m_sectionIdx, t, t);
        TurnConnection c;
        if (ConnectToNextTurn(b, scratch, 1, swept, c) == 0) {
            out.m_node = n;
            out.m_connection = c;
            out.m_hasConstraint = true;
            out.m_constraint = scratch.m_bubble;
            out.m_constraintRadiusIdx = j;
            return true;
        }
    }
    // Under an active end sector, a connection to an earlier turn is not accepted as a substitute.
    if (m_endSectorActive) return false;
    return walkResult();
}

// The mirror of FindNextTurn, walking back from node. It differs at the start turn: an arc there
// that does not suit b does not end the search, which can go on to other radii and to the bare
// start point.
bool CircleArcSplineComputer::FindPreviousTurn(TurnNode *node, const SplineTurn &b,
                                               const RadiusProfile &profile, u32 i, Neighbour &out) {
    out = Neighbour();
    if (node == m_turnList.GetFirst()) {
        if (SplineEnlargeIsZero(m_startTangent)) return false;
        out.m_connection.m_from = out.m_connection.m_to = m_startPos;
        out.m_connection.m_direction = m_startTangent;
        out.m_connection.m_fromSectionIdx = out.m_connection.m_toSectionIdx = m_startChannelPos.m_sectionIdx;
        return true;
    }
    float swept = 0.0f;
    bool recorded = false;
    Neighbour found;
    TurnNode *p = node->m_prev;
    bool startHandling = false;
    for (u32 steps = m_turnList.GetCount();
         swept < SplineEnlargeMaxSweep && p != m_turnList.GetEnd() && steps-- > 0; p = p->m_prev) {
        if (p == m_turnList.GetFirst() && !SplineEnlargeIsZero(m_startTangent)) {
            startHandling = true;
            break;
        }
        TurnConnection c;
        const u32 v = ConnectFromPreviousTurn(p->m_value, b, 0, swept, c);
        if (v == 0) {
            out.m_node = p;
            out.m_connection = c;
            return true;
        }
        if (v == 1) {
            recorded = true;
            found.m_node = p;
            found.m_connection = c;
        }
        if (v == 3) break;
    }
    const auto walkResult = [&]() {
        if (recorded) out = found;
        return recorded;
    };
    if (!startHandling) return walkResult();

    const SplineTurn &first = p->m_value;
    bool connectedInA = false;
    if (first.m_bubble.m_radius > 0.0f) {
        TurnConnection c;
        connectedInA = ConnectFromPreviousTurn(first, b, 1, swept, c) == 0;
        if (connectedInA && Bubble::Dot(c.m_direction, m_startTangent) < m_cosAngleTolerance &&
            Bubble::Cross(first.m_exitDirection, m_startTangent) *
                    Bubble::Cross(c.m_direction, m_startTangent) >
                0.0f) {
            out.m_node = p;
            out.m_connection = c;
            return true;
        }
    }
    Bubble point;
    point.m_center = m_startPos;
    point.m_rotationDirection = UndefinedRotationDirection;
    point.m_type = StartBubble;
    Vec2f d;
    if (!Bubble::ComputeTangentDirection(point, b.m_bubble, d)) return false;
    if (Bubble::Dot(d, m_startTangent) < m_cosAngleTolerance) {
        const Vec2f &t = m_startTangent;
        const bool left = Bubble::Cross(t, d) > 0.0f;
        const Vec2f normal = SplineEnlargeSideNormal(t, left);
        // A start arc is not taken below the radius it already has: with m_radiusIdx 1 and i = 3
        // the tries are 3, 2, 1. A start that is a point goes down to index 0.
        const u32 lowest = first.m_bubble.m_radius > 0.0f && first.m_radiusIdx <= i ? first.m_radiusIdx : 0;
        for (u32 j = i + 1; j-- > lowest;) {
            SplineTurn scratch(SplineEnlargeBubble(m_startPos, normal, profile.m_values[j],
                                                   left ? CounterClockwise : Clockwise, StartBubble),
                               StartBubble);
            scratch.m_channel = b.m_channel;
            scratch.SetAsPoint(m_startPos, m_startChannelPos.m_sectionIdx, t, t);
            TurnConnection c;
            if (ConnectFromPreviousTurn(scratch, b, 1, swept, c) == 0) {
                out.m_node = p;
                out.m_connection = c;
                out.m_hasConstraint = true;
                out.m_constraint = scratch.m_bubble;
                out.m_constraintRadiusIdx = j;
                return true;
            }
        }
        // No start circle connected. Without a start sector the result of the walk decides; with
        // one, the bare start point is tried, provided the start's present arc did connect to b.
        if (!m_startSectorActive) return walkResult();
        if (!connectedInA) return false;
    }
    if (ConnectToStartPoint(b, out)) {
        out.m_node = p;
        return true;
    }
    return walkResult();
}

// Tests a line from circle b to the turn n along their common tangent and through the channel.
// Returns 0 for a good connection, 1 for a usable one that a 0 should beat, 2 for a turn to skip
// and 3 for a dead end; out is written for 0 and 1. Mode 0 fits the line to the arc n has, mode 1
// takes n as a new end turn to be followed from the landing point.
u32 CircleArcSplineComputer::ConnectToNextTurn(const SplineTurn &b, const SplineTurn &n, u32 mode,
                                               float &swept, TurnConnection &out) const {
    const RotationDirection rb = b.m_bubble.m_rotationDirection, rn = n.m_bubble.m_rotationDirection;
    const float limit = SplineEnlargeTwoPi - m_sinAngleTolerance / 2.0f;
    Vec3f onB, onN;
    Vec2f d;
    if (!Bubble::ComputeTangentPoints(b.m_bubble, n.m_bubble, onB, onN, d)) {
        // Without a common tangent, an arc of the same sense can be skipped and its angle counted.
        // A sweep within a hair of a full circle is left out of the sum, as it would use up the
        // search limit at once.
        if (rn == rb && n.m_bubble.m_radius != 0.0f && n.m_isArc) {
            const float a = SplineEnlargeSweptAngle(n);
            if (a < limit) swept += a;
            return 2;
        }
        return 3;
    }
    // A start circle may be left only within the sector between the start tangent and the limit
    // for its sense, and an end circle entered only between its limit and the end tangent; class 4
    // is refused.
    if (m_startSectorActive && b.m_bubble.m_type == StartBubble && SplineEnlargeTurnsWay(rb) &&
        ClassifyDirectionInSector(m_startTangent,
                                  rb == Clockwise ? m_startLimitClockwise : m_startLimitCounterClockwise, rb,
                                  d, m_sinAngleTolerance) == 4)
        return 3;
    if (m_endSectorActive && n.m_turnType == EndBubble && SplineEnlargeTurnsWay(rn) &&
        ClassifyDirectionInSector(rn == Clockwise ? m_endLimitCounterClockwise : m_endLimitClockwise,
                                  m_endTangent, rn, d, m_sinAngleTolerance) == 4)
        return 3;
    u32 c = 0;
    // For two arcs of the same sense the line has to land within the sweep n already has, so its
    // direction is compared with n's entry and exit directions.
    if (mode == 0 && rn == rb && n.m_isArc) {
        c = ClassifyDirectionInSector(n.m_entryDirection, n.m_exitDirection, rn, d, m_sinAngleTolerance);
        if (c == 4) {
            const bool alongExit = Bubble::Dot(d, n.m_exitDirection) > 0.0f &&
                                   std::fabs(Bubble::Cross(d, n.m_exitDirection)) < m_sinAngleTolerance;
            if (n.m_bubble.m_radius != 0.0f && !alongExit) {
                const float a = SplineEnlargeSweptAngle(n);
                if (a < limit) swept += a;
                return 2;
            }
            return 3;
        }
        // A direction already past n's exit skips n: for a counterclockwise n with exit (0, 1), a
        // line along (-0.01, 1) gives -0.01.
        if ((c == 1 || c == 3) &&
            Bubble::Cross(d, n.m_exitDirection) * (rb == CounterClockwise ? 1.0f : -1.0f) < 0.0f)
            return 2;
    }
    // Each check hands on the channel section the next one needs: along b to the tangent point,
    // straight across to n, then along n to its exit.
    u32 fromSection = 0, arrival = 0;
    if (!FindSectionAlongBubble(b.m_bubble, b.m_entryPos, b.m_entrySectionIdx, onB, fromSection)) return 3;
    if (!CanGoStraight(onB, fromSection, onN, arrival)) return 3;
    if ((rn != rb || mode == 1) &&
        !CanGoAlongSection(n.m_bubble, onN, n.m_exitPos, arrival, n.m_exitSectionIdx))
        return 3;
    out = {onB, onN, d, fromSection, arrival};
    return c == 1 || c == 3 ? 1 : 0;
}

// The mirror of ConnectToNextTurn for a line from p to b, with the same return codes. Here p's
// entry stays fixed and its exit moves, so directions are compared with the entry, and the channel
// check follows p's circle from its entry to the tangent point.
u32 CircleArcSplineComputer::ConnectFromPreviousTurn(const SplineTurn &p, const SplineTurn &b, u32 mode,
                                                     float &swept, TurnConnection &out) const {
    const RotationDirection rb = b.m_bubble.m_rotationDirection, rp = p.m_bubble.m_rotationDirection;
    const float limit = SplineEnlargeTwoPi - m_sinAngleTolerance / 2.0f;
    Vec3f onP, onB;
    Vec2f d;
    if (!Bubble::ComputeTangentPoints(p.m_bubble, b.m_bubble, onP, onB, d)) {
        if (rp == rb && p.m_bubble.m_radius != 0.0f && p.m_isArc) {
            const float a = SplineEnlargeSweptAngle(p);
            if (a < limit) swept += a;
            return 2;
        }
        return 3;
    }
    if (m_startSectorActive && p.m_turnType == StartBubble && SplineEnlargeTurnsWay(rp) &&
        ClassifyDirectionInSector(m_startTangent,
                                  rp == Clockwise ? m_startLimitClockwise : m_startLimitCounterClockwise, rp,
                                  d, m_sinAngleTolerance) == 4)
        return 3;
    if (m_endSectorActive && b.m_bubble.m_type == EndBubble && SplineEnlargeTurnsWay(rb) &&
        ClassifyDirectionInSector(rb == Clockwise ? m_endLimitCounterClockwise : m_endLimitClockwise,
                                  m_endTangent, rb, d, m_sinAngleTolerance) == 4)
        return 3;
    u32 c = 0;
    if (mode == 0 && rp == rb && p.m_isArc) {
        c = ClassifyDirectionInSector(p.m_entryDirection, p.m_exitDirection, rp, d, m_sinAngleTolerance);
        if (c == 4) {
            const bool alongEntry = Bubble::Dot(d, p.m_entryDirection) > 0.0f &&
                                    std::fabs(Bubble::Cross(d, p.m_entryDirection)) < m_sinAngleTolerance;
            if (p.m_bubble.m_radius != 0.0f && !alongEntry) {
                const float a = SplineEnlargeSweptAngle(p);
                if (a < limit) swept += a;
                return 2;
            }
            return 3;
        }
        // A direction still short of p's entry skips p: for a counterclockwise p with entry (0,
        // 1), a line along (0.01, 1) gives 0.01.
        if ((c == 1 || c == 2) &&
            Bubble::Cross(d, p.m_entryDirection) * (rb == CounterClockwise ? 1.0f : -1.0f) > 0.0f)
            return 2;
    }
    u32 fromSection = 0, arrival = 0;
    if (!FindSectionAlongBubble(p.m_bubble, p.m_entryPos, p.m_entrySectionIdx, onP, fromSection)) return 3;
    if (!CanGoStraight(onP, fromSection, onB, arrival)) return 3;
    if ((rp != rb || mode == 1) &&
        !CanGoAlongSection(p.m_bubble, p.m_entryPos, onP, p.m_entrySectionIdx, fromSection))
        return 3;
    out = {onP, onB, d, fromSection, arrival};
    return c == 1 || c == 2 ? 1 : 0;
}

// Lets the path reach the end position as a bare point. The point takes the line's own direction
// as entry and exit, so it asks for no bend, and m_hasConstraint makes TryToEnlargeTurn put it in
// place of the last turn's circle. On failure out is untouched; on success the caller fills in the
// node.
bool CircleArcSplineComputer::ConnectToEndPoint(const SplineTurn &b, Neighbour &out) const {
    Bubble point;
    point.m_center = m_endPos;
    point.m_rotationDirection = UndefinedRotationDirection;
    point.m_type = EndBubble;
    Vec2f d;
    if (!Bubble::ComputeTangentDirection(b.m_bubble, point, d)) return false;
    SplineTurn end(point, EndBubble);
    end.m_channel = b.m_channel;
    end.SetAsPoint(m_endPos, m_endChannelPos.m_sectionIdx, d, d);
    float swept = 0.0f;
    TurnConnection c;
    if (ConnectToNextTurn(b, end, 1, swept, c) != 0) return false;
    out.m_connection = c;
    out.m_hasConstraint = true;
    out.m_constraint = point;
    out.m_constraintRadiusIdx = SplineTurn::NoIndex;
    return true;
}

// The same for the start position, with the line running from the point to b. NoIndex records that
// the point's radius comes from no profile entry.
bool CircleArcSplineComputer::ConnectToStartPoint(const SplineTurn &b, Neighbour &out) const {
    Bubble point;
    point.m_center = m_startPos;
    point.m_rotationDirection = UndefinedRotationDirection;
    point.m_type = StartBubble;
    Vec2f d;
    if (!Bubble::ComputeTangentDirection(point, b.m_bubble, d)) return false;
    SplineTurn start(point, StartBubble);
    start.m_channel = b.m_channel;
    start.SetAsPoint(m_startPos, m_startChannelPos.m_sectionIdx, d, d);
    float swept = 0.0f;
    TurnConnection c;
    if (ConnectFromPreviousTurn(start, b, 1, swept, c) != 0) return false;
    out.m_connection = c;
    out.m_hasConstraint = true;
    out.m_constraint = point;
    out.m_constraintRadiusIdx = SplineTurn::NoIndex;
    return true;
}

} // namespace Ostra
