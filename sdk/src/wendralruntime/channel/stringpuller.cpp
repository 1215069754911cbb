/*
 * Pulls a string from the start bubbles to the end bubbles, one pivot at a time, and appends the
 * wrapped bubbles to a StringPullResult. A step in RunFromCurrentPivot locates the pivot's range,
 * runs a funnel, chooses the next pivot and pulls locally; each stage reads members the one before
 * it wrote, so the order is fixed. The next pivot's range and direction carry over to the
 * following step. Initialize comes first, then Advance is called with the same result for as long
 * as the status stays Status_Running.
 */
#include "wendralruntime/channel/stringpuller.h"

#include "wendralruntime/navmesh/intersections/directionsector.h"

#include <cmath>

namespace Ostra {

namespace {

bool IsClosed(FunnelStatus s) {
    return s == FunnelClosedOnRightEdge || s == FunnelClosedOnLeftEdge;
}

// Seen from `reference`, how far d turns in the rotation's sense, in [0, 2pi).
float TurnFrom(const Vec2f &reference, const Vec2f &d, u32 rotation) {
    // The angle is flipped for clockwise so that it grows with the turn. From (1, 0) to (0, 1) is
    // a quarter turn counter-clockwise; clockwise it is -pi/2, which becomes three quarters of a
    // turn.
    const float c = Bubble::Cross(reference, d);
    float a = std::atan2(rotation == CounterClockwise ? c : -c, Bubble::Dot(reference, d));
    if (a < 0.0f) a += 6.2831855f;
    return a;
}

// Corners met again by a later strip edge repeat a bubble: the string wraps it once.
bool SameDisk(const Bubble &a, const Bubble &b) {
    // Exact float compares: disks that differ by mere rounding count as two.
    return a.m_center.x == b.m_center.x && a.m_center.y == b.m_center.y && a.m_radius == b.m_radius &&
           a.m_rotationDirection == b.m_rotationDirection;
}

} // namespace

// Start and end bubbles get 3 whatever their rotation. Intermediary ones get 1 for
// counter-clockwise and 2 for clockwise, and 0 means no usable side, which makes ComputePivotRange
// fail.
u32 StringPuller::SideCode(const Bubble &b) {
    if (b.m_type == StartBubble || b.m_type == EndBubble) return 3;
    if (b.m_type != IntermediaryBubble) return 0;
    return b.m_rotationDirection == CounterClockwise ? 1 : b.m_rotationDirection == Clockwise ? 2 : 0;
}

void StringPuller::Reset() {
    m_bubbles = nullptr;
    m_bubbleCount = 0;
    m_tolerance = 0.01f;
    m_currentPivot = m_firstInRange = m_nextFirstInRange = None;
    // Advance rejects this state, so a new Initialize is required after Reset.
    m_status = Status_NotInitialized;
    EmptyKeepingStorage(m_funnelCandidates);
    EmptyKeepingStorage(m_tangentCandidates);
    EmptyKeepingStorage(m_candidateTangents);
    EmptyKeepingStorage(m_candidateOrder);
    EmptyKeepingStorage(m_candidateKeys);
    EmptyKeepingStorage(m_localBubbles);
}

void StringPuller::Release() {
    Reset();
    m_funnelCandidates.ClearAndRelease();
    m_tangentCandidates.ClearAndRelease();
    m_candidateTangents.ClearAndRelease();
    m_candidateOrder.ClearAndRelease();
    m_candidateKeys.ClearAndRelease();
    m_localBubbles.ClearAndRelease();
    // Reset does not touch the local pull's storage, so it is released separately.
    m_pullWork.m_nodes.ClearAndRelease();
    m_pullWork.m_stack.ClearAndRelease();
}

void StringPuller::Initialize(const BubbleArray *bubbles, DisplayListManager *manager, bool visualDebug) {
    m_bubbles = bubbles;
    // The array is not copied and must outlive the pull. Null gives a count of 0, which Advance
    // reports as bad input.
    m_bubbleCount = bubbles ? bubbles->GetCount() : 0;
    m_status = Status_Running;
    m_name = "StringPuller";
    // The second of the two start bubbles. Its side code 3 makes the range the pivot itself, so
    // the range lookup does not read the entry direction yet.
    m_currentPivot = 1;
    m_pivotSideCode = 3;
    m_rangeFromNext = false;
    m_entryDirection = Vec2f();
    m_loopCount = 0;
    m_displayListManager = manager;
    m_visualDebug = visualDebug && manager;
}

u32 StringPuller::Advance(StringPullResult &result, u32 maxPivots) {
    // Four bubbles at least: the two start and the two end bubbles.
    if (m_status != Status_Running || m_bubbleCount < 4) {
        // Also reached by a call after Done or an error, which replaces that status, so a caller
        // must stop once the status is no longer running.
        m_status = Status_BadInput;
        return m_status;
    }
    if (m_currentPivot == 1) result.Clear();
    // Ends when the pivot is one of the last two bubbles: with 10 bubbles, steps run while the
    // pivot is below 8.
    for (u32 steps = 0; m_currentPivot < m_bubbleCount - 2; ++steps) {
        // Pauses with the status still running. The progress lives in members, so the next call
        // resumes here; a maxPivots of 0 takes no step.
        if (steps == maxPivots) return m_status;
        ++m_loopCount;
        DrawLoopIndex();
        if (!RunFromCurrentPivot(result)) {
            if (m_status == Status_Running) {
                DrawFunnelError(
                    "RunFromCurrentPivot failed but m_result has not been set to an error value.");
                m_status = Status_StepFailed;
            }
            return m_status;
        }
    }
    // The edges are computed once, after the last pivot's bubbles are in the result.
    m_status = result.ComputeEdges() ? Status_Done : Status_StepFailed;
    return m_status;
}

bool StringPuller::RunFromCurrentPivot(StringPullResult &result) {
    // The next pivot's range was located along the same entry direction at the previous step.
    const bool rangeKnown = m_rangeFromNext && m_entryDirection.x == m_nextEntryDirection.x &&
                            m_entryDirection.y == m_nextEntryDirection.y;
    // If the last local pull wrapped nothing between the pivots, both directions come from the
    // same tangent and match exactly. A bubble in between can bend the entry, and the range
    // depends on it, so it is then located again.
    if (rangeKnown) {
        m_firstInRange = m_nextFirstInRange;
        m_lastInRange = m_nextLastInRange;
    }
    // Dropped before the step runs, so a failed step cannot leave an old range marked as usable.
    m_rangeFromNext = false;
    if ((!rangeKnown && !ComputePivotRange(m_currentPivot, m_pivotSideCode, m_entryDirection, m_firstInRange,
                                           m_lastInRange, Status_PivotRangeError)) ||
        !RunFunnel() || !FindNextPivot())
        return false;
    // A pivot that does not move on would be found again at every call.
    if (m_nextPivot <= m_currentPivot || m_nextPivot >= m_bubbleCount) return false;
    if (!PullLocally(result)) return false;
    // The pivot moves only after the local pull, which still needs the old pivot and its side.
    m_currentPivot = m_nextPivot;
    m_pivotSideCode = m_nextPivotSideCode;
    m_rangeFromNext = true;
    if (result.m_bubbles.IsEmpty() ||
        !Bubble::ComputeTangentDirection(result.m_bubbles.Back(), At(m_currentPivot), m_entryDirection))
        return false;
    // A wrapped bubble on the pivot's own centre leaves no direction: the string arrives as it left
    // the previous pivot.
    if (m_entryDirection.x == 0.0f && m_entryDirection.y == 0.0f) m_entryDirection = m_nextEntryDirection;
    // The local pull leaves out its second pivot, which the next step appends as its first. The
    // string stops at an end bubble, so that one is appended here.
    if (At(m_currentPivot).m_type == EndBubble) return result.PushBack(At(m_currentPivot), m_currentPivot);
    return true;
}

bool StringPuller::Fail(u32 status) {
    m_status = status;
    return false;
}

bool StringPuller::ComputePivotRange(u32 pivot, u32 sideCode, const Vec2f &entry, u32 &first, u32 &last,
                                     u32 errorStatus) {
    if (sideCode == 0) return Fail(errorStatus);
    if (sideCode == 3) {
        first = last = pivot;
        return true;
    }
    // The entry direction turned a quarter turn towards the other side of the channel: (1, 0)
    // becomes (0, -1) for side 1 and (0, 1) for side 2.
    const Vec2f probe = sideCode == 1 ? Vec2f{entry.y, -entry.x} : Vec2f{-entry.y, entry.x};
    const BubbleLocation at = m_bubbles->LocateDirection(pivot, probe);
    switch (at.m_kind) {
    case BubbleLocation::Range:
        first = at.m_first;
        last = at.m_last;
        return true;
    // Reaching an extremity gives a range of one bubble: the first of the array here, the last for
    // End.
    case BubbleLocation::Start:
        first = last = 0;
        return true;
    case BubbleLocation::End:
        first = last = m_bubbleCount - 1;
        return true;
    default:
        DrawLocationError(pivot, probe, at.m_kind);
        return Fail(errorStatus);
    }
}

bool StringPuller::RunFunnel() {
    EmptyKeepingStorage(m_funnelCandidates);
    BubbleToCornerFunnel &f = m_funnel;
    f.m_bubbles = &m_bubbles->m_bubbles;
    f.m_displayEnabled = m_visualDebug;
    f.m_displayListManager = m_displayListManager;
    f.m_displayGroupName = m_name;
    f.Initialize(m_currentPivot, m_entryDirection, m_tolerance);

    // Corners of the other side behind the pivot that the string may still meet.
    for (u32 j = m_lastInRange; j < m_currentPivot; ++j) {
        if (SideCode(At(j)) == m_pivotSideCode) continue;
        if (f.Update(j, m_funnelCandidates) == FunnelError) return Fail(Status_FunnelError);
    }
    if (IsClosed(f.m_status)) {
        DrawFunnelError("BubbleToCornerFunnel from bubble #%u is closed before adding any same side corner.");
        return Fail(Status_FunnelError);
    }
    // The funnel bounds its left with counter-clockwise bubbles, end bubbles included.
    bool leftUpdatedLast = false;
    const FunnelStatus s =
        f.UpdateRange(m_currentPivot + 1, m_bubbleCount, m_funnelCandidates, leftUpdatedLast);
    if (s == FunnelError) return Fail(Status_FunnelError);
    if (IsClosed(s)) {
        // The edge the funnel closed on gives the string's direction, its start on the pivot and
        // the corner that bounds the search for the next pivot.
        const FunnelEdge &e = s == FunnelClosedOnRightEdge ? f.m_rightEdge : f.m_leftEdge;
        m_funnelResult = {m_currentPivot, e.m_direction, e.m_length, e.m_cornerIdx, e.m_start};
        return true;
    }
    if (!f.m_leftEdge.m_isValid && !f.m_rightEdge.m_isValid) {
        DrawFunnelError("BubbleToCornerFunnel from bubble #%u is not initialized after adding last corner.");
        return Fail(Status_FunnelError);
    }
    // Nothing closed the funnel, so the edge updated last is taken, or the other one if that is
    // not valid. The check above leaves at least one valid.
    const bool useLeft = f.m_leftEdge.m_isValid && (leftUpdatedLast || !f.m_rightEdge.m_isValid);
    const FunnelEdge &e = useLeft ? f.m_leftEdge : f.m_rightEdge;
    m_funnelResult = {m_currentPivot, e.m_direction, e.m_length, e.m_cornerIdx, e.m_start};
    // An open funnel is accepted only when its edge leads to one of the last two bubbles.
    if (e.m_cornerIdx >= m_bubbleCount - 2) return true;
    DrawFunnelError("BubbleToCornerFunnel from bubble #%u is not closed after adding last corner.");
    return Fail(Status_FunnelError);
}

bool StringPuller::CollectTangentCandidates() {
    EmptyKeepingStorage(m_tangentCandidates);
    const Bubble &pivot = At(m_currentPivot);
    for (u32 idx : m_funnelCandidates) {
        // Point corners are left out, so in a corridor made of them the list stays empty and
        // FindNextPivot goes by the closing corner.
        if (At(idx).m_radius == 0.0f) continue;
        Vec2f d;
        if (!Bubble::ComputeTangentDirection(pivot, At(idx), d)) return Fail(Status_StepFailed);
        // The sector runs from the entry direction to the funnel's in the pivot's own rotation
        // sense, and 4 is the one result that rejects a candidate.
        if (ClassifyDirectionInSector(m_entryDirection, m_funnelResult.m_direction, pivot.m_rotationDirection,
                                      d, 0.1f * m_tolerance) != 4)
            m_tangentCandidates.PushBack(idx);
    }
    return true;
}

bool StringPuller::AddBubblesInsideFunnel(u32 rotation) {
    const u32 closing = m_funnelResult.m_closingIdx;
    const Vec2f &fd = m_funnelResult.m_direction;
    const Bubble &c = At(closing);
    const u32 closingSide = SideCode(c);
    // The funnel direction's normal, on the side where bubbles of this rotation are searched: for
    // (1, 0) it is (0, 1) counter-clockwise and (0, -1) clockwise.
    const Vec2f n = rotation == CounterClockwise ? Vec2f{-fd.y, fd.x} : Vec2f{fd.y, -fd.x};
    // On the pivot's own side CollectTangentCandidates has already weighed the funnel's
    // candidates, so the search starts after the last of them. On the other side it starts at the
    // end of the pivot's range, which may lie behind the pivot.
    const u32 begin = At(m_currentPivot).m_rotationDirection == rotation
                          ? (m_funnelCandidates.IsEmpty() ? m_currentPivot : m_funnelCandidates.Back()) + 1
                          : m_lastInRange;
    const bool closingBounds = c.m_rotationDirection == rotation || closingSide == 3;
    // The range across from the closing corner bounds the search on the other side; it is located
    // only once a bubble could be taken (none in corridors of point corners).
    u32 end = closing;
    bool located = closingBounds;
    const Vec3f &apex = m_funnelResult.m_start; // where the string leaves the pivot
    for (u32 k = begin; k < end; ++k) {
        const Bubble &b = At(k);
        if (k == m_currentPivot || b.m_radius == 0.0f || b.m_rotationDirection != rotation) continue;
        const Vec2f p{b.m_center.x - apex.x, b.m_center.y - apex.y};
        // With a radius of 2, a centre 0.5 to the side is taken because its disk cuts the funnel
        // line, while one at 2 only touches it and is dropped. Along the line the centre must lie
        // strictly between the string's start and the funnel's extent.
        const float across = Bubble::Dot(p, n), along = Bubble::Dot(p, fd);
        if (across < 0.0f || across >= b.m_radius || along <= 0.0f || along >= m_funnelResult.m_extent)
            continue;
        if (!located) {
            located = true;
            const Vec2f probe = closingSide == 1 ? Vec2f{fd.y, -fd.x} : Vec2f{-fd.y, fd.x};
            const BubbleLocation at = m_bubbles->LocateDirection(closing, probe);
            // Kinds below Range are failures, and Range, Start and End must not sort below it, or
            // the tests here break. No status is set, so Advance turns this failure into
            // Status_StepFailed.
            if (at.m_kind < BubbleLocation::Range) {
                DrawLocationError(closing, probe, at.m_kind);
                return false;
            }
            end = at.m_kind == BubbleLocation::Range   ? at.m_first
                  : at.m_kind == BubbleLocation::Start ? 0
                                                       : m_bubbleCount - 1;
            // The bound can lie at or before the very bubble that prompted the lookup, which is
            // then out of range too.
            if (k >= end) break;
        }
        // Looking from the bubble back across the funnel must find a range or an extremity;
        // otherwise the bubble is passed over without an error.
        if (m_bubbles->LocateDirection(k, {-n.x, -n.y}).m_kind >= BubbleLocation::Range)
            m_tangentCandidates.PushBack(k);
    }
    return true;
}

bool StringPuller::AddClosingCandidates(u32 closing, u32 rotation) {
    // Pushed before the lookup, so the closing corner remains a candidate when the lookup fails.
    // That failure is drawn but does not stop the pull.
    m_tangentCandidates.PushBack(closing);
    const uptr located = m_tangentCandidates.GetSize();
    const Vec2f &fd = m_funnelResult.m_direction;
    if (!m_bubbles->AddLocatedCandidates(closing, fd, rotation, m_tangentCandidates)) {
        DrawLocationError(closing, fd, BubbleLocation::Error);
        return true;
    }
    // The string reaches the closing corner after the funnel's extent: a bubble whose disk starts
    // beyond that along the funnel cannot be wrapped first.
    const Vec3f &apex = m_funnelResult.m_start; // where the string leaves the pivot
    uptr kept = located;
    for (uptr i = located; i < m_tangentCandidates.GetSize(); ++i) {
        const Bubble &b = At(m_tangentCandidates[i]);
        const float along = Bubble::Dot({b.m_center.x - apex.x, b.m_center.y - apex.y}, fd);
        // With an extent of 10 and a radius of 2, a centre 11 along starts at 9 and is kept, while
        // one 13 along starts at 11 and is dropped. Kept entries shift down in place, and those
        // before located are not tested.
        if (along - b.m_radius <= m_funnelResult.m_extent)
            m_tangentCandidates[kept++] = m_tangentCandidates[i];
    }
    while (m_tangentCandidates.GetSize() > kept)
        m_tangentCandidates.PopBack();
    return true;
}

bool StringPuller::FindNextPivot() {
    const u32 closing = m_funnelResult.m_closingIdx;
    const Bubble &c = At(closing);
    const Vec2f &fd = m_funnelResult.m_direction;
    u32 side = 0;
    // A bubble on the pivot's own side is preferred, as the string goes on turning the same way
    // around it. A start pivot has no side of its own and skips this pass.
    if (m_pivotSideCode != 3) {
        if (!CollectTangentCandidates()) return false;
        if (!m_tangentCandidates.IsEmpty()) {
            const u32 rotation = At(m_currentPivot).m_rotationDirection;
            if (!AddBubblesInsideFunnel(rotation)) return false;
            if (closing >= m_bubbleCount - 2)
                m_tangentCandidates.PushBack(closing);
            else if (c.m_rotationDirection == rotation)
                AddClosingCandidates(closing, rotation);
            side = m_pivotSideCode;
        }
    }
    // Nothing was found on the pivot's own side, so the closing corner decides: an end bubble
    // becomes the next pivot directly, and an intermediary one sets the turn by which candidates
    // are ordered.
    if (side == 0) {
        switch (c.m_type) {
        case StartBubble:
            return Fail(Status_FunnelError);
        case EndBubble:
            m_nextPivot = closing;
            m_nextPivotSideCode = 3;
            return Bubble::ComputeTangentDirection(At(m_currentPivot), c, m_nextEntryDirection);
        case IntermediaryBubble:
            break;
        default:
            return Fail(Status_BadInput);
        }
        side = SideCode(c);
        // Needed for a start pivot, which skipped the first pass; for the others the list comes
        // out empty as before.
        if (!CollectTangentCandidates()) return false;
        if (m_tangentCandidates.IsEmpty()) {
            if (!AddBubblesInsideFunnel(c.m_rotationDirection)) return false;
            AddClosingCandidates(closing, c.m_rotationDirection);
        }
    }
    m_nextPivot = GetNextTangentBubbleIdx(side, fd);
    // No status is set here either, so Advance reports Status_StepFailed.
    if (m_nextPivot == None) return false;
    m_nextPivotSideCode = SideCode(At(m_nextPivot));
    // Used to locate the next pivot's range, and compared at the following step with the direction
    // in which the string really arrives.
    return Bubble::ComputeTangentDirection(At(m_currentPivot), At(m_nextPivot), m_nextEntryDirection);
}

u32 StringPuller::GetNextTangentBubbleIdx(u32 sideCode, const Vec2f &r) {
    // The string moves on: the range located around a closing corner may reach back over the pivot
    // (no corner across from it between the one before the pivot and the one after the closing
    // corner), and the pivot or a bubble behind it would end the pull.
    uptr ahead = 0;
    // Compacts in place and keeps the order. If no candidate lies ahead, the loops below do
    // nothing and None is returned.
    for (uptr i = 0; i < m_tangentCandidates.GetSize(); ++i)
        if (m_tangentCandidates[i] > m_currentPivot) m_tangentCandidates[ahead++] = m_tangentCandidates[i];
    while (m_tangentCandidates.GetSize() > ahead)
        m_tangentCandidates.PopBack();
    const u32 n = u32(m_tangentCandidates.GetSize());
    EmptyKeepingStorage(m_candidateTangents);
    EmptyKeepingStorage(m_candidateOrder);
    EmptyKeepingStorage(m_candidateKeys);
    const Bubble &pivot = At(m_currentPivot);
    // Turning left the string meets first the candidate whose tangent lies furthest right, and the
    // mirror turning right: candidates sort by how far they turn with the turn, from the opposite of
    // the funnel's direction turned one degree with the turn. Tangents past that degree (bubbles
    // located beyond the closing corner) so sort last, not first.
    const float s = sideCode == 1 ? 0.017452406f : -0.017452406f, cs = 0.9998477f;
    // For r = (1, 0) and a left turn, ref points at 181 degrees. A tangent along r gets a key of
    // 179 degrees, one 30 degrees to the right 149 and one 5 degrees to the left 184, so the
    // rightmost comes first.
    const Vec2f ref{-(r.x * cs - r.y * s), -(r.x * s + r.y * cs)};
    const u32 rotation = sideCode == 1 ? CounterClockwise : Clockwise;
    for (u32 i = 0; i < n; ++i) {
        TangentEdge e;
        if (!Bubble::ComputeTangentPoints(pivot, At(m_tangentCandidates[i]), e.m_start, e.m_end,
                                          e.m_direction))
            return None;
        // Tangents and keys stay parallel to the candidate list. Only m_candidateOrder is sorted,
        // and its entries index all three.
        m_candidateTangents.PushBack(e);
        m_candidateKeys.PushBack(TurnFrom(ref, e.m_direction, rotation));
        m_candidateOrder.PushBack(i);
    }
    const auto length2 = [this](u32 i) {
        const TangentEdge &e = m_candidateTangents[i];
        const float dx = e.m_end.x - e.m_start.x, dy = e.m_end.y - e.m_start.y;
        return dx * dx + dy * dy;
    };
    const auto before = [&](u32 a, u32 b) {
        const float ka = m_candidateKeys[a], kb = m_candidateKeys[b];
        // On exactly equal turns the longer tangent goes first, so the farther bubble in one
        // direction is tried before the nearer.
        return ka < kb || (ka == kb && length2(a) > length2(b));
    };
    for (u32 i = 1; i < n; ++i)
        for (u32 j = i; j > 0 && before(m_candidateOrder[j], m_candidateOrder[j - 1]); --j) {
            const u32 t = m_candidateOrder[j];
            m_candidateOrder[j] = m_candidateOrder[j - 1];
            m_candidateOrder[j - 1] = t;
        }
    DrawTangentCandidates(ref, r);
    for (u32 i = 0; i < n; ++i) {
        const u32 k = m_candidateOrder[i];
        const Vec3f &end = m_candidateTangents[k].m_end;
        // The first tangent in order whose end point passes this test wins, so a rejected one
        // hands over to the next in turn.
        if (m_bubbles->IsTangentPointInside(m_tangentCandidates[k], {end.x, end.y}))
            return m_tangentCandidates[k];
    }
    return None;
}

bool StringPuller::PullLocally(StringPullResult &result) {
    // Stored in the next-pivot members, where the following step can pick the range up instead of
    // locating it again.
    if (!ComputePivotRange(m_nextPivot, m_nextPivotSideCode, m_nextEntryDirection, m_nextFirstInRange,
                           m_nextLastInRange, Status_NextPivotRangeError))
        return false;
    EmptyKeepingStorage(m_localBubbles);
    // Both sides in one pass, in index order: the local pull sorts them along the string, which
    // index order mostly is already.
    const u32 from[2] = {m_pivotSideCode == 1 ? m_currentPivot : m_lastInRange,
                         m_pivotSideCode == 2 ? m_currentPivot : m_lastInRange};
    // Index 0 is the counter-clockwise side, 1 the clockwise one. A pivot bounds its own side
    // itself and the other side by its range. With pivot 10 on side 1 and a range ending at 7, and
    // next pivot 15 on side 2 and a range starting at 17, from is {10, 7}, to is {17, 15} and the
    // loop scans 7 to 17.
    const u32 to[2] = {m_nextPivotSideCode == 1 ? m_nextPivot : m_nextFirstInRange,
                       m_nextPivotSideCode == 2 ? m_nextPivot : m_nextFirstInRange};
    // One per side, because bubbles of the other side may stand between two repeats of a corner.
    const Bubble *previous[2] = {&At(m_currentPivot), &At(m_currentPivot)};
    const Bubble &next = At(m_nextPivot);
    const u32 first = from[0] < from[1] ? from[0] : from[1], last = to[0] > to[1] ? to[0] : to[1];
    // Locals: the list's stores could otherwise stand for any of these members.
    const u32 end = last < m_bubbleCount ? last + 1 : m_bubbleCount;
    const u32 pivot = m_currentPivot, nextPivot = m_nextPivot;
    const Bubble *bubbles = m_bubbles->m_bubbles.GetData();
    Array<u32> &local = m_localBubbles;
    for (u32 i = first; i < end; ++i) {
        const Bubble &b = bubbles[i];
        const u32 side = b.m_rotationDirection == CounterClockwise ? 0
                         : b.m_rotationDirection == Clockwise      ? 1
                                                                   : 2;
        // The two pivots are passed to the pull separately, so they and repeats of their disks
        // must not appear among its candidates.
        if (side == 2 || i < from[side] || i > to[side] || i == pivot || i == nextPivot ||
            b.m_type != IntermediaryBubble || SameDisk(b, *previous[side]) || SameDisk(b, next))
            continue;
        local.PushBack(i);
        // Updated only for kept bubbles, so a run of repeats is compared with its first one and
        // dropped whole.
        previous[side] = &b;
    }
    DrawLocalBubbles();
    return PullStringBetweenPivots(m_bubbles->m_bubbles, m_localBubbles, m_currentPivot, m_nextPivot, result,
                                   m_pullWork);
}

} // namespace Ostra
