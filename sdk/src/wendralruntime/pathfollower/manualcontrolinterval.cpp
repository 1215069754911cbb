/*
 * Finds the stretch of a live path whose event intervals carry a wanted NavTag and marks it with
 * an entry and an exit. A search turns the wanted tag into a matcher, walks the entry to the start
 * of the run, copies it to the exit and walks that to the run's end; the upper bound's type then
 * decides the result. Both positions read the event list of the attached validity interval, so
 * SetValidityInterval comes first. When that interval changes, Update relocates the positions and
 * ExtendToNextEvent lets the exit follow a longer run.
 */
#include "wendralruntime/pathfollower/manualcontrolinterval.h"

#include "wendralruntime/log/log.h"
#include "wendralruntime/navmesh/dynamicnavtag.h"

#include <type_traits>

namespace Ostra {

namespace {

// Accepts a move while the interval on the move's side carries (or does not carry) the NavTag.
template <typename Matches> class NavTagRunPredicate : public IMovePositionOnPathPredicate {
public:
    NavTagRunPredicate(const Matches &matches, bool carries) : m_matches(matches), m_carries(carries) {}
    bool CanMoveForward(const PositionOnLivePath &p) override {
        return m_matches(p.GetNavTagOfNextInterval()) == m_carries;
    }
    bool CanMoveBackward(const PositionOnLivePath &p) override {
        return m_matches(p.GetNavTagOfPreviousInterval()) == m_carries;
    }

private:
    // Held by reference, so the matcher has to outlive the predicate; here each predicate lives on
    // the stack for a single move.
    const Matches &m_matches;
    bool m_carries;
};

// A null wanted NavTag matches only intervals without one.
template <typename Wanted> auto MatcherOf(const Wanted *wanted) {
    // Captures the pointer, not the tag, so the tag must stay alive while the matcher is in use.
    return [wanted](const NavTag *tag) {
        if (!wanted || !tag) return !wanted && !tag;
        if constexpr (std::is_same_v<Wanted, DynamicNavTag>)
            return wanted->IsEqualToBlob(*tag);
        else
            return wanted->IsEqual(*tag);
    };
}

} // namespace

void ManualControlInterval::SetValidityInterval(PathValidityInterval *interval) {
    m_validityInterval = interval;
    const PathEventList *list = interval ? &interval->m_eventList : nullptr;
    m_entry.SetEventList(list);
    m_exit.SetEventList(list);
}

// With intervals tagged A, W, W, B between events 0 to 4 and W wanted, an exit on event 1 walks
// forward to event 3, while one already on event 3 sees B ahead and W behind and stays.
template <typename Matches> void ManualControlInterval::MoveExitToEndOfRun(const Matches &matches) {
    if (matches(m_exit.GetNavTagOfNextInterval())) {
        NavTagRunPredicate<Matches> carries(matches, true);
        m_exit.MoveForwardWhile(&carries);
    } else {
        NavTagRunPredicate<Matches> lacks(matches, false);
        m_exit.MoveBackwardWhile(&lacks);
    }
}

template <typename Matches>
ManualControlSearchResult ManualControlInterval::Search(const Matches &matches,
                                                        const PositionOnLivePath &start) {
    // NoStart leaves an earlier entry and exit as they were, whereas NoInterval clears both.
    if (!m_validityInterval || start.GetOnEventListStatus() == OnEventListStatus_Undefined)
        return ManualControlSearchResult_NoStart;
    m_entry = start;
    // Inside a run the entry backs up to its first event; outside one it goes forward to the next
    // run, so runs behind the start are not considered.
    if (matches(m_entry.GetNavTagOfNextInterval())) {
        NavTagRunPredicate<Matches> carries(matches, true);
        m_entry.MoveBackwardWhile(&carries);
    } else {
        NavTagRunPredicate<Matches> lacks(matches, false);
        m_entry.MoveForwardWhile(&lacks);
    }
    if (m_entry.IsOnUpperBound() ||
        (m_entry.IsOnLowerBound() && !matches(m_entry.GetNavTagOfNextInterval()))) {
        m_entry.Clear();
        m_exit.Clear();
        return ManualControlSearchResult_NoInterval;
    }
    m_exit = m_entry;
    MoveExitToEndOfRun(matches);
    // A run ending before the upper bound is complete. One that touches the bound is complete only
    // at the path's end; an extendable bound may hide more of it, so the positions are kept, and
    // at other bounds the run is dropped.
    if (!m_exit.IsOnUpperBound()) return ManualControlSearchResult_Found;
    switch (m_validityInterval->GetUpperBoundType()) {
    case UpperBoundType_PathEnd:
        return ManualControlSearchResult_Found;
    case UpperBoundType_Extendable:
        m_validityInterval->m_validityStatus = 2; // compute the interval again around the progress
        return ManualControlSearchResult_RecomputeValidity;
    default:
        m_entry.Clear();
        m_exit.Clear();
        return ManualControlSearchResult_NoInterval;
    }
}

ManualControlSearchResult ManualControlInterval::ComputeEntryAndExit(const DynamicNavTag *wanted,
                                                                     const PositionOnLivePath &start) {
    return Search(MatcherOf(wanted), start);
}

ManualControlSearchResult ManualControlInterval::ComputeEntryAndExit(const NavTag *wanted,
                                                                     const PositionOnLivePath &start) {
    return Search(MatcherOf(wanted), start);
}

ManualControlPositionStatus
ManualControlInterval::GetPositionStatus(const PositionOnLivePath &position) const {
    if (!m_validityInterval) return ManualControlPositionStatus_NoValidityInterval;
    if (position.GetPositionOnPath().GetOnPathStatus() == OnPathStatus_Undefined)
        return ManualControlPositionStatus_NotComputed;
    if (position.GetOnEventListStatus() == OnEventListStatus_Undefined)
        return ManualControlPositionStatus_Outside;
    const PathValidityInterval &v = *m_validityInterval;
    if (v.m_validityStatus == PathValidityStatus_NotComputed) return ManualControlPositionStatus_NotComputed;
    const bool failed = v.m_validityStatus == PathValidityStatus_PositionFailed || v.m_validityStatus == 8;
    if (!failed && v.m_lowerBound.GetOnPathStatus() != OnPathStatus_Undefined &&
        v.m_upperBound.GetOnPathStatus() != OnPathStatus_Undefined) {
        const PositionOnPath &p = position.GetPositionOnPath();
        // Both bounds are inclusive: a position exactly on either one is Inside.
        if (!p.IsStrictlyBefore(v.m_lowerBound))
            return v.m_upperBound.IsStrictlyBefore(p) ? ManualControlPositionStatus_Outside
                                                      : ManualControlPositionStatus_Inside;
    }
    return ManualControlPositionStatus_Outside;
}

ManualControlPositionStatus ManualControlInterval::GetUpperBoundStatus() const {
    // Only an exit that is Inside, on an event and at or past the upper bound is refined by the
    // bound's type. Inside also implies a non-null validity interval, which the later dereferences
    // rely on.
    const ManualControlPositionStatus s = GetPositionStatus(m_exit);
    if (s != ManualControlPositionStatus_Inside ||
        m_exit.GetOnEventListStatus() != OnEventListStatus_OnEvent ||
        !m_validityInterval->m_upperBound.IsBeforeOrAt(m_exit.GetPositionOnPath()))
        return s;
    const UpperBoundType type = m_validityInterval->GetUpperBoundType();
    switch (type) {
    case UpperBoundType_PathEnd:
        return ManualControlPositionStatus_Inside;
    case UpperBoundType_Final:
        return ManualControlPositionStatus_Outside;
    case UpperBoundType_Extendable:
        return ManualControlPositionStatus_ExtendableEnd;
    default:
        OSTRA_LOG_ERROR("Unexpected UpperBoundType %u", u32(type));
        return ManualControlPositionStatus_Outside;
    }
}

void ManualControlInterval::Update() {
    // Both tests rely on the numeric order of the enum and let through the same values, 2 and up.
    // Outside has to pass, since it also covers a position that has lost its place in the event
    // list.
    if (GetPositionStatus(m_entry) >= ManualControlPositionStatus_Outside) m_entry.ComputeEventIndex();
    if (GetUpperBoundStatus() > ManualControlPositionStatus_NotComputed) m_exit.ComputeEventIndex();
}

void ManualControlInterval::ExtendToNextEvent() {
    if (GetUpperBoundStatus() != ManualControlPositionStatus_Inside) return;
    // The wanted tag is not stored, so it is read back from the run itself: after the entry, or
    // before the exit once the entry lies outside the validated stretch.
    const NavTag *wanted = GetPositionStatus(m_entry) == ManualControlPositionStatus_Outside
                               ? m_exit.GetNavTagOfPreviousInterval()
                               : m_entry.GetNavTagOfNextInterval();
    MoveExitToEndOfRun(MatcherOf(wanted));
}

} // namespace Ostra
