/*
 * Moves a bot's progress along its live path to match where the bot now stands, without passing an
 * event it must stop at. ComputeProgressOnPath first checks whether the current event may be left,
 * then looks up the next stop, projects the bot onto the path edges and snaps to the stop when it
 * is reached. Only when that brings no movement does it search for the nearest position ahead. The
 * progress, its status and the channel section all live in the bot, and a move of the path
 * position must be followed by an update of the event index, or the two disagree.
 */
#include "wendralruntime/pathfollower/pathfollower.h"

#include "wendralruntime/path/pathgeometry.h"
#include "wendralruntime/world/bot.h"

#include <cmath>

namespace Ostra {

namespace {

bool IsOnEvent(const PositionOnLivePath &p) {
    return p.GetOnEventListStatus() == OnEventListStatus_OnEvent;
}

// Null when the position is between events, has no list, or holds an index beyond the list's
// current count.
const PathEvent *CurrentEvent(const PositionOnLivePath &p) {
    const PathEventList *list = p.GetEventList();
    return IsOnEvent(p) && list && p.GetEventListIndex() < list->GetEventCount()
               ? &list->GetEvent(p.GetEventListIndex())
               : nullptr;
}

bool BehindIsNavMesh(const PositionOnLivePath &p) {
    return p.GetPositionOnPath().GetEdgeTypeToMoveBackward() == PathEdgeType_OnNavMesh;
}

bool IsOnStopEvent(const Bot *bot, const PositionOnLivePath &p) {
    const PathEvent *event = CurrentEvent(p);
    return event && PathFollower::MustStopAtEvent(bot, *event);
}

// At the end of the live path: on its final upper bound (the path's end or a blocked edge).
void SetProgressStatus(Bot *bot) {
    // Replaces whatever status was set, ToBeRecomputed included, so that value has to be read
    // before this call. An upper bound whose event is not marked final stays Computed.
    const PathEvent *event = CurrentEvent(bot->m_progressOnPath);
    const bool atEnd = event && event->m_statusInList == PathEventStatusInList_FinalUpperBound &&
                       bot->m_progressOnPath.IsOnUpperBound();
    bot->m_progressOnPathStatus =
        atEnd ? ProgressOnPathStatus_AtEndOfLivePath : ProgressOnPathStatus_Computed;
}

void UpdateChannelFromProgress(Bot *bot) {
    bot->m_progressOnPathChannelSection.SetFromPositionOnPathAndPosition(
        bot->m_progressOnPath.GetPositionOnPath(), bot->m_position);
}

// Follows the bot when it can, else locates it from the path position nearest to it.
void RecomputeChannelPosition(Bot *bot) {
    ChannelSectionPtr &section = bot->m_progressOnPathChannelSection;
    Path *path = bot->m_livePath.GetPath();
    if (!path || !path->m_channelArray.Get()) {
        section.Invalidate();
        return;
    }
    if (section.UpdateFromMove(bot->m_previousPosition, bot->m_position)) return;
    PositionOnPath nearest;
    // Starting at node 0 lets the search cover the whole path, also the part behind the progress.
    nearest.InitOnPathNode(path, 0);
    nearest.MoveToNearestPositionForward(bot->m_position);
    section.SetFromPositionOnPathAndPosition(nearest, bot->m_position);
}

void SnapToStopEvent(Bot *bot, const PositionOnLivePath &stop) {
    if (!IsOnStopEvent(bot, stop)) return;
    const PositionOnPath &progress = bot->m_progressOnPath.GetPositionOnPath();
    const PositionOnPath &at = stop.GetPositionOnPath();
    const float radius = bot->GetCheckPointRadius();
    // Reached means within the check point radius in 3D, or progress already at or past the stop;
    // the second case pulls an overshoot back. Copying the whole position brings its event index
    // along.
    if (at.IsBeforeOrAt(progress) || SquareDistance3d(bot->m_position, at.GetPosition()) <= radius * radius)
        bot->m_progressOnPath = stop;
}

// Keeps progress ahead of a bot that has come within the check point radius of it. The upper bound
// and stop events are excluded, since leaving those is decided in CanLeaveCurrentEvent.
void PushProgressWhenClose(Bot *bot) {
    PositionOnLivePath &progress = bot->m_progressOnPath;
    PositionOnPath &onPath = progress.GetPositionOnPath();
    if (onPath.GetOnPathStatus() == OnPathStatus_Undefined || progress.IsOnUpperBound() ||
        IsOnStopEvent(bot, progress))
        return;
    const float radius = bot->GetCheckPointRadius();
    // After a NavMesh edge the height difference is ignored; after other edges it counts.
    const float squared = BehindIsNavMesh(progress) ? SquareDistance2d(bot->m_position, onPath.GetPosition())
                                                    : SquareDistance3d(bot->m_position, onPath.GetPosition());
    if (squared > radius * radius) return;
    if (onPath.GetOnPathStatus() == OnPathStatus_OnPathNode) {
        onPath.MoveForwardToNextPathEdge();
        progress.ComputeEventIndexForward();
    } else if (IsOnEvent(progress)) {
        progress.MoveForwardToNextInterval();
    } else {
        // The jump by a whole radius is tried on a copy and kept only if it lands on an event or a
        // node; otherwise progress creeps on by 0.01.
        PositionOnLivePath copy = progress;
        copy.GetPositionOnPath().MoveForwardToNextPathNodeOrByDistance(radius);
        copy.UpdateEventIndexAfterMoveForward();
        if (IsOnEvent(copy) || copy.GetPositionOnPath().GetOnPathStatus() == OnPathStatus_OnPathNode) {
            progress = copy;
        } else {
            onPath.MoveForwardOnPath(0.01f);
            progress.ComputeEventIndexForward();
        }
    }
}

struct Dir {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

Dir Sub(const Vec3f &a, const Vec3f &b, bool flat) {
    return Dir{a.x - b.x, a.y - b.y, flat ? 0.0f : a.z - b.z};
}
float Dot(const Dir &a, const Dir &b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Dir Cross(const Dir &a, const Dir &b) {
    return Dir{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Dir Unit(const Dir &d, float &length) {
    length = std::sqrt(Dot(d, d));
    // A zero length gives a zero vector instead of a division by zero.
    return length > 0.0f ? Dir{d.x / length, d.y / length, d.z / length} : Dir{};
}

// Whether the bot has passed node i, between edges i - 1 and i.
bool HasPassedNode(const Path &path, u32 i, const Vec3f &bot) {
    // Needs i of at least 1 and below the edge count, because nodes i - 1 and i + 1 are read.
    const Vec3f &node = path.GetNodePosition(i);
    const bool flat =
        path.GetEdgeType(i - 1) == PathEdgeType_OnNavMesh && path.GetEdgeType(i) == PathEdgeType_OnNavMesh;
    float lengthBack = 0.0f, lengthNext = 0.0f;
    const Dir p = Unit(Sub(path.GetNodePosition(i - 1), node, flat), lengthBack);
    const Dir q = Unit(Sub(path.GetNodePosition(i + 1), node, flat), lengthNext);
    // Also true for a path that turns straight back. On a straight path p and q nearly cancel, so
    // their sum gives no usable bisector.
    const bool straight = std::fabs(Dot(p, q)) > 0.99f;
    Dir normal;
    // Example: previous node (-1, 0), node (0, 0), next node (0, 1) give the normal (-1, -1). The
    // next node's side is -1; a bot at (0.5, 0.2) has -0.7, so it has passed, and one at (-0.5, 0)
    // has 0.5, so it has not.
    if (flat) {
        // A line through the node: across the previous edge, or along the bisector.
        normal = straight ? Dir{-p.x, -p.y, 0.0f} : Dir{-(p.y + q.y), p.x + q.x, 0.0f};
    } else {
        // With both neighbouring edges this short there is no direction to test against, so the
        // node counts as passed. With one short edge, the other alone gives the normal.
        if (lengthBack < 0.01f && lengthNext < 0.01f) return true;
        if (lengthBack < 0.01f)
            normal = q;
        else if (lengthNext < 0.01f || straight)
            normal = Dir{-p.x, -p.y, -p.z};
        else
            normal = Cross(Dir{p.x + q.x, p.y + q.y, p.z + q.z}, Cross(p, q));
    }
    const float sideBot = Dot(Sub(bot, node, flat), normal);
    const float sideNext = Dot(Sub(path.GetNodePosition(i + 1), node, flat), normal);
    // Comparing with the next node's side makes the normal's sign irrelevant; a bot exactly on the
    // dividing line has passed.
    return sideBot * sideNext >= 0.0f;
}

} // namespace

bool PathFollower::MustStopAtEvent(const Bot *bot, const PathEvent &event) {
    if (!bot->m_stopOnPathEvents) return false;
    if (event.m_stopFlag == 1 || event.m_eventType == PathEventType_LeaveNavMesh) return true;
    const PositionOnPath &at = event.m_positionOnPath;
    // A graph vertex is a stop only where the path goes from the NavMesh onto another type of
    // edge.
    return event.m_eventType == PathEventType_NavGraphVertex &&
           at.GetEdgeTypeToMoveBackward() == PathEdgeType_OnNavMesh &&
           at.GetEdgeTypeToMoveOn() != PathEdgeType_OnNavMesh;
}

// Not a pure test: when a stop event may be left, progress is moved off it before true is
// returned, so the search for the next stop does not begin on the old one.
bool PathFollower::CanLeaveCurrentEvent(Bot *bot) {
    PositionOnLivePath &progress = bot->m_progressOnPath;
    if (progress.IsOnUpperBound()) return false;
    if (!IsOnStopEvent(bot, progress)) return true;
    PositionOnPath &onPath = progress.GetPositionOnPath();
    const bool onNode = onPath.GetOnPathStatus() == OnPathStatus_OnPathNode;
    // Back onto the mesh from a graph or from outside: only once the bot stands on it.
    if (!BehindIsNavMesh(progress) && onNode && !onPath.IsOnFirstNode() &&
        onPath.GetEdgeTypeToMoveOn() == PathEdgeType_OnNavMesh &&
        !bot->GetNavTrianglePtr(bot->GetDatabase()).IsValid())
        return false;
    if (m_eventCrossingCheck && !m_eventCrossingCheck->CanLeaveEvent(bot, progress)) return false;
    if (onNode) {
        onPath.MoveForwardToNextPathEdge();
        progress.ComputeEventIndexForward();
    } else {
        progress.MoveForwardToNextInterval();
    }
    return true;
}

void PathFollower::AdvanceProgress(Bot *bot, const PositionOnLivePath &stop) {
    PositionOnLivePath &progress = bot->m_progressOnPath;
    PositionOnPath &onPath = progress.GetPositionOnPath();
    const Path &path = *onPath.GetPath();
    const u32 k0 = onPath.GetEdgeIndexToMoveBackward();
    // Exclusive limit that keeps the edge reached from lying beyond the stop's edge.
    const u32 limit = stop.GetPositionOnPath().GetEdgeIndexToMoveOn() + 1;
    u32 k = k0;
    float passed = 0.0f;
    for (u32 i = k + 1; i < limit && i < path.GetEdgeCount(); ++i) {
        if (!HasPassedNode(path, i, bot->m_position)) break;
        // Sums only the whole edges in between. With k0 = 2 and nodes 3 and 4 passed, k ends at 4
        // and only edge 3 is added; the parts of edges 2 and 4 are added further down.
        if (k != k0) passed += Distance3d(path.GetNodePosition(k), path.GetNodePosition(k + 1));
        k = i;
    }
    const Vec3f &r = path.GetNodePosition(k), &s = path.GetNodePosition(k + 1);
    const bool flat = path.GetEdgeType(k) == PathEdgeType_OnNavMesh;
    const Dir rs = Sub(r, s, flat);
    // Measured from the edge's end s back toward r: 0 at s, squaredLength at r, so a smaller value
    // is further along.
    const float x = Dot(Sub(bot->m_position, s, flat), rs), squaredLength = Dot(rs, rs);
    if (k == k0) {
        const float u = Dot(Sub(onPath.GetPosition(), s, flat), rs);
        // Progress moves only if the bot's projection is ahead of it, so a bot stepping back does
        // not drag it backward.
        if (x < u) {
            float distance = 0.0f;
            if (x <= 0.0f) {
                distance = Distance3d(onPath.GetPosition(), s);
            } else if (x < squaredLength) {
                const float t = x / squaredLength;
                const Vec3f point{s.x + (r.x - s.x) * t, s.y + (r.y - s.y) * t, s.z + (r.z - s.z) * t};
                distance = Distance3d(onPath.GetPosition(), point);
            }
            if (distance > 0.0f && !progress.IsOnUpperBound()) {
                onPath.MoveForwardOnPath(distance);
                progress.ComputeEventIndexForward();
            }
        }
        PushProgressWhenClose(bot);
        return;
    }
    const Vec3f &progressEdgeEnd = path.GetNodePosition(k0 + 1);
    // With 3 left on the progress edge, a whole edge of 5 between, and the bot 4 before the end of
    // an edge of 10, x is 40 of 100 and the distance is 3 + 5 + 6 = 14.
    float distance = passed + Distance3d(onPath.GetPosition(), progressEdgeEnd);
    const float length = Distance3d(r, s);
    if (x <= 0.0f)
        distance += length;
    else if (x < squaredLength)
        distance += length * (1.0f - x / squaredLength);
    if (progress.IsOnUpperBound()) return;
    if (distance > 0.0f)
        onPath.MoveForwardOnPath(distance);
    else
        onPath.MoveForwardToNextPathEdge();
    progress.ComputeEventIndexForward();
}

void PathFollower::ComputeProgressOnPath(Bot *bot) {
    if (bot->m_progressOnPathStatus == ProgressOnPathStatus_Lost) return;
    PositionOnLivePath &progress = bot->m_progressOnPath;
    if (!bot->m_progressOnPathEnabled) {
        SetProgressStatus(bot);
        UpdateChannelFromProgress(bot);
        return;
    }
    if (IsOnEvent(progress) && !CanLeaveCurrentEvent(bot)) {
        SetProgressStatus(bot);
        // Progress is held at the event while the bot may still move, so the channel section
        // follows the bot here.
        RecomputeChannelPosition(bot);
        return;
    }
    if (progress.GetPositionOnPath().GetOnPathStatus() == OnPathStatus_Undefined) {
        SetProgressStatus(bot);
        UpdateChannelFromProgress(bot);
        return;
    }
    // Taken after a stop event may have been left, so the later comparison sees only the advance
    // made from here on.
    const PositionOnLivePath before = progress;
    PositionOnLivePath stop = progress;
    const u32 events = progress.GetEventList() ? progress.GetEventList()->GetEventCount() : 0;
    // The count bounds the loop even if moving to the next event stops making headway.
    for (u32 guard = 0; guard <= events; ++guard) {
        stop.MoveForwardToNextEvent();
        if (stop.IsOnUpperBound() || IsOnStopEvent(bot, stop)) break;
    }
    AdvanceProgress(bot, stop);
    SnapToStopEvent(bot, stop);

    const PositionOnPath &onPath = progress.GetPositionOnPath();
    if (onPath.GetOnPathStatus() == OnPathStatus_Undefined || progress.IsOnUpperBound() ||
        onPath.IsOnLastNode() || IsOnStopEvent(bot, progress) ||
        before.GetPositionOnPath().IsStrictlyBefore(onPath)) {
        SetProgressStatus(bot);
        UpdateChannelFromProgress(bot);
        return;
    }
    // Projection gained nothing. A bot that has hardly moved skips the nearest-position search and
    // keeps its status and channel section, unless a recomputation was requested.
    const float minimal = bot->GetMinimalMoveDistance();
    if (SquareDistance3d(bot->m_previousPosition, bot->m_position) < minimal * minimal &&
        bot->m_progressOnPathStatus != ProgressOnPathStatus_ToBeRecomputed)
        return;
    if (!progress.IsOnUpperBound()) {
        const PathEventList *list = progress.GetEventList();
        progress.GetPositionOnPath().MoveToNearestPositionForward(bot->m_position,
                                                                  &list->GetLastEvent().m_positionOnPath);
        progress.ComputeEventIndexForward();
    }
    PushProgressWhenClose(bot);
    // The search may run up to the last event, beyond the stop, so progress is brought back to the
    // stop if it went too far.
    SnapToStopEvent(bot, stop);
    SetProgressStatus(bot);
    if (!BehindIsNavMesh(progress) ||
        before.GetPositionOnPath().IsStrictlyBefore(progress.GetPositionOnPath()))
        UpdateChannelFromProgress(bot);
    else
        RecomputeChannelPosition(bot);
}

} // namespace Ostra
