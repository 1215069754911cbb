#pragma once

#include "wendralruntime/base/refcount.h"

namespace Ostra {

class Path;
class PositionOnPath;

// A bot's live path as its database's change listener reads it.
struct BotLivePathView {
    Path *currentPath = nullptr;
    bool computingPath = false;
    PositionOnPath *progressOnPath = nullptr;
    float backwardCheckDistance = 0.0f; // how far behind its progress a change still matters
    float radius = 0.0f;
};

// What a database needs of the bots spatialized in it. The navigation world's bot derives from it.
class Bot : public RefCountImpl {
public:
    // Cancels the bot's path computation and takes it out of its database's bot list.
    virtual void RemoveFromDatabase() = 0;
    // The database's generation metrics were set: spatialization settings follow them.
    virtual void OnDatabaseGenMetricsSet() = 0;
    virtual void UpdatePathFollowing(float simulationTimeStep) = 0;
    // Once per world update, before path following: where the bot stands on the navigation mesh.
    virtual void UpdateSpatialization() {}
    // False for a bot without a live path.
    virtual bool GetLivePathView(BotLivePathView &view) { return false; }
    // The live path's validity is to be tested again (validity state 2, check flag set).
    virtual void RequestPathValidityCheck() {}
    // Drops the path computation the live path is waiting for; nothing when none is.
    virtual void CancelPathComputation() {}
};

} // namespace Ostra
