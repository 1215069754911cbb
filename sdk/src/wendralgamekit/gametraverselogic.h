#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/navmesh/blobs/navtagblob.h"

namespace Ostra {

// The game's traverse-logic data: its layer and smart-object cost tables. Nothing in it yet.
class GameTraverseLogicUserData : public RefCountImpl {};

// The game's NavTag test. Until the cost tables exist every NavTag is accepted and the running
// multiplier is kept.
struct GameTraverseLogic {
    static bool CanTraverseNavTag(GameTraverseLogicUserData *, const NavTag *, float *) { return true; }
};

} // namespace Ostra
