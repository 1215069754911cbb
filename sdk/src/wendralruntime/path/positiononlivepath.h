#pragma once

#include "wendralruntime/path/patheventlist.h"

namespace Ostra {

class PositionOnLivePath;

enum OnEventListStatus : i32 {
    OnEventListStatus_Undefined = 0,
    OnEventListStatus_OnEvent = 1,
    OnEventListStatus_InsideInterval = 2,
};

// Decides, event after event, whether a position on a live path may go on.
class IMovePositionOnPathPredicate {
public:
    virtual ~IMovePositionOnPathPredicate() = default;
    virtual bool CanMoveForward(const PositionOnLivePath &position) = 0;
    virtual bool CanMoveBackward(const PositionOnLivePath &position) = 0;
};

// A position on a followed path that also knows where it stands in the path's event list: on an
// event or inside the interval between two. The moves keep it between the list's bounds; an index
// outside the list is reported and never used to reach an event.
class PositionOnLivePath {
public:
    static constexpr u32 NoIndex = 0xFFFFFFFFu;

    PositionOnLivePath() = default;

    void SetEventList(const PathEventList *list);
    void Clear();
    // Forgets where it stands in the event list; the position on the path stays.
    void Unlocate() {
        m_status = OnEventListStatus_Undefined;
        m_index = NoIndex;
    }
    const PathEventList *GetEventList() const { return m_eventList; }
    const PositionOnPath &GetPositionOnPath() const { return m_positionOnPath; }
    PositionOnPath &GetPositionOnPath() { return m_positionOnPath; }
    OnEventListStatus GetOnEventListStatus() const { return m_status; }
    u32 GetEventListIndex() const { return m_index; }

    // Locates the position from scratch; undefined before the lower bound, beyond the upper bound
    // and on a list of fewer than two events.
    void ComputeEventIndex();
    // Relocate a located position that moved forward / backward any distance; past the bounds it
    // is clamped onto them.
    void ComputeEventIndexForward();
    void ComputeEventIndexBackward();
    // Relocate after a move over at most one event. Called on the upper (lower) bound, they
    // report and leave the position as it is.
    void UpdateEventIndexAfterMoveForward();
    void UpdateEventIndexAfterMoveBackward();
    void UpdateEventIndexForwardUpToStopEvent();

    u32 GetNextEventIndex() const;
    u32 GetPreviousEventIndex() const;

    void MoveForwardToNextEvent();
    void MoveBackwardToPrevEvent();
    void MoveForwardToNextInterval();
    void MoveForwardWhile(IMovePositionOnPathPredicate *predicate) { MoveWhile(predicate, true); }
    void MoveBackwardWhile(IMovePositionOnPathPredicate *predicate) { MoveWhile(predicate, false); }
    void MoveForwardToStopEvent() { MoveToStopEvent(true); }
    void MoveBackwardToStopEvent() { MoveToStopEvent(false); }

    // The event the position is on, without its NavTag; an empty event elsewhere.
    PathEvent GetCurrentEvent() const;
    const NavTag *GetNavTagOfNextInterval() const;
    const NavTag *GetNavTagOfPreviousInterval() const;
    bool IsOnUpperBound() const;
    bool IsOnLowerBound() const;

    bool operator==(const PositionOnLivePath &other) const;

private:
    u32 EventCount() const { return m_eventList ? m_eventList->GetEventCount() : 0; }
    const PathEvent &Event(u32 i) const { return m_eventList->GetEvent(i); }
    bool CheckLocated() const;
    void SetOnEvent(u32 i);
    // The position did not reach the next event of the move: it stays in its interval, or on its
    // event while it still equals it, else it is now in the interval on the move's side.
    void StayOrEnterInterval(bool forward);
    void MoveWhile(IMovePositionOnPathPredicate *predicate, bool forward);
    void MoveToStopEvent(bool forward);
    // One event jump; false when the position could not move.
    bool StepToEvent(bool forward);
    // The interval index after / before event i, with the reports for the list's ends.
    u32 IntervalAfterEvent(u32 i) const;
    u32 IntervalBeforeEvent(u32 i) const;
    const NavTag *NavTagOfInterval(u32 interval) const;

    const PathEventList *m_eventList = nullptr;
    PositionOnPath m_positionOnPath;
    OnEventListStatus m_status = OnEventListStatus_Undefined;
    u32 m_index = NoIndex;
};

} // namespace Ostra
