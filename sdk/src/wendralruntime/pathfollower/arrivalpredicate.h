#pragma once

#include "wendralruntime/pathfollower/pathfollower.h"

namespace Ostra {

class Bot;
class PositionOnPath;

// Whether a bot reached a target, with the bot's own arrival distance; as an event crossing check,
// a bot leaves a stop event once it reached the event's position. Stateless: one per navigation
// profile, shared by every bot that follows its paths.
class ArrivalPredicate : public PathEventCrossingCheck {
public:
    ~ArrivalPredicate() override = default;
    virtual bool IsReached(const Bot &bot, const PositionOnPath &target) const;
    bool CanLeaveEvent(Bot *bot, const PositionOnLivePath &position) override {
        return IsReached(*bot, position.GetPositionOnPath());
    }
};

} // namespace Ostra
