#pragma once

#include "wendralruntime/path/livepath.h"
#include "wendralruntime/path/pathvalidityinterval.h"
#include "wendralruntime/path/positiononlivepath.h"

namespace Ostra {

struct DynamicNavTag;

enum ManualControlPositionStatus : u32 {
    ManualControlPositionStatus_NoValidityInterval = 0,
    ManualControlPositionStatus_NotComputed = 1,   // the position, or the validity interval
    ManualControlPositionStatus_Outside = 2,       // or not located, or the interval failed
    ManualControlPositionStatus_ExtendableEnd = 3, // from GetUpperBoundStatus only
    ManualControlPositionStatus_Inside = 4,
};

enum ManualControlSearchResult : u32 {
    ManualControlSearchResult_NoStart = 0,
    ManualControlSearchResult_NoInterval = 1,
    ManualControlSearchResult_RecomputeValidity = 3, // the run reaches an upper bound that can grow
    ManualControlSearchResult_Found = 4,
};

// The part of a followed path whose intervals carry a wanted NavTag (a smart object, say), where
// the game steers the bot itself: an entry and an exit on the validity interval's events.
class ManualControlInterval {
public:
    ManualControlInterval() = default;
    // Over the validity interval of the live path.
    explicit ManualControlInterval(LivePath &livePath) { SetValidityInterval(&livePath.m_validityInterval); }
    // Attaches both positions to the interval's event list.
    void SetValidityInterval(PathValidityInterval *interval);

    // Entry on the first and exit on the last event of the run of the wanted NavTag around or
    // after `start`. A null wanted NavTag matches only intervals without one.
    ManualControlSearchResult ComputeEntryAndExit(const DynamicNavTag *wanted,
                                                  const PositionOnLivePath &start);
    ManualControlSearchResult ComputeEntryAndExit(const NavTag *wanted, const PositionOnLivePath &start);

    ManualControlPositionStatus GetPositionStatus(const PositionOnLivePath &position) const;
    ManualControlPositionStatus GetUpperBoundStatus() const;
    // Relocates the positions after the validity interval rebuilt its events.
    void Update();
    // Moves the exit to the end of the run again after the validated stretch grew.
    void ExtendToNextEvent();

    PathValidityInterval *m_validityInterval = nullptr;
    PositionOnLivePath m_entry;
    PositionOnLivePath m_exit;

private:
    template <typename Matches>
    ManualControlSearchResult Search(const Matches &matches, const PositionOnLivePath &start);
    template <typename Matches> void MoveExitToEndOfRun(const Matches &matches);
};

} // namespace Ostra
