/*
 * Steers a bot along a circle-arc spline planned ahead of it in its channel. Compute projects the
 * bot on the spline, then UpdateOnChannel takes a finished query, decides whether to plan again,
 * launches a new query and turns the spline into an output velocity. When IsInFallback() holds and
 * a shortcut trajectory was passed, UpdateOnShortcut takes over with straight sections. m_record
 * holds the spline in use, m_restart the point a new one would start from, and m_saved the copy of
 * m_restart made at launch, which TakeComputedSpline needs to join the result onto the old spline.
 */
#include "wendralruntime/pathfollower/splinetrajectory.h"

#include "wendralruntime/channel/channelarray.h"
#include "wendralruntime/channel/circlearccangoinchannel.h"
#include "wendralruntime/channel/raycastinchannel.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/path/path.h"
#include "wendralruntime/path/pathgeometry.h"
#include "wendralruntime/pathfollower/shortcuttrajectory.h"
#include "wendralruntime/pathfollower/splinetrajectoryblob.h"
#include "wendralruntime/pathfollower/trajectory.h"
#include "wendralruntime/querysystem/queryqueue.h"
#include "wendralruntime/visualdebug/visualdebugserver.h"
#include "wendralruntime/world/bot.h"
#include "wendralruntime/world/world.h"
#include "wendralruntime/world/worldelementblobs.h"

