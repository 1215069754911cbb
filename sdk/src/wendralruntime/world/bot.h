#pragma once

#include "wendralruntime/base/refcount.h"

namespace Ostra {

// What a database needs of the bots spatialized in it. The navigation world's bot derives from it.
class Bot : public RefCountImpl {
public:
    // Cancels the bot's path computation and takes it out of its database's bot list.
    virtual void RemoveFromDatabase() = 0;
    // The database's generation metrics were set: spatialization settings follow them.
    virtual void OnDatabaseGenMetricsSet() = 0;
    virtual void UpdatePathFollowing(float simulationTimeStep) = 0;
};

} // namespace Ostra
