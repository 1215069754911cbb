#pragma once

#include "wendralruntime/base/refcount.h"

namespace Ostra {

class Bot;
class PositionOnPath;

// Whether a bot reached a target, with the bot's own arrival distance. Stateless: one per
// navigation profile, shared by every bot that follows its paths.
class ArrivalPredicate : public RefCountImpl {
public:
    ~ArrivalPredicate() override = default;
    virtual bool IsReached(const Bot &bot, const PositionOnPath &target) const;
};

} // namespace Ostra
