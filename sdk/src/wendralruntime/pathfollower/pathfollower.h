#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/path/positiononlivepath.h"

namespace Ostra {

class Bot;
class PathValidityInterval;

// Told when the events of a bot's validity interval change.
class PathEventListObserver : public RefCountImpl {
public:
    // The events from firstIndex on are new or changed; merged: the previous last event was folded.
    virtual void OnEventsAdded(Bot *bot, PathValidityInterval *interval, u32 firstIndex, bool merged) {}
    // reason 2: the interval is rebuilt around the progress.
    virtual void OnEventListCleared(Bot *bot, PathValidityInterval *interval, i32 reason) {}
};

// What path following hands its traverse logic: the bot's data, then a per-bot value. Logics that
// read through a pointer take the record's address.
struct PathFollowingTraverseLogicRecord {
    void *m_data = nullptr;
    float m_value = 1.0f;
};

// Says whether a bot's progress may leave the stop event it stands on.
class PathEventCrossingCheck : public RefCountImpl {
public:
    virtual bool CanLeaveEvent(Bot *bot, const PositionOnLivePath &position) = 0;
};

// The per-bot path-following component: keeps the bot's progress on its live path. The update
// that also keeps the validity interval is written per traverse logic.
class PathFollower : public RefCountImpl {
public:
    virtual void Update(Bot *bot, float simulationTimeStep) = 0;

    // Moves the bot's progress along its live path toward the bot, never past a stop event.
    void ComputeProgressOnPath(Bot *bot);
    static bool MustStopAtEvent(const Bot *bot, const PathEvent &event);

    void SetEventListObserver(PathEventListObserver *observer) { m_eventListObserver = observer; }
    void SetEventCrossingCheck(PathEventCrossingCheck *check) { m_eventCrossingCheck = check; }

    Ptr<PathEventListObserver> m_eventListObserver;
    Ptr<PathEventCrossingCheck> m_eventCrossingCheck;

private:
    bool CanLeaveCurrentEvent(Bot *bot);
    void AdvanceProgress(Bot *bot, const PositionOnLivePath &stop);
};

} // namespace Ostra
