/*
 * Tracks where a position lies in a live path's event list, as a status and one index: the event's
 * own index when on an event, or the index of the event that opens the interval when inside one.
 * ComputeEventIndex finds this from nothing by scanning the list; the forward and backward
 * variants and the updates after a move start from the present location and need one to exist. The
 * step methods work the other way round: they pick an event and set the position to it. A change
 * of list clears everything, so the position must be set and located again.
 */
#include "wendralruntime/path/positiononlivepath.h"

#include "wendralruntime/log/log.h"

namespace Ostra {

// The old index means nothing in another list, so the location and the position are cleared first.
// The list is held by pointer and must stay alive while this object uses it.
void PositionOnLivePath::SetEventList(const PathEventList *list) {
    Clear();
    m_eventList = list;
}

void PositionOnLivePath::Clear() {
    m_positionOnPath.Clear();
    m_status = OnEventListStatus_Undefined;
    m_index = NoIndex;
}

bool PositionOnLivePath::CheckLocated() const {
    if (m_status != OnEventListStatus_Undefined && m_index != NoIndex) return true;
    OSTRA_LOG_ERROR("You should not call this function if current PositionOnLivePath is not located on the "
                    "PathEventList");
    return false;
}

// Sets the position as well as the index, so a position that had run past the event is pulled back
// to it. The index must be valid.
void PositionOnLivePath::SetOnEvent(u32 i) {
    m_positionOnPath = Event(i).m_positionOnPath;
    m_status = OnEventListStatus_OnEvent;
    m_index = i;
}

// Interval i runs from event i to event i + 1, so the interval after an event has the event's own
// index. Four events give intervals 0 to 2. A bad index is logged but still returned.
u32 PositionOnLivePath::IntervalAfterEvent(u32 i) const {
    const u32 count = EventCount();
    if (i >= count) {
        OSTRA_LOG_ERROR("Input index is not a valid event index");
    } else if (i == count - 1) {
        OSTRA_LOG_ERROR("You cannot retrieve the index of the interval after the last event. It will return "
                        "unused index");
    }
    return i;
}

u32 PositionOnLivePath::IntervalBeforeEvent(u32 i) const {
    if (i >= EventCount()) {
        OSTRA_LOG_ERROR("Input index is not a valid event index");
    } else if (i == 0) {
        OSTRA_LOG_ERROR(
            "You cannot retrieve the index of the interval before the first event. It will return "
            "unused index");
    }
    // The interval before event 2 is interval 1. For event 0 the unsigned subtraction wraps to the
    // largest u32, which NavTagOfInterval rejects.
    return i - 1;
}

// From event 1 or from inside interval 1 the answer is 2 in both cases. On the last event it is
// NoIndex without an error, and callers detect this by comparing with the event count.
u32 PositionOnLivePath::GetNextEventIndex() const {
    if (m_status == OnEventListStatus_Undefined) {
        OSTRA_LOG_ERROR(
            "This PositionOnLivePath is not located on the event list (undefined OnEventListStatus). "
            "We should have not called this function");
        return NoIndex;
    }
    const u32 count = EventCount();
    if (m_index >= count) {
        OSTRA_LOG_ERROR(
            "This PositionOnLivePath has not a correct location on the PathEventList, this index is "
            "invalid");
        return NoIndex;
    }
    if (m_status == OnEventListStatus_OnEvent) return m_index + 1 < count ? m_index + 1 : NoIndex;
    if (m_index >= count - 1) OSTRA_LOG_ERROR("Input index is not a valid interval index");
    return m_index + 1;
}

u32 PositionOnLivePath::GetPreviousEventIndex() const {
    if (m_status == OnEventListStatus_Undefined) {
        OSTRA_LOG_ERROR(
            "This PositionOnLivePath is not located on the event list (undefined OnEventListStatus). "
            "We should have not called this function");
        return NoIndex;
    }
    if (m_index == NoIndex || m_index >= EventCount()) {
        OSTRA_LOG_ERROR(
            "This PositionOnLivePath has not a correct location on the PathEventList, this index is "
            "invalid");
        return NoIndex;
    }
    if (m_status == OnEventListStatus_OnEvent) {
        if (m_index > 0) return m_index - 1;
        OSTRA_LOG_ERROR(
            "This PositionOnLivePath is on the first event, which means it cannot be moved to the "
            "first event. We should have not called this function");
        return NoIndex;
    }
    if (m_index >= EventCount() - 1) OSTRA_LOG_ERROR("Input index is not a valid interval index");
    // Inside interval i the previous event is the one that opens it, event i itself. Only from an
    // event does the index go down by one.
    return m_index;
}

// Takes the first event strictly after the position; the one before it opens the interval. With
// events at 0, 4, 4 and 9, position 6 gives interval 2, and position 4 gives event 2, the later of
// the two at 4. A position outside the list's range, or a list with fewer than two events, stays
// undefined.
void PositionOnLivePath::ComputeEventIndex() {
    m_status = OnEventListStatus_Undefined;
    m_index = NoIndex;
    const u32 count = EventCount();
    if (count < 2 || m_positionOnPath.IsStrictlyBefore(Event(0).m_positionOnPath)) return;
    for (u32 i = 0; i + 1 < count; ++i) {
        if (!m_positionOnPath.IsStrictlyBefore(Event(i + 1).m_positionOnPath)) continue;
        m_status = m_positionOnPath == Event(i).m_positionOnPath ? OnEventListStatus_OnEvent
                                                                 : OnEventListStatus_InsideInterval;
        m_index = i;
        return;
    }
    if (!Event(count - 1).IsUpperBound())
        OSTRA_LOG_ERROR("Error, the last event should always be the upper bound");
    // The loop needs an event after the position, so a position on the last event is matched here.
    if (m_positionOnPath == Event(count - 1).m_positionOnPath) {
        m_status = OnEventListStatus_OnEvent;
        m_index = count - 1;
    }
}

void PositionOnLivePath::ComputeEventIndexForward() {
    if (!CheckLocated()) return;
    const u32 count = EventCount();
    if (count == 0) {
        OSTRA_LOG_ERROR("Error, current PathEventList is empty");
        return;
    }
    // The search starts at the next event and so expects that the position has not moved back
    // behind the present one. From the last event the loop does not run.
    for (u32 e = GetNextEventIndex(); e < count; ++e) {
        if (!m_positionOnPath.IsStrictlyBefore(Event(e).m_positionOnPath)) continue;
        m_status = m_positionOnPath == Event(e - 1).m_positionOnPath ? OnEventListStatus_OnEvent
                                                                     : OnEventListStatus_InsideInterval;
        m_index = e - 1;
        return;
    }
    if (!Event(count - 1).IsUpperBound())
        OSTRA_LOG_ERROR("Error, the last event should always be the upper bound");
    // No event lies ahead of the position, so it is placed on the upper bound, and a position
    // beyond that is pulled back.
    SetOnEvent(count - 1);
}

void PositionOnLivePath::ComputeEventIndexBackward() {
    if (!CheckLocated()) return;
    const u32 count = EventCount();
    if (count == 0) {
        OSTRA_LOG_ERROR("Error, current PathEventList is empty");
        return;
    }
    const u32 start = GetPreviousEventIndex() + 1; // 0 on the first event
    // Looks for the nearest event strictly before the position. With events at 0, 4, 4 and 9,
    // moving back to 4 finds event 0 and lands on event 1, the first of the two at 4, where the
    // forward search would take the last.
    for (u32 i = start; i-- > 0;) {
        if (i + 1 >= count || !Event(i).m_positionOnPath.IsStrictlyBefore(m_positionOnPath)) continue;
        const bool onNext = m_positionOnPath == Event(i + 1).m_positionOnPath;
        m_status = onNext ? OnEventListStatus_OnEvent : OnEventListStatus_InsideInterval;
        m_index = onNext ? i + 1 : i;
        return;
    }
    if (!Event(0).IsLowerBound()) OSTRA_LOG_ERROR("Error, the first event should always be the lower bound");
    SetOnEvent(0);
}

// For a position that did not reach a neighbouring event. It stays in its interval, or on its
// event if it did not move; otherwise it leaves event 2 for interval 2 going forward or interval 1
// going back.
void PositionOnLivePath::StayOrEnterInterval(bool forward) {
    if (m_status == OnEventListStatus_InsideInterval || m_positionOnPath == Event(m_index).m_positionOnPath)
        return;
    m_index = forward ? IntervalAfterEvent(m_index) : IntervalBeforeEvent(m_index);
    m_status = OnEventListStatus_InsideInterval;
}

// Handles one event per call: reaching or passing the next event puts the position on it. With
// events at 4 and 9, a move from 5 to 11 ends at 9, so no event is skipped unseen.
void PositionOnLivePath::UpdateEventIndexAfterMoveForward() {
    const u32 e = GetNextEventIndex();
    if (e >= EventCount()) {
        OSTRA_LOG_ERROR(
            "This PositionOnLivePath is on the last event, which means we should have not tried to "
            "move it forward");
        return;
    }
    if (!m_positionOnPath.IsStrictlyBefore(Event(e).m_positionOnPath)) {
        SetOnEvent(e);
        return;
    }
    StayOrEnterInterval(true);
}

void PositionOnLivePath::UpdateEventIndexAfterMoveBackward() {
    const u32 e = GetPreviousEventIndex();
    if (e >= EventCount()) {
        OSTRA_LOG_ERROR("Error of index in path pathEventList");
        return;
    }
    // The mirror test: the position is at or behind the previous event, so it is held there.
    if (!Event(e).m_positionOnPath.IsStrictlyBefore(m_positionOnPath)) {
        SetOnEvent(e);
        return;
    }
    StayOrEnterInterval(false);
}

// Unlike the single-step update, this runs through any number of events in one move and holds the
// position only at one whose stop flag is 1.
void PositionOnLivePath::UpdateEventIndexForwardUpToStopEvent() {
    for (;;) {
        const u32 e = GetNextEventIndex();
        if (e >= EventCount()) return;
        if (m_positionOnPath.IsStrictlyBefore(Event(e).m_positionOnPath)) {
            StayOrEnterInterval(true);
            return;
        }
        // An event without the stop flag is only recorded, and the position is kept, so the next
        // turn compares it with the event after. StayOrEnterInterval then decides between on that
        // event and past it.
        m_status = OnEventListStatus_OnEvent;
        m_index = e;
        if (Event(e).m_stopFlag == 1) {
            m_positionOnPath = Event(e).m_positionOnPath;
            return;
        }
    }
}

void PositionOnLivePath::MoveForwardToNextEvent() {
    if (!CheckLocated()) return;
    if (IsOnUpperBound()) {
        OSTRA_LOG_ERROR(
            "You should not call this function if current PositionOnLivePath is already to the last "
            "PathEvent, aka UpperBound");
        return;
    }
    const u32 e = GetNextEventIndex();
    if (e < EventCount()) SetOnEvent(e);
}

void PositionOnLivePath::MoveBackwardToPrevEvent() {
    if (!CheckLocated()) return;
    if (IsOnLowerBound()) {
        OSTRA_LOG_ERROR("You should not call this function if current PositionOnLivePath is already to the "
                        "first PathEvent, aka LowerBound");
        return;
    }
    const u32 e = GetPreviousEventIndex();
    if (e < EventCount()) SetOnEvent(e);
}

void PositionOnLivePath::MoveForwardToNextInterval() {
    if (!CheckLocated()) return;
    if (IsOnUpperBound()) {
        OSTRA_LOG_ERROR(
            "You should not call this function if current PositionOnLivePath is already to the last "
            "PathEvent, aka UpperBound");
        return;
    }
    if (m_status == OnEventListStatus_InsideInterval) {
        // Leaving an interval goes through its closing event. If that is the upper bound, no
        // interval follows and the position stays on it.
        MoveForwardToNextEvent();
        if (IsOnUpperBound()) return;
    }
    // On a path node the position is turned to the edge ahead, so that it belongs to the interval
    // being entered. The index needs no change, as an event and the interval after it share it.
    if (m_positionOnPath.GetOnPathStatus() == OnPathStatus_OnPathNode)
        m_positionOnPath.MoveForwardToNextPathEdge();
    m_status = OnEventListStatus_InsideInterval;
}

void PositionOnLivePath::MoveWhile(IMovePositionOnPathPredicate *predicate, bool forward) {
    if (!predicate || m_status == OnEventListStatus_Undefined) {
        OSTRA_LOG_WARNING("Cannot move the PositionOnPath");
        return;
    }
    // The predicate is asked before each step with the location reached so far, so a refusal at
    // the start means no move at all.
    while (m_status != OnEventListStatus_Undefined && !(forward ? IsOnUpperBound() : IsOnLowerBound()) &&
           (forward ? predicate->CanMoveForward(*this) : predicate->CanMoveBackward(*this))) {
        if (!StepToEvent(forward)) return;
    }
}

void PositionOnLivePath::MoveToStopEvent(bool forward) {
    if (m_status == OnEventListStatus_Undefined) return;
    while (!(forward ? IsOnUpperBound() : IsOnLowerBound())) {
        // The stop flag is read after the step, so a start on a stop event leaves it and goes on
        // to the next one. Without one, the move ends on the bound.
        if (!StepToEvent(forward) || Event(m_index).m_stopFlag == 1) return;
    }
}

bool PositionOnLivePath::StepToEvent(bool forward) {
    const OnEventListStatus status = m_status;
    const u32 before = m_index;
    if (forward)
        MoveForwardToNextEvent();
    else
        MoveBackwardToPrevEvent();
    // Both values are compared because a step back from inside interval i to event i changes only
    // the status. The result lets the loops above end when a step gets nowhere.
    return m_index != before || m_status != status; // no move: a damaged location
}

// Returns a default event unless the location is on a valid event. The copy does not carry the
// NavTag, which is read through the interval getters.
PathEvent PositionOnLivePath::GetCurrentEvent() const {
    PathEvent event;
    if (m_status != OnEventListStatus_OnEvent || m_index >= EventCount()) return event;
    const PathEvent &on = Event(m_index);
    event.m_positionOnPath = on.m_positionOnPath;
    event.m_eventType = on.m_eventType;
    event.m_statusInList = on.m_statusInList;
    event.m_stopFlag = on.m_stopFlag;
    event.m_eventData64 = on.m_eventData64;
    event.m_eventData32 = on.m_eventData32;
    return event;
}

const NavTag *PositionOnLivePath::NavTagOfInterval(u32 interval) const {
    // With an empty list the count minus one wraps to a huge number and lets an index through, so
    // the zero count is tested too.
    if (interval >= EventCount() - 1 || EventCount() == 0) {
        OSTRA_LOG_ERROR("Input index is not a valid interval index");
        return nullptr;
    }
    // An interval's NavTag is stored on the event that closes it: interval 1 reads event 2.
    return Event(interval + 1).m_navTag.GetNavTag();
}

// Nothing follows the upper bound, so the answer there is null and no error is logged. Inside an
// interval this and GetNavTagOfPreviousInterval give the same tag, that of the interval itself.
const NavTag *PositionOnLivePath::GetNavTagOfNextInterval() const {
    if (m_status == OnEventListStatus_OnEvent) {
        if (m_index < EventCount() && Event(m_index).IsUpperBound()) return nullptr;
        return NavTagOfInterval(IntervalAfterEvent(m_index));
    }
    if (m_status == OnEventListStatus_InsideInterval) return NavTagOfInterval(m_index);
    return nullptr;
}

const NavTag *PositionOnLivePath::GetNavTagOfPreviousInterval() const {
    if (m_status == OnEventListStatus_OnEvent) {
        if (m_index < EventCount() && Event(m_index).IsLowerBound()) return nullptr;
        return NavTagOfInterval(IntervalBeforeEvent(m_index));
    }
    if (m_status == OnEventListStatus_InsideInterval) return NavTagOfInterval(m_index);
    return nullptr;
}

bool PositionOnLivePath::IsOnUpperBound() const {
    // The zero test comes before the subtraction, which would wrap on an empty list.
    return m_status == OnEventListStatus_OnEvent && EventCount() != 0 && m_index == EventCount() - 1;
}

bool PositionOnLivePath::IsOnLowerBound() const {
    return m_status == OnEventListStatus_OnEvent && m_index == 0;
}

// The event lists are not compared, so equal locations on two different lists count as equal.
bool PositionOnLivePath::operator==(const PositionOnLivePath &other) const {
    return m_status == other.m_status && m_index == other.m_index &&
           m_positionOnPath == other.m_positionOnPath;
}

} // namespace Ostra
