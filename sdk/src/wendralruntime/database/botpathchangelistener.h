#pragma once

#include "wendralruntime/database/databasechangeset.h"

namespace Ostra {

// The database's main change listener: flags for a validity check the live paths of its bots
// that cross the changed area, from a little behind each bot's progress to the path's end.
class BotPathChangeListener final : public DatabaseChangeListener {
public:
    using DatabaseChangeListener::DatabaseChangeListener;
    void OnChange(const DatabaseChangeSet &changes) override;
};

// A NavData among the set's added or removed ones carries a nav graph with at least one edge.
bool HasNavGraphWithEdges(const DatabaseChangeSet &changes);

} // namespace Ostra