namespace Ostra {

namespace {

// Distance from either end of a section below which a position counts as being at that end.
constexpr float SplineTrajectorySnap = 0.01f;

Vec2f SplineTrajectoryUnit(float x, float y) {
    Vec2f unit;
    Vec2f{x, y}.GetNormalized(unit);
    return unit;
}

} // namespace

// The projected and look-ahead positions point into the spline of their own record. After the copy
// they still refer to the other record's spline, so they are repointed at this one, which must
// already hold its sections. Self-assignment has to return first because the spline is cleared
// before it is refilled.
SplineRecord &SplineRecord::operator=(const SplineRecord &other) {
    if (this == &other) return *this;
    m_state = other.m_state;
    m_spline.Clear();
    if (other.m_spline.GetSectionCount())
        m_spline.AppendSections(&other.m_spline.GetSection(0), other.m_spline.GetSectionCount());
    m_projected = other.m_projected;
    m_lookAhead = other.m_lookAhead;
    m_projected.Repoint(&m_spline);
    m_lookAhead.Repoint(&m_spline);
    m_recomputeDistance = other.m_recomputeDistance;
    m_targetChannelPos = other.m_targetChannelPos;
    m_targetPoint = other.m_targetPoint;
    m_targetOnPath = other.m_targetOnPath;
    m_hasEndDirection = other.m_hasEndDirection;
    m_endDirection = other.m_endDirection;
    return *this;
}

// The state goes back to SplineState_NeedsTarget, so a caller that wants another state must set it
// after clearing.
void SplineRecord::Clear() {
    m_state = SplineState_NeedsTarget;
    m_spline.Clear();
    m_projected = PositionOnCircleArcSpline();
    m_lookAhead = PositionOnCircleArcSpline();
    m_recomputeDistance = 0.0f;
    m_targetChannelPos = SplineChannelPosition();
    m_targetPoint = Vec3f();
    m_targetOnPath.Clear();
    m_hasEndDirection = false;
    m_endDirection = Vec2f();
}

void SplineRestartPosition::Clear() {
    m_position = PositionOnCircleArcSpline();
    m_section = CircleArcSplineSection();
    // 0xFFFFFFFF stands for no section and no gate; IsComputationObsolete tests m_gate against it.
    m_section.m_startChannelSectionIdx = 0xFFFFFFFFu;
    m_section.m_endChannelSectionIdx = 0xFFFFFFFFu;
    m_gate = 0xFFFFFFFFu;
    m_mode = CircleArcPosition_AtStart;
}

SplineTrajectory::SplineTrajectory(Trajectory *owner) : m_owner(owner) {
    m_restart.Clear();
    m_saved.Clear();
    Reset();
}

SplineTrajectory::~SplineTrajectory() {
    CancelComputation();
    m_restart.Clear();
    m_saved.Clear();
}

Bot *SplineTrajectory::GetBot() const {
    return m_owner ? m_owner->GetBot() : nullptr;
}

// Without a bot or a database this gives the largest float, so the height comparisons that use it
// no longer separate two levels.
float SplineTrajectory::GetEntityHeight() const {
    const Bot *bot = GetBot();
    const Database *database = bot ? bot->GetDatabase() : nullptr;
    return database ? database->m_genMetrics.entityHeight : 3.4028235e38f;
}

// Drops the spline, the profile values and any running query together. m_status is left alone, so
// callers set it themselves.
void SplineTrajectory::ClearSpline() {
    m_record.Clear();
    m_reachedGate = 0xFFFFFFFFu;
    m_radiusProfile.m_values.Clear();
    CancelComputation();
    ResetPositionOnSpline();
}

void SplineTrajectory::Reset() {
    m_config.SetDefaults();
    m_status = Status_Reset;
    m_lastDirection = Vec2f();
    m_countdown = 0.0f;
    m_visualDebugFlag = 0;
    // Has to run before the profile is set to its default, since ClearSpline empties the profile
    // values.
    ClearSpline();
    // The viewer names the profile being followed: a reset one is the default.
    m_radiusProfile.SetDefault();
}

// Drops the query and the launch data but leaves m_record untouched, so the bot can go on
// following its present spline. Clearing m_saved makes sure a later result is not joined to a
// restart point that belonged to the dropped query.
void SplineTrajectory::CancelComputation() {
    m_restartChannelPos = SplineChannelPosition();
    m_restartPoint = Vec3f();
    m_restartKind = CircleArcPosition_AtStart;
    if (m_pendingComputation) {
        // A queued query holds a raw owner pointer to nothing of ours, but its queue keeps it: take
        // it out before we let it go.
        QueryQueue *queue = m_pendingComputation->GetQueue();
        if (queue && m_pendingComputation->GetProcessStatus() != QueryProcessStatus_Canceled)
            queue->Cancel(m_pendingComputation.Get());
        m_pendingComputation.Reset();
    }
    m_saved.Clear();
}

// Once the stop flag is set the spline is kept and only the computation is dropped; otherwise both
// go.
void SplineTrajectory::ResetOrCancel() {
    const Bot *bot = GetBot();
    if (bot && bot->m_trajectoryStopFlag)
        CancelComputation();
    else
        ClearSpline();
}

// Chooses the tangent the new spline starts with. A restart position on the old spline comes
// first, so that the two pieces join without a kink. Otherwise m_startTangentMode picks the bot's
// velocity, its front direction, or the velocity with the front direction as a substitute when it
// is too slow.
void SplineTrajectory::SetStartDirection() {
    if (!m_pendingComputation) return;
    const Bot *bot = GetBot();
    const PositionOnCircleArcSpline &at = m_restart.m_position;
    if (at.IsValid() && at.m_section && at.m_section->m_length > 0.0f) {
        m_pendingComputation->m_startTangent = SplineTrajectoryUnit(at.m_tangent.x, at.m_tangent.y);
        return;
    }
    if (!bot) return;
    const float minSpeed = m_config.m_minSpeedForStartTangent;
    // Both sides are squared to avoid a root. With the default 0.1, a speed of 0.05 gives 0.0025
    // against 0.01 and does not count as moving.
    const bool moving =
        bot->m_velocity.x * bot->m_velocity.x + bot->m_velocity.y * bot->m_velocity.y > minSpeed * minSpeed;
    const Vec2f velocity = SplineTrajectoryUnit(bot->m_velocity.x, bot->m_velocity.y);
    switch (m_config.m_startTangentMode) {
    case 0:
        // A bot too slow to have a meaningful direction leaves the query's start tangent as it
        // was.
        if (moving) m_pendingComputation->m_startTangent = velocity;
        break;
    case 1:
        m_pendingComputation->m_startTangent = bot->m_frontDirection;
        break;
    case 2:
        m_pendingComputation->m_startTangent = moving ? velocity : bot->m_frontDirection;
        break;
    default:
        break;
    }
}

// Two tests end the approach: the bot has reached the spline's last point within its check point
// radius, or its projection is within one minimal move of that point. The second covers a bot that
// stands beside the spline with nothing left to follow.
bool SplineTrajectory::IsSplineEndAhead() const {
    const Bot *bot = GetBot();
    const u32 count = m_record.m_spline.GetSectionCount();
    if (!bot || count == 0) return false;
    const Vec3f &end = m_record.m_spline.GetSection(count - 1).m_endPos;
    if (bot->HasReachedPosition(end, bot->GetCheckPointRadius())) return false;
    const float d = bot->GetMinimalMoveDistance();
    return SquareDistance2d(end, m_record.m_projected.m_position) >= d * d;
}

bool SplineTrajectory::HeadForPathEnd(float dt) {
    // A crowd's avoidance may leave the bot's progress at the path's end while the bot stands short
    // of it: it walks straight on to the end rather than stopping there for good.
    Bot *bot = GetBot();
    const Path *path = bot ? bot->m_livePath.GetPath() : nullptr;
    if (!path || path->GetNodeCount() == 0 || !m_owner || !(dt > 0.0f)) return false;
    const Vec3f &end = path->GetNodePosition(path->GetNodeCount() - 1);
    if (bot->HasReachedPosition(end, bot->GetCheckPointRadius())) return false;
    const Vec2f u = SplineTrajectoryUnit(end.x - bot->m_position.x, end.y - bot->m_position.y);
    const float s = bot->GetMaxDesiredLinearSpeed();
    m_owner->m_desiredVelocity = Vec2f{u.x * s, u.y * s};
    ApplyAvoidance(dt, s, u);
    // ApplyAvoidance has already written a velocity when its result is not zero. With zero the bot
    // is free, and the velocity aimed at the end in 3D replaces it.
    if (bot->m_avoidanceResult == 0) {
        Vec3f velocity;
        bot->ComputeVelocityToward3D(dt, end, velocity);
        bot->SetOutputVelocity(velocity);
    }
    const Vec3f &v = bot->GetOutputVelocity();
    m_lastDirection = SplineTrajectoryUnit(v.x, v.y);
    return true;
}

void SplineTrajectory::StopBot() {
    // The look-ahead falls back on the projection, so a stopped bot does not keep a point ahead of
    // it.
    m_record.m_lookAhead = m_record.m_projected;
    if (m_owner) m_owner->ClearVelocity();
}

// Searches forward from the last projection for the spline point nearest to the bot, using three
// candidates and three halvings of their spacing. Positions are advanced by positive distances
// only, so the projection does not slip back to an earlier part of a spline that passes close to
// itself. The result is approximate and is refined again on the next call.
void SplineTrajectory::ProjectBotOnSpline() {
    const Bot *bot = GetBot();
    if (!bot || m_record.m_spline.IsEmpty()) return;
    PositionOnCircleArcSpline &current = m_record.m_projected;
    if (!current.IsValid()) current.InitAtSplineStart(&m_record.m_spline);
    const Vec3f &at = current.m_position;
    const float dx = bot->m_position.x - at.x, dy = bot->m_position.y - at.y, dz = bot->m_position.z - at.z;
    // Twice the distance between the bot and its old projection sets the scale. For a bot 1 m away
    // the candidates start at 0, 2 and 4 m, and after steps of 1, 0.5 and 0.25 they are 0.25 m
    // apart.
    const float d = 2.0f * std::sqrt(dx * dx + dy * dy + dz * dz);
    if (d == 0.0f) return;
    PositionOnCircleArcSpline c = current, a = current, b = current;
    a.Move(d);
    b.Move(2.0f * d);
    float step = d;
    for (int i = 0; i < 3; ++i) {
        step *= 0.5f;
        const float dc = SquareDistance2d(c.m_position, bot->m_position);
        const float da = SquareDistance2d(a.m_position, bot->m_position);
        const float db = SquareDistance2d(b.m_position, bot->m_position);
        // The closest candidate decides which half is kept. From 0, 2 and 4 with a step of 1, the
        // next three are 0, 1, 2 if the first is closest, 2, 3, 4 if the last is, and 1, 2, 3
        // otherwise.
        if (dc <= da && dc <= db) {
            b = a;
            a = c;
            a.Move(step);
        } else if (db < da) {
            c = a;
            a.Move(step);
        } else {
            c.Move(step);
            b = a;
            b.Move(step);
        }
    }
    const float dc = SquareDistance2d(c.m_position, bot->m_position);
    const float da = SquareDistance2d(a.m_position, bot->m_position);
    const float db = SquareDistance2d(b.m_position, bot->m_position);
    current = (dc <= da && dc <= db) ? c : (da <= db ? a : b);
}

void SplineTrajectory::FinalApproach(float dt) {
    if (IsSplineEndAhead()) {
        ProjectBotOnSpline();
        ComputeVelocity(dt);
        return;
    }
    StopBot();
}

// Guards the direct indexing of channel arrays elsewhere: the other methods dereference the array
// and the channel without further tests once this returns true. A section index equal to the gate
// count is accepted, so a channel with 3 gates allows sections 0 to 3.
bool SplineTrajectory::IsBotChannelPositionValid() const {
    const Bot *bot = GetBot();
    if (!bot) return false;
    const ChannelSectionPtr &at = bot->m_progressOnPathChannelSection;
    const ChannelArray *array = at.m_channelArray.Get();
    if (!array || at.m_channelIndex < 0 || u32(at.m_channelIndex) >= array->m_channels.GetSize())
        return false;
    const Channel *channel = array->m_channels[u32(at.m_channelIndex)].Get();
    return channel && at.m_sectionIndex >= 0 && u32(at.m_sectionIndex) <= channel->GetGateCount();
}

u32 SplineTrajectory::SectionPositionKind(const PositionOnCircleArcSpline &position) {
    if (!position.m_section) return CircleArcPosition_AtStart;
    // The start is tested first, so it wins on a section shorter than the snap distance. On a
    // section of length 2, 0.005 is the start, 1.995 the end and 1 inside.
    if (position.m_distanceOnSection < SplineTrajectorySnap) return CircleArcPosition_AtStart;
    if (position.m_distanceOnSection > position.m_section->m_length - SplineTrajectorySnap)
        return CircleArcPosition_AtEnd;
    return CircleArcPosition_Inside;
}

// Finds where the next spline should begin. The first choice is a point some way ahead on the
// present spline, so the bot can follow it while the query runs. If there is no spline, or the
// stretch up to that point does not fit the channel, the bot's own position and section set here
// remain in force.
void SplineTrajectory::ChooseRestartPosition() {
    const Bot *bot = GetBot();
    if (!bot) return;
    const ChannelSectionPtr &at = bot->m_progressOnPathChannelSection;
    m_restartChannelPos.m_channelArray = at.m_channelArray;
    m_restartChannelPos.m_channelIdx = u32(at.m_channelIndex);
    m_restartChannelPos.m_sectionIdx = u32(at.m_sectionIndex);
    m_restartPoint = bot->m_position;
    m_restartKind = CircleArcPosition_AtStart;
    m_restart.m_position = m_record.m_projected;
    // Emptied before the early returns: TrimToRestart and TakeComputedSpline take a positive
    // section length as the sign that part of the old spline is to be kept.
    m_restart.m_section = CircleArcSplineSection();
    m_restart.m_mode = CircleArcPosition_AtStart;
    const CircleArcSpline &spline = m_record.m_spline;
    if (spline.IsEmpty()) return;
    if (m_record.m_projected.IsValidOnSection()) m_restartKind = SectionPositionKind(m_record.m_projected);

    PositionOnCircleArcSpline &p = m_restart.m_position;
    if (!p.IsValid()) p.InitAtSplineStart(&spline);
    // Starts m_targetDistance past the projection. On a straight section the point then moves on
    // to the next arc if there is one; without one it stays on the straight and is only snapped.
    p.Move(m_config.m_targetDistance);
    bool snapOnly = false;
    if (p.m_section && p.m_section->IsStraight() && !p.GoToNextArcSection()) snapOnly = true;
    if (!snapOnly && p.m_section) {
        bool arcFollows = false;
        for (u32 i = p.m_sectionIdx + 1; i < spline.GetSectionCount() && !arcFollows; ++i)
            arcFollows = !spline.GetSection(i).IsStraight();
        const float remaining = p.m_section->m_length - p.m_distanceOnSection;
        // On the last arc there is no further arc to aim for, so half of what is left is used:
        // with 1 m remaining the point advances 0.5 m. A remainder of at most twice the tolerance,
        // 0.02 by default, is too short to split, so the next section or the section end is taken.
        if (!arcFollows && remaining > 2.0f * m_config.m_distanceTolerance) {
            p.MoveOnSection(0.5f * remaining);
        } else if (!p.GoToNextSection()) {
            p.SetSectionEnd(p.m_section);
        }
    }
    const CircleArcSplineSection *section = p.m_section;
    if (!section) return;
    // A position almost at an end is moved exactly onto it, so that the mode and the point agree
    // when the spline is trimmed there.
    if (p.m_distanceOnSection < SplineTrajectorySnap) {
        p.SetSection(section);
        m_restart.m_mode = CircleArcPosition_AtStart;
    } else if (p.m_distanceOnSection > section->m_length - SplineTrajectorySnap) {
        p.SetSectionEnd(section);
        m_restart.m_mode = CircleArcPosition_AtEnd;
    } else {
        m_restart.m_mode = CircleArcPosition_Inside;
    }

    // The part of the section up to the restart position must lie in the bot's channel.
    bool inside = false;
    u32 gate = section->m_endChannelSectionIdx;
    if (IsBotChannelPositionValid()) {
        const Channel &channel = *at.m_channelArray->m_channels[u32(at.m_channelIndex)];
        if (!section->IsStraight()) {
            inside = CircleArcCanGoInChannel::CanGo(channel, section->m_bubble, section->m_startPos,
                                                    p.m_position, section->m_startChannelSectionIdx,
                                                    section->m_endChannelSectionIdx);
            // The computation starts in the section that holds the restart point: the string
            // puller fails from any other.
            if (inside && m_restart.m_mode == CircleArcPosition_AtStart)
                gate = section->m_startChannelSectionIdx;
            else if (inside && m_restart.m_mode == CircleArcPosition_Inside)
                inside = channel.GetSectionFromArcMove(
                    section->m_bubble, Vec2f{section->m_startPos.x, section->m_startPos.y},
                    section->m_startChannelSectionIdx, Vec2f{p.m_position.x, p.m_position.y}, gate);
        } else {
            // For a straight section the ray cast answers both questions: whether the move stays
            // in the channel, and which section holds the point it arrives at.
            RayCastInChannel cast;
            cast.Initialize(
                Vec2f{section->m_startPos.x, section->m_startPos.y}, &channel,
                section->m_startChannelSectionIdx,
                Vec2f{p.m_position.x - section->m_startPos.x, p.m_position.y - section->m_startPos.y});
            cast.Compute();
            inside = cast.m_result == RayCastInChannel_Arrived;
            gate = cast.m_arrivalSectionIdx;
        }
    }
    if (!inside) {
        // The bot's position stays the restart point, and m_restart.m_section stays empty, so no
        // part of the old spline is joined to the next one.
        m_record.m_state = SplineState_NeedsTarget;
        return;
    }
    // Written last, once the channel check has passed: from here on the restart point, its gate
    // and the section describe the same place.
    m_restart.m_section = *section;
    m_restart.m_gate = gate;
    m_restartChannelPos.m_sectionIdx = gate;
    m_restartPoint = p.m_position;
}

// Shortens the spline to the stretch between the projection and the restart position, for the case
// where the validated path ends and no new computation is wanted. Does nothing without a restart
// section.
void SplineTrajectory::TrimToRestart(float) {
    if (!(m_restart.m_section.m_length > 0.0f)) return;
    CircleArcSpline &spline = m_record.m_spline;
    const PositionOnCircleArcSpline &from = m_record.m_projected;
    const PositionOnCircleArcSpline &to = m_restart.m_position;
    const bool cut = from.IsValid() && to.IsValid() &&
                     spline.Trim(from.m_position, from.m_sectionIdx, m_restartKind, m_reachedGate,
                                 to.m_position, to.m_sectionIdx, m_restart.m_mode, m_restart.m_gate);
    if (!cut || spline.IsEmpty()) {
        // ClearSpline resets the state, so the end state has to be set after it.
        ClearSpline();
        m_record.m_state = SplineState_EndReached;
        return;
    }
    // Trimming changes the sections, so the old index and section pointer no longer hold. The
    // restart position is attached to the last remaining section, and for a restart at a section's
    // start it is put at the full length of that last section.
    const u32 last = spline.GetSectionCount() - 1;
    m_restart.m_position.m_spline = &spline;
    m_restart.m_position.m_sectionIdx = last;
    m_restart.m_position.m_section = &spline.GetSection(last);
    if (m_restart.m_mode == CircleArcPosition_AtStart)
        m_restart.m_position.m_distanceOnSection = spline.GetSection(last).m_length;
    m_record.m_projected = PositionOnCircleArcSpline();
    m_record.m_projected.InitAtSplineStart(&spline);
    ProjectBotOnSpline();
    m_record.m_lookAhead = m_record.m_projected;
    // The largest float keeps the distance test in NeedsRecompute from asking for a new spline on
    // this last stretch.
    m_record.m_recomputeDistance = 3.4028235e38f;
}

// Decides whether a candidate is worth a new computation and, if so, stores it in m_record. True
// tells the caller to launch; false means the present spline already does the job or the candidate
// is too close to the restart point.
bool SplineTrajectory::AcceptSplineTarget(const PositionOnPath &candidate, u32 eventKind,
                                          const Vec2f &eventDirection) {
    const CircleArcSpline &spline = m_record.m_spline;
    const Vec3f &c = candidate.GetPosition();
    const bool endDirection = eventKind == 1 && (eventDirection.x != 0.0f || eventDirection.y != 0.0f);
    if (!spline.IsEmpty()) {
        const Vec3f &end = spline.GetSection(spline.GetSectionCount() - 1).m_endPos;
        // The comparison is exact on purpose: any movement of the target counts as a new one. The
        // same point is still accepted when it now brings an end direction that the current spline
        // was built without.
        if (c.x == end.x && c.y == end.y && c.z == end.z && !(!m_record.m_hasEndDirection && endDirection)) {
            ResetPositionOnSpline();
            return false;
        }
    }
    if (std::fabs(c.z - m_restartPoint.z) > GetEntityHeight() ||
        SquareDistance2d(c, m_restartPoint) > m_config.m_distanceTolerance) {
        m_record.m_targetOnPath = candidate;
        m_record.m_targetPoint = c;
        if (!SetTargetChannelFromPath()) m_record.m_targetChannelPos = SplineChannelPosition();
        m_record.m_hasEndDirection = endDirection;
        // Stored in both cases, but LaunchComputation reads it only when m_hasEndDirection is set.
        m_record.m_endDirection = eventDirection;
        return true;
    }
    const Bot *bot = GetBot();
    // The target is too close to the restart point to plan for. With a usable restart section the
    // spline is kept; otherwise the computation, and without the stop flag the spline too, is
    // dropped.
    if (!spline.IsEmpty() && m_restart.m_section.m_length > 0.0f)
        ResetPositionOnSpline();
    else if (bot && bot->m_trajectoryStopFlag)
        CancelComputation();
    else
        ClearSpline();
    return false;
}

bool SplineTrajectory::SetTargetChannelFromPath() {
    ChannelSectionPtr at;
    if (!at.SetFromPositionOnPath(m_record.m_targetOnPath)) return false;
    m_record.m_targetChannelPos.m_channelArray = at.m_channelArray;
    m_record.m_targetChannelPos.m_channelIdx = u32(at.m_channelIndex);
    m_record.m_targetChannelPos.m_sectionIdx = u32(at.m_sectionIndex);
    return true;
}

namespace {

// The kind of a path event and the 2D direction of the path edge leaving it (zero at the end).
void SplineTrajectoryEventAt(const PathEvent &event, u32 &kind, Vec2f &direction) {
    kind = u32(event.m_eventType);
    direction = Vec2f();
    const PositionOnPath &at = event.m_positionOnPath;
    const Path *path = at.GetPath();
    const u32 edge = path ? at.GetEdgeIndexToMoveOn() : PositionOnPath::NoIndex;
    // An edge needs a node after it: on a path of 5 nodes, edge 4 has none, and the direction
    // stays zero.
    if (edge == PositionOnPath::NoIndex || edge + 1 >= path->GetNodeCount()) return;
    const Vec3f &to = path->GetNodePosition(edge + 1), &from = at.GetPosition();
    direction = SplineTrajectoryUnit(to.x - from.x, to.y - from.y);
}

} // namespace

// Walks along the path from the current target for at most m_splineDistance, and stops sooner at a
// limit: the next graph vertex event, the last event or the end of the channel. The event kind and
// direction are filled in only when the walk ends on an event.
void SplineTrajectory::ComputeCandidateTarget(PositionOnPath &candidate, u32 &eventKind,
                                              Vec2f &eventDirection) const {
    eventKind = 0;
    eventDirection = Vec2f();
    const Bot *bot = GetBot();
    const ShortcutTrajectory *shortcut = m_owner ? m_owner->GetShortcutTrajectory() : nullptr;
    if (!bot) return;
    // The shortcut trajectory's target while it has one, else the bot's progress.
    const PositionOnLivePath &target =
        shortcut &&
                shortcut->m_target.m_positionOnLivePath.GetOnEventListStatus() != OnEventListStatus_Undefined
            ? shortcut->m_target.m_positionOnLivePath
            : bot->m_progressOnPath;
    candidate = target.GetPositionOnPath();
    const PathEventList *events = target.GetEventList();
    const u32 count = events ? events->GetEventCount() : 0;
    const u32 index = target.GetEventListIndex();
    const OnEventListStatus status = target.GetOnEventListStatus();
    if (status == OnEventListStatus_Undefined || index >= count) return;
    // Already standing on a graph vertex event or on the last event, the target is that event
    // itself, and there is nothing to walk.
    if (status == OnEventListStatus_OnEvent &&
        (index + 1 == count || events->GetEvent(index).m_eventType == PathEventType_NavGraphVertex)) {
        SplineTrajectoryEventAt(events->GetEvent(index), eventKind, eventDirection);
        return;
    }

    // The limit: the next graph vertex event, else the last event, unless the channel ends first.
    u32 limitEvent = count - 1;
    for (u32 k = target.GetNextEventIndex(); k < count; ++k) {
        if (events->GetEvent(k).m_eventType == PathEventType_NavGraphVertex) {
            limitEvent = k;
            break;
        }
    }
    PositionOnPath limit = events->GetEvent(limitEvent).m_positionOnPath;
    bool limitOnEvent = true;
    Path *path = candidate.GetPath();
    const ChannelSectionPtr &channelAt = bot->m_progressOnPathChannelSection;
    if (path && IsBotChannelPositionValid()) {
        const Channel &channel = *channelAt.m_channelArray->m_channels[u32(channelAt.m_channelIndex)];
        // Gate k of a channel lies on node first + k of the path it was built on.
        const u32 endNode = channel.m_firstAggregatePathEdgeIdx + channel.GetGateCount() - 1;
        // The gate count is tested first because an empty channel makes the subtraction above
        // meaningless. With first edge 4 and 3 gates, the end node is 4 + 3 - 1 = 6.
        if (channel.GetGateCount() && endNode < path->GetNodeCount()) {
            PositionOnPath channelEnd;
            channelEnd.InitOnPathNode(path, endNode);
            if (channelEnd.IsStrictlyBefore(limit)) {
                limit = channelEnd;
                limitOnEvent = false;
            }
        }
    }

    float left = m_config.m_splineDistance;
    // Each step reaches a node or uses up the distance: at most one step per node.
    for (u32 steps = 0; steps <= (path ? path->GetNodeCount() : 0); ++steps) {
        // Tested at the top of each step, so a move that went past the limit is pulled back onto
        // it before the leftover distance is looked at.
        if (!candidate.IsStrictlyBefore(limit)) {
            candidate = limit;
            if (limitOnEvent) {
                SplineTrajectoryEventAt(events->GetEvent(limitEvent), eventKind, eventDirection);
            } else {
                // The channel end is not an event by itself, but events may lie on the same
                // position. If several do, the last in the list decides.
                for (u32 k = 0; k < count; ++k)
                    if (events->GetEvent(k).m_positionOnPath == limit)
                        SplineTrajectoryEventAt(events->GetEvent(k), eventKind, eventDirection);
            }
            return;
        }
        if (!(left > 0.0f) || candidate.IsOnLastNode()) return;
        left -= candidate.MoveForwardToNextPathNodeOrByDistance(left);
    }
}

// In the end state the target is taken straight from the validity interval and m_validatedEnd,
// without the tests of AcceptSplineTarget. UpdateInChannel must therefore have stored
// m_validatedEnd beforehand.
bool SplineTrajectory::ChooseSplineTarget() {
    const Bot *bot = GetBot();
    if (!bot) return false;
    if (m_record.m_state == SplineState_EndReached) {
        // The spline ends where the validated stretch of the path does.
        m_record.m_targetOnPath = bot->m_livePath.m_validityInterval.m_upperBound;
        m_record.m_targetPoint = m_record.m_targetOnPath.GetPosition();
        m_record.m_targetChannelPos = m_validatedEnd;
        return true;
    }
    PositionOnPath candidate;
    u32 kind = 0;
    Vec2f direction;
    ComputeCandidateTarget(candidate, kind, direction);
    return AcceptSplineTarget(candidate, kind, direction);
}

// Plans from the bot's present place in its channel. It refreshes the reached gate, picks the
// restart position and the target, and then either trims the spline at the validated end or
// launches a query. The order matters, since accepting a target compares it with the restart
// point.
void SplineTrajectory::UpdateInChannel(float dt, const SplineChannelPosition &validatedEnd) {
    Bot *bot = GetBot();
    if (!bot) return;
    const ChannelSectionPtr &at = bot->m_progressOnPathChannelSection;
    if (IsBotChannelPositionValid() && m_record.m_projected.IsValid()) {
        const Vec3f &p = m_record.m_projected.m_position;
        RayCastInChannel cast;
        cast.Initialize(Vec2f{bot->m_position.x, bot->m_position.y},
                        at.m_channelArray->m_channels[u32(at.m_channelIndex)].Get(), u32(at.m_sectionIndex),
                        Vec2f{p.x - bot->m_position.x, p.y - bot->m_position.y});
        cast.Compute();
        // The gate is updated only if the straight line from the bot to its projection stays in
        // the channel; otherwise the last known one is kept for the next trim.
        if (cast.m_result == RayCastInChannel_Arrived) m_reachedGate = cast.m_arrivalSectionIdx;
    }
    const CircleArcSpline &spline = m_record.m_spline;
    if (m_record.m_state == SplineState_EndReached && !spline.IsEmpty()) {
        const u32 endGate = spline.GetSection(spline.GetSectionCount() - 1).m_endChannelSectionIdx;
        // The path has been validated further than the spline goes. A spline ending in section 4
        // with a validated end now in section 7, or in another channel, is no longer final, so a
        // target is needed again.
        if (validatedEnd.m_channelArray.Get() != at.m_channelArray.Get() ||
            validatedEnd.m_channelIdx != u32(at.m_channelIndex) || endGate < validatedEnd.m_sectionIdx) {
            m_record.m_state = SplineState_NeedsTarget;
        } else if (m_reachedGate != 0xFFFFFFFFu && m_reachedGate >= validatedEnd.m_sectionIdx) {
            const BotConfig *config = bot->GetConfig();
            if (!config || config->m_endSwitch == 0) {
                ClearSpline();
                // Restores the state that ClearSpline has just reset.
                m_record.m_state = SplineState_EndReached;
            }
            return;
        }
    }
    ChooseRestartPosition();
    CutTargetAtChannelEnd(validatedEnd);
    m_validatedEnd = validatedEnd;
    if (!ChooseSplineTarget()) return;
    if (m_record.m_state == SplineState_EndReached) {
        TrimToRestart(dt);
        return;
    }
    const ChannelArray *array = m_restartChannelPos.m_channelArray.Get();
    // The indices were cast from signed ones, so a negative channel index has become a very large
    // number and fails the size test.
    const bool valid = array && m_restartChannelPos.m_channelIdx < array->m_channels.GetSize() &&
                       array->m_channels[m_restartChannelPos.m_channelIdx] &&
                       m_restartChannelPos.m_sectionIdx <=
                           array->m_channels[m_restartChannelPos.m_channelIdx]->GetGateCount();
    if (valid)
        LaunchComputation();
    else if (bot->m_trajectoryStopFlag)
        CancelComputation();
    else
        ClearSpline();
}

// Replaces or extends the spline with the result of a finished query, and does nothing while the
// query is still running. The part of the old spline up to the launch point is kept and the new
// sections are appended, so the bot sees no jump. A failed result or a failed cut goes to
// ResetOrCancel.
void SplineTrajectory::TakeComputedSpline() {
    CircleArcSplineComputationQuery *query = m_pendingComputation.Get();
    if (!query || query->GetProcessStatus() != QueryProcessStatus_Done) return;
    const u32 raw = u32(query->m_computerResult);
    if (raw != CircleArcSplineComputer_Success && raw != CircleArcSplineComputer_Warning) {
        ResetOrCancel();
        return;
    }
    // The first profile that succeeded, else the last one with warnings.
    const Array<CircleArcSplineComputerOutput> &outputs = query->m_computer.m_outputs;
    // The outputs are searched twice: forward for a success, then backward for a warning. With
    // warning, success, success the choice is index 1; with warning, warning, failure it is also
    // 1.
    u32 selected = 0xFFFFFFFFu;
    for (u32 k = 0; k < outputs.GetSize() && selected == 0xFFFFFFFFu; ++k)
        if (outputs[k].m_result == CircleArcSplineComputer_Success) selected = k;
    for (u32 k = 0; k < outputs.GetSize() && selected == 0xFFFFFFFFu; ++k)
        if (outputs[outputs.GetSize() - 1 - k].m_result == CircleArcSplineComputer_Warning)
            selected = u32(outputs.GetSize()) - 1 - k;
    m_record.m_state =
        selected != 0xFFFFFFFFu && outputs[selected].m_result == CircleArcSplineComputer_Success
            ? SplineState_Computed
            : SplineState_ComputedWithWarnings;
    // No output can be used: the query is dropped and the sections already in the record remain.
    if (selected == 0xFFFFFFFFu) {
        m_pendingComputation.Reset();
        m_saved.Clear();
        return;
    }
    const RadiusProfileList &profiles = query->m_config.m_radiusProfiles;
    // Output k belongs to radius profile k, so the index that chose the spline also names the
    // profile being followed.
    if (selected < profiles.m_profiles.GetSize()) m_radiusProfile = profiles.m_profiles[selected];
    const CircleArcSpline &computed = outputs[selected].m_spline;
    CircleArcSpline &spline = m_record.m_spline;
    if (!(m_saved.m_section.m_length > 0.0f)) {
        spline.Clear();
    } else {
        // The new spline starts where it was launched from: the old one is kept up to there.
        const PositionOnCircleArcSpline &from = m_record.m_projected;
        const PositionOnCircleArcSpline &to = m_saved.m_position;
        // The launch position was saved some time ago and points into our spline. It is used only
        // if it still refers to this spline and its section index still exists.
        const bool cut =
            !spline.IsEmpty() && from.IsValid() && to.IsValid() && to.m_spline == &spline &&
            to.m_sectionIdx < spline.GetSectionCount() &&
            spline.Trim(from.m_position, from.m_sectionIdx, SectionPositionKind(from), m_reachedGate,
                        to.m_position, to.m_sectionIdx, m_saved.m_mode, m_saved.m_gate);
        if (!cut) {
            ResetOrCancel();
            return;
        }
    }
    if (!computed.IsEmpty()) spline.AppendSections(&computed.GetSection(0), computed.GetSectionCount());
    if (spline.IsEmpty()) {
#ifdef WENDRAL_DEV
        LogMessage(
            LogMessageId_Warning,
            "CircleArcSplineComputer did output an empty spline, start:%f,%f,%f end:%f,%f,%f result:%d, "
            "warningFlags:%d [%s:%u]\n",
            double(query->m_startPos.x), double(query->m_startPos.y), double(query->m_startPos.z),
            double(query->m_endPos.x), double(query->m_endPos.y), double(query->m_endPos.z),
            i32(outputs[selected].m_result), i32(outputs[selected].m_warnings),
            SourceFileName("wendralruntime/pathfollower/splinetrajectory"), 656u);
#endif
        ResetOrCancel();
        return;
    }
    // The old projection refers to sections that have been cut or replaced, so it restarts at the
    // beginning before the bot is projected again.
    m_record.m_projected = PositionOnCircleArcSpline();
    m_record.m_projected.InitAtSplineStart(&spline);
    ProjectBotOnSpline();
    m_record.m_lookAhead = m_record.m_projected;
    // With 40 m remaining and the default ratio of 0.3, the next spline is asked for after 12 m.
    m_record.m_recomputeDistance =
        m_record.m_projected.GetRemainingDistance() * m_config.m_recomputationRatio;
    // Released only now because outputs, computed and profiles are references into the query, and
    // m_saved is still read by the cut.
    m_pendingComputation.Reset();
    m_saved.Clear();
}

bool SplineTrajectory::IsComputationObsolete() const {
    const CircleArcSplineComputationQuery *query = m_pendingComputation.Get();
    if (!query) return false;
    if (query->GetProcessStatus() == QueryProcessStatus_Canceled) return true;
    // The bot passed the point the computation starts from.
    const PositionOnCircleArcSpline &launch = m_saved.m_position;
    // A gate of 0xFFFFFFFF or an empty section means the query was not launched from the old
    // spline, so there is no point on it that the bot could have passed.
    return m_saved.m_gate != 0xFFFFFFFFu && launch.IsValid() && launch.m_spline == &m_record.m_spline &&
           m_saved.m_section.m_length > 0.0f && m_record.m_projected.IsValid() &&
           !m_record.m_projected.IsStrictlyBefore(launch);
}

// Stricter than IsBotChannelPositionValid: the section index must lie below the gate count and the
// bot must stand inside that section, on a valid navigation triangle. This keeps a bot from
// leaving its fallback on the strength of an index alone.
bool SplineTrajectory::CanRestartInChannel() const {
    Bot *bot = GetBot();
    if (!bot || !IsBotChannelPositionValid() || !bot->GetNavTrianglePtr(bot->GetDatabase()).IsValid())
        return false;
    const ChannelSectionPtr &at = bot->m_progressOnPathChannelSection;
    const Channel &channel = *at.m_channelArray->m_channels[u32(at.m_channelIndex)];
    u32 flags = 0;
    return u32(at.m_sectionIndex) < channel.GetGateCount() &&
           channel.IsInsideSection(Vec2f{bot->m_position.x, bot->m_position.y}, u32(at.m_sectionIndex),
                                   flags);
}

// Tells whether to plan again, and prepares the state for it. Missing or outdated data and
// straying too far drop the spline or its query, reaching the validated end switches to
// SplineState_EndReached, and normal progress leaves everything in place so the bot keeps moving
// while the new spline is computed. The bot must exist.
bool SplineTrajectory::NeedsRecompute(const SplineChannelPosition &validatedEnd) {
    Bot *bot = GetBot();
    const PathValidityInterval &interval = bot->m_livePath.m_validityInterval;
    const PositionOnPath &endOnPath = m_record.m_targetOnPath;
    if (bot->IsTrajectoryFullUpdateRequested() || m_record.m_spline.IsEmpty() ||
        endOnPath.GetOnPathStatus() == OnPathStatus_Undefined ||
        interval.m_lowerBound.GetOnPathStatus() == OnPathStatus_Undefined ||
        interval.m_upperBound.GetOnPathStatus() == OnPathStatus_Undefined ||
        endOnPath.IsStrictlyBefore(interval.m_lowerBound)) {
        ResetOrCancel();
        return true;
    }
    const ChannelSectionPtr &at = bot->m_progressOnPathChannelSection;
    // The validated end has to be in the bot's own channel for its section index to be comparable
    // with the bot's.
    if (validatedEnd.m_channelArray.Get() && IsBotChannelPositionValid() &&
        at.m_channelArray.Get() == validatedEnd.m_channelArray.Get() &&
        u32(at.m_channelIndex) == validatedEnd.m_channelIdx &&
        (interval.m_upperBound.IsStrictlyBefore(endOnPath) || IsBotPastValidatedEnd(validatedEnd))) {
        m_record.m_state = SplineState_EndReached;
        return true;
    }
    const float off = m_config.m_maxDistanceToSpline;
    // With the default limit of 0.3, a bot 0.4 away gives 0.16 against 0.09 and is off its spline.
    if (SquareDistance2d(bot->m_position, m_record.m_projected.m_position) > off * off) {
        ResetOrCancel();
        return true;
    }
    const PositionOnCircleArcSpline &current = m_record.m_projected;
    if (!current.IsValid()) return true;
    // The second test catches a spline followed to its end, whatever the recompute distance says.
    return current.GetDistanceFromSplineStart() > m_record.m_recomputeDistance ||
           !(current.GetRemainingDistance() > 0.0f);
}

// One frame of following the channel. A finished result is taken before the decision to plan
// again, so that decision is made on the newest spline. The record is copied to previous before it
// is changed, which gives UpdateOnShortcut a spline to reuse if this method ends without one. The
// bot must exist.
void SplineTrajectory::UpdateOnChannel(float dt, SplineRecord &previous) {
    Bot *bot = GetBot();
    // A fallback ends as soon as the bot stands inside its channel again.
    if (IsInFallback()) {
        if (!CanRestartInChannel()) return;
        m_status = Status_Reset;
        if (!m_record.m_spline.IsEmpty()) previous = m_record;
        m_record.Clear();
    } else if (!bot->GetNavTrianglePtr(bot->GetDatabase()).IsValid()) {
        ResetOrCancel();
        m_status = Status_OffMesh;
        return;
    } else if (!IsBotChannelPositionValid()) {
        ResetOrCancel();
        m_status = Status_NoChannel;
        return;
    }
    TakeComputedSpline();
    SplineChannelPosition end;
    GetValidatedEnd(end);
    if (NeedsRecompute(end)) {
        if (!m_record.m_spline.IsEmpty()) previous = m_record;
        UpdateInChannel(dt, end);
    }
    // The bot has overtaken the launch point, so the result could no longer be joined in front of
    // it. It is dropped and planning starts again from the present position.
    if (IsComputationObsolete()) {
        if (!m_record.m_spline.IsEmpty()) previous = m_record;
        ResetOrCancel();
        UpdateInChannel(dt, end);
    }
    TakeComputedSpline(); // a computation run at once is taken in the same frame
    // Repeated after taking a result, since that may have overwritten an end state set earlier in
    // the frame.
    if (IsBotPastValidatedEnd(end)) m_record.m_state = SplineState_EndReached;
    if (m_record.m_state == SplineState_EndReached) {
        FinalApproach(dt);
        bot->m_trajectoryStopFlag = true;
    } else if (!m_record.m_spline.IsEmpty()) {
        ComputeVelocity(dt);
    } else {
        // There is no spline to follow even after planning. The status set here is what Compute
        // goes on from when it asks IsInFallback().
        ResetOrCancel();
        m_status = Status_PathEnd;
    }
}

namespace {

// Exact comparison works here because the end of a fallback spline is copied from the target's
// position without any arithmetic.
bool SplineTrajectoryEndsAt(const CircleArcSpline &spline, const Vec3f &point) {
    if (spline.IsEmpty()) return false;
    const Vec3f &end = spline.GetSection(spline.GetSectionCount() - 1).m_endPos;
    return end.x == point.x && end.y == point.y && end.z == point.z;
}

} // namespace

// Drives the bot toward the shortcut trajectory's target while the channel cannot be followed. The
// target is refreshed first; then the status is set, which BuildFallbackSpline reads, and last the
// state, which ComputeVelocity reads. Changing that order would make those methods work from last
// frame's values.
void SplineTrajectory::UpdateOnShortcut(float dt, u32 frame, ShortcutTrajectory &shortcut,
                                        SplineRecord &previous) {
    Bot *bot = GetBot();
    if (m_record.m_spline.IsEmpty() && previous.m_spline.IsEmpty()) shortcut.Reset();
    shortcut.RefreshTargetFromProgress();
    // Both settings have to be in place before UpdateTargetOnPath runs.
    shortcut.m_drivenBySpline = true;
    shortcut.m_config.m_useProgressDistanceCheck = false;
    shortcut.UpdateTargetOnPath(dt, frame);
    if (shortcut.IsTargetReached(bot)) {
        m_status = Status_TargetReached;
        ClearSpline();
        StopBot();
        bot->m_trajectoryStopFlag = true;
        return;
    }
    if (shortcut.m_target.m_targetStatus == TargetOnPath::Status_Visible) {
        m_status = Status_PathEnd;
    } else if (m_status != Status_Fallback) {
        ClearSpline();
        m_status = Status_Fallback;
    }
    // The spline of the channel mode is kept while it still heads for the shortcut's target.
    const Vec3f goal = shortcut.m_target.m_positionOnLivePath.GetPositionOnPath().GetPosition();
    if (SplineTrajectoryEndsAt(previous.m_spline, goal)) m_record = previous;
    // A new fallback is built when the target has moved, even slightly, or when the usual reasons
    // to plan again apply.
    if (!SplineTrajectoryEndsAt(m_record.m_spline, goal) || NeedsRecompute())
        BuildFallbackSpline(dt, shortcut);
    m_record.m_targetPoint = m_record.m_targetOnPath.GetPosition();
    // With SplineState_HeadForTarget the bot goes straight for m_targetPoint and ignores the
    // spline, which is why that point is refreshed just above.
    m_record.m_state = m_status == Status_PathEnd ? SplineState_PathEndFallback : SplineState_HeadForTarget;
    ComputeVelocity(dt);
}

// Entry point for one step. The projection comes first because the tests on distance, progress and
// end all read it. At the end of the live path planning is skipped: the bot finishes its spline if
// the configuration asks for that, else walks to the path's end, else stops.
void SplineTrajectory::Compute(float dt, u32 frame, ShortcutTrajectory *shortcut) {
    Ptr<ShortcutTrajectory> held(shortcut); // released on return
    Bot *bot = GetBot();
    if (!bot) return;
    ProjectBotOnSpline();
    if (bot->m_progressOnPathStatus == ProgressOnPathStatus_AtEndOfLivePath) {
        const BotConfig *config = bot->GetConfig();
        m_record.m_state = SplineState_EndReached;
        if (config && config->m_endSwitch == 1 && IsSplineEndAhead()) {
            FinalApproach(dt);
        } else if (HeadForPathEnd(dt)) {
            // Returns without setting the stop flag, since the bot is still on its way to the end.
            return;
        } else {
            StopBot();
        }
        bot->m_trajectoryStopFlag = true;
        return;
    }
    SplineRecord previous;
    UpdateOnChannel(dt, previous);
    if (IsInFallback() && shortcut) UpdateOnShortcut(dt, frame, *shortcut, previous);
}

// Creates the query from the chosen restart position and target, which must both be set before the
// call. One query is pending at a time: an existing one, even if finished but not yet taken,
// prevents another unless it was canceled.
void SplineTrajectory::LaunchComputation() {
    Bot *bot = GetBot();
    if (!bot) return;
    if (m_pendingComputation && m_pendingComputation->GetProcessStatus() != QueryProcessStatus_Canceled)
        return;
    m_pendingComputation.Adopt(new CircleArcSplineComputationQuery());
    CircleArcSplineComputationQuery &query = *m_pendingComputation;
    query.BindToDatabase(bot->GetDatabase());
    query.Initialize(m_restartPoint, m_restartChannelPos, m_record.m_targetPoint,
                     m_record.m_targetChannelPos);
    // Only the part shared with the spline computation is copied; the following distances and
    // speeds of the trajectory do not go with it.
    static_cast<SplineComputationConfig &>(query.m_config) = m_config;
    SetStartDirection();
    if (m_record.m_hasEndDirection) query.m_endTangent = m_record.m_endDirection;
    // m_restart may be chosen anew while the query runs, so the launch position is kept apart for
    // joining the result.
    m_saved = m_restart;
    World *world = bot->GetWorld();
    // Without a spline the bot would have nothing to follow in the meantime, so the query runs at
    // once and the second TakeComputedSpline of the frame picks it up. Otherwise it is queued and
    // the old spline bridges the wait.
    if (m_record.m_spline.IsEmpty() || !world) {
        query.PerformQueryBlocking();
        return;
    }
    world->PushAsyncQuery(&query, QueryQueue_PathFollower);
}

namespace {

// Every section's bubble is centred on the bot.
CircleArcSplineSection SplineTrajectoryStraight(const Vec3f &bot, const Vec3f &from, const Vec3f &to,
                                                u32 startGate, u32 endGate) {
    CircleArcSplineSection s;
    s.m_bubble.m_center = bot;
    s.m_bubble.m_radius = CircleArcStraightRadius;
    s.m_bubble.m_rotationDirection = RotationDirection(1);
    s.m_startPos = from;
    s.m_endPos = to;
    s.m_startChannelSectionIdx = startGate;
    s.m_endChannelSectionIdx = endGate;
    // The direction along it: a fallback without tangents gives the bot no direction to follow.
    s.ComputeStartTangent();
    s.ComputeEndTangent();
    s.ComputeLength();
    return s;
}

} // namespace

// Replaces the spline with one or two straight sections from the bot to the shortcut's target. The
// old positions, restart data and query are all dropped first, because they refer to sections that
// are being cleared.
void SplineTrajectory::BuildFallbackSpline(float, const ShortcutTrajectory &shortcut) {
    Bot *bot = GetBot();
    if (!bot) return;
    m_record.m_spline.Clear();
    m_record.m_projected = PositionOnCircleArcSpline();
    m_record.m_lookAhead = PositionOnCircleArcSpline();
    m_reachedGate = 0xFFFFFFFFu;
    m_radiusProfile.SetDefault();
    CancelComputation();
    m_restart.Clear();
    const PositionOnPath &target = shortcut.m_target.m_positionOnLivePath.GetPositionOnPath();
    // In these states only the target on the path is recorded. The spline stays empty.
    if (m_status == 6 || m_status == 0 || m_status == 1) {
        m_record.m_targetOnPath = target;
        return;
    }
    const Vec3f &b = bot->m_position;
    const Vec3f p = target.GetPosition();
    ChannelSectionPtr at;
    u32 result = RayCastInChannel_NotInitialized;
    Vec3f c = b;
    u32 reached = 0xFFFFFFFFu;
    if (at.SetFromPositionOnPath(target) && at.m_channelIndex >= 0 &&
        u32(at.m_channelIndex) < at.m_channelArray->m_channels.GetSize()) {
        RayCastInChannel cast;
        // The ray goes from the target to the bot, not the other way round, because it is the
        // target whose channel section is known here.
        cast.Initialize(Vec2f{p.x, p.y}, at.m_channelArray->m_channels[u32(at.m_channelIndex)].Get(),
                        u32(at.m_sectionIndex), Vec2f{b.x - p.x, b.y - p.y});
        cast.Compute();
        result = cast.m_result;
        reached = cast.m_arrivalSectionIdx;
        c = Vec3f{cast.m_arrivalPos.x, cast.m_arrivalPos.y, b.z};
    }
    const u32 gate = u32(at.m_sectionIndex);
    CircleArcSplineSection sections[2];
    u32 count = 1;
    if (result == RayCastInChannel_Arrived) {
        sections[0] = SplineTrajectoryStraight(b, b, p, reached, gate);
    } else if (result >= RayCastInChannel_CollisionStartExtremity &&
               result <= RayCastInChannel_CollisionRightBorder) {
        // The ray hit the channel's side before reaching the bot. The line is split at the hit:
        // the part on the bot's side gets no start section, while the part on the target's side
        // runs between known sections. The split point takes the bot's height.
        sections[0] = SplineTrajectoryStraight(b, b, c, 0xFFFFFFFFu, reached);
        sections[1] = SplineTrajectoryStraight(b, c, p, reached, gate);
        count = 2;
    } else {
        sections[0] = SplineTrajectoryStraight(b, b, p, 0xFFFFFFFFu, 0xFFFFFFFFu);
    }
    // The tests are ranges over the result values, so Arrived and the collision results have to
    // stay next to each other in their enumeration.
    if (result >= RayCastInChannel_Arrived && result <= RayCastInChannel_CollisionRightBorder) {
        m_record.m_targetChannelPos.m_channelArray = at.m_channelArray;
        m_record.m_targetChannelPos.m_channelIdx = u32(at.m_channelIndex);
        m_record.m_targetChannelPos.m_sectionIdx = gate;
    } else {
        m_record.m_targetChannelPos = SplineChannelPosition();
    }
    m_record.m_spline.AppendSections(sections, count);
    m_record.m_targetOnPath = target;
    m_record.m_targetPoint = p;
    m_record.m_projected.InitAtSplineStart(&m_record.m_spline);
    ProjectBotOnSpline();
    m_record.m_lookAhead = m_record.m_projected;
    m_record.m_recomputeDistance =
        m_record.m_projected.GetRemainingDistance() * m_config.m_recomputationRatio;
}

// Turns the current state into an output velocity. A direct target, an empty spline and an
// avoidance stop are dealt with first. After that the follow direction is passed through
// avoidance, and only a result of zero lets this method choose the velocity itself, slowing down
// for the destination.
void SplineTrajectory::ComputeVelocity(float dt) {
    Bot *bot = GetBot();
    if (!bot || !m_owner) return;
    // A paused caller (dt <= 0) gets no velocity rather than one divided by zero.
    if (!(dt > 0.0f)) {
        StopBot();
        return;
    }
    if (m_record.m_state == SplineState_HeadForTarget) {
        // Heading straight for the target does not go through avoidance, so a result left from an
        // earlier frame is cleared.
        bot->m_avoidanceResult = 0;
        Vec3f velocity;
        bot->ComputeVelocityToward3D(dt, m_record.m_targetPoint, velocity);
        bot->SetOutputVelocity(velocity);
        m_owner->m_desiredVelocity = Vec2f{velocity.x, velocity.y};
        const Vec2f unit = SplineTrajectoryUnit(velocity.x, velocity.y);
        bot->SetOutputFrontDirection(unit);
        m_lastDirection = unit;
        return;
    }
    if (m_record.m_spline.IsEmpty()) {
        StopBot();
        return;
    }
    // ApplyAvoidance starts this countdown when the result is 4. With 0.5 s and a step of 0.1 s
    // the bot stands for about five frames before avoidance is asked again.
    if (m_countdown > 0.0f) {
        m_countdown -= dt;
        bot->m_avoidanceState.m_forcePassageTimer += dt; // the stop timer
        StopBot();
        bot->m_avoidanceResult = 4;
        return;
    }
    // The spline's end is only the fallback destination. A valid channel gives its last gate
    // instead, and otherwise the path's last node is used, because the spline usually ends short
    // of either.
    Vec3f destination = m_record.m_spline.GetSection(m_record.m_spline.GetSectionCount() - 1).m_endPos;
    const ChannelSectionPtr &at = bot->m_progressOnPathChannelSection;
    const Path *path = bot->m_livePath.GetPath();
    if (IsBotChannelPositionValid() && m_status != Status_PathEnd) {
        const Channel &channel = *at.m_channelArray->m_channels[u32(at.m_channelIndex)];
        if (channel.GetGateCount()) destination = channel.GetGate(channel.GetGateCount() - 1).m_pathPos;
    } else if (path && path->GetNodeCount()) {
        destination = path->GetNodePosition(path->GetNodeCount() - 1);
    }
    // Must come before ApplyAvoidance: it reads the avoidance result of the previous frame, which
    // that call overwrites.
    const Vec2f u = ComputeFollowDirection(dt);
    const float s = bot->GetMaxDesiredLinearSpeed();
    m_owner->m_desiredVelocity = Vec2f{u.x * s, u.y * s};
    ApplyAvoidance(dt, s, u);
    if (bot->m_avoidanceResult == 0) {
        const float d2 = SquareDistance2d(destination, bot->m_position);
        const float arrival = bot->GetCheckPointRadius();
        // s * dt is the longest move of this frame, 0.2 m at 2 m/s and 0.1 s. Farther away the bot
        // goes at full speed, as it does when the destination is on another level, where a small
        // 2D distance does not mean arrival.
        if (std::fabs(destination.z - bot->m_position.z) > GetEntityHeight() || d2 > (s * dt) * (s * dt)) {
            bot->SetOutputVelocity(Vec3f{u.x * s, u.y * s, 0.0f});
        } else if (d2 > arrival * arrival) {
            // Lands on the destination exactly instead of overshooting: 0.1 m left with a step of
            // 0.1 s gives 1 m/s.
            bot->SetOutputVelocity(Vec3f{(destination.x - bot->m_position.x) / dt,
                                         (destination.y - bot->m_position.y) / dt,
                                         (destination.z - bot->m_position.z) / dt});
        } else if (path && path->GetNodeCount() &&
                   SquareDistance3d(destination, path->GetNodePosition(path->GetNodeCount() - 1)) > 0.0f) {
            // The end of a channel the path goes on from (a door's closed gate between two
            // channels): standing there, the bot would never reach the next one. It walks on
            // along its path until its progress enters the next channel.
            PositionOnPath ahead = bot->m_progressOnPath.GetPositionOnPath();
            if (ahead.GetOnPathStatus() != OnPathStatus_Undefined) ahead.MoveForwardOnPath(s * dt);
            const Vec3f &p = ahead.GetPosition();
            bot->SetOutputVelocity(Vec3f{(p.x - bot->m_position.x) / dt, (p.y - bot->m_position.y) / dt,
                                         (p.z - bot->m_position.z) / dt});
        } else {
            StopBot();
            const Vec3f &v = bot->GetOutputVelocity();
            m_lastDirection = SplineTrajectoryUnit(v.x, v.y);
            m_countdown = 0.0f;
            return;
        }
    }
    const Vec3f &v = bot->GetOutputVelocity();
    m_lastDirection = SplineTrajectoryUnit(v.x, v.y);
}

// Returns the unit direction to follow, after moving the look-ahead point away from the
// projection. The spline must not be empty, which ComputeVelocity makes sure of, since the last
// section index is count - 1.
Vec2f SplineTrajectory::ComputeFollowDirection(float dt) {
    const Bot *bot = GetBot();
    m_record.m_lookAhead = m_record.m_projected;
    const float speed =
        std::sqrt(bot->m_velocity.x * bot->m_velocity.x + bot->m_velocity.y * bot->m_velocity.y);
    const bool fixed = m_config.m_useFixedFollowDistance != 0;
    // The look-ahead is the fixed distance or one frame of travel, counted as at least 1 m/s. At a
    // step of 0.1 s, a speed of 3 gives 0.3 m and a speed of 0.2 gives 0.1 m, so a standing bot
    // still gets a point ahead.
    if (m_record.m_lookAhead.IsValid())
        m_record.m_lookAhead.Move(fixed ? m_config.m_fixedFollowDistance : (speed > 1.0f ? dt * speed : dt));
    if (bot->m_avoidanceResult != 0 && IsBotChannelPositionValid()) {
        const ChannelSectionPtr &at = bot->m_progressOnPathChannelSection;
        const Channel &channel = *at.m_channelArray->m_channels[u32(at.m_channelIndex)];
        const u32 last = m_record.m_spline.GetSectionCount() - 1;
        // While avoidance is pushing the bot aside on the last section, the spline's tangent could
        // lead it past the end. If the target is the channel's last gate, the bot aims at that
        // gate directly.
        if (channel.GetGateCount() && m_record.m_projected.m_sectionIdx == last) {
            const Vec3f &gate = channel.GetGate(channel.GetGateCount() - 1).m_pathPos;
            const Vec3f &target = m_record.m_targetPoint;
            if (gate.x == target.x && gate.y == target.y && gate.z == target.z)
                return SplineTrajectoryUnit(gate.x - bot->m_position.x, gate.y - bot->m_position.y);
        }
    }
    // With a variable distance the spline's tangent is followed. With a fixed one the bot aims at
    // the look-ahead point, which also draws it back onto the spline.
    if (!fixed)
        return SplineTrajectoryUnit(m_record.m_lookAhead.m_tangent.x, m_record.m_lookAhead.m_tangent.y);
    // During avoidance the line starts at the projection, so the wanted direction stays that of
    // the spline and does not swing with the bot's sidestep.
    const Vec3f &from = bot->m_avoidanceResult == 0 ? bot->m_position : m_record.m_projected.m_position;
    return SplineTrajectoryUnit(m_record.m_lookAhead.m_position.x - from.x,
                                m_record.m_lookAhead.m_position.y - from.y);
}

// Sets the front direction and the avoidance result, and the velocity if avoidance ran. When
// avoidance is off the velocity is not written here: the result is zero, and the callers take that
// as their cue to set it. The bot and m_owner must exist.
void SplineTrajectory::ApplyAvoidance(float dt, float speed, const Vec2f &direction) {
    Bot *bot = GetBot();
    const BotConfig *config = bot->GetConfig();
    AvoidanceComputer *computer = m_owner->m_avoidanceComputer.Get();
    if (!config || !config->m_enableAvoidance || !computer) {
        bot->SetOutputFrontDirection(direction);
        bot->m_avoidanceResult = 0;
        return;
    }
    Vec2f velocity;
    Vec2f front = bot->GetOutputFrontDirection();
    bool inContact = false;
    const AvoidanceResult result =
        computer->ComputeAvoidance(bot, dt, speed, direction, velocity, front, inContact);
    bot->m_avoidanceResult = u32(result);
    bot->SetOutputFrontDirection(front);
    bot->SetOutputVelocity(Vec3f{velocity.x, velocity.y, 0.0f});
    // Result 4 starts the standing time that ComputeVelocity counts down.
    if (bot->m_avoidanceResult == 4) m_countdown = config->m_avoidanceConfig.m_auxiliaryTime;
}

void SplineTrajectory::SendVisualDebug(VisualDebugServer *server) {
    const Bot *bot = GetBot();
    if (!server || !bot) return;
    SplineTrajectoryBlobBuilder blob(*this, bot->GetRegistryIndex());
    server->BuildAndSend(blob);
    m_blobSent = true;
}

// A removal is sent only after a blob was sent, and the flag is cleared so that a second call
// sends nothing.
void SplineTrajectory::RemoveVisualDebug(VisualDebugServer *server) {
    const Bot *bot = GetBot();
    if (!server || !bot || !m_blobSent) return;
    m_blobSent = false;
    VisualDebugDataRemovalBlobBuilder removal(bot->GetRegistryIndex(),
                                              BlobTypeTraits<SplineTrajectoryBlob>::typeId);
    server->BuildAndSend(removal);
}

} // namespace Ostra
