#pragma once

#include "wendralruntime/database/databaseupdateprogress.h"
#include "wendralruntime/querysystem/iquery.h"

namespace Ostra {

class World;

// The one place where a world's live navigation mesh changes. The NavData add and remove requests
// of all databases are applied together in one NavData update, run as a fixed sequence of steps:
// 1 starting, 2 waiting for the rebuild queries, 3 launching the stitch queries, 4 waiting for
// them, 5 finalising. In asynchronous mode (Update, once per world update) the manager rests
// between calls only in steps 0, 2 and 4 and moves on once the queries it pushed have reported back
// through its two counters; in blocking mode a whole update runs within the call.
class DatabaseUpdateManager {
public:
    // Told by a query queue that a query was processed; decrements one of the manager's counters.
    class QueryDoneCounter final : public IQueryObserver {
    public:
        explicit QueryDoneCounter(std::atomic<i32> *counter) : m_counter(counter) {}
        void OnDone() override;
        std::atomic<i32> *m_counter;
    };

    // Points every database of the world at the manager's progress.
    explicit DatabaseUpdateManager(World *world);
    ~DatabaseUpdateManager();
    DatabaseUpdateManager(const DatabaseUpdateManager &) = delete;
    DatabaseUpdateManager &operator=(const DatabaseUpdateManager &) = delete;

    // Once per world update: the databases take the world's update stamp, then the steps advance
    // asynchronously.
    void Update();
    // Brings a running NavData update to its end within the call; nothing when idle.
    void ProcessCurrentStep();
    // A whole NavData update within the call, for every database (0xFFFFFFFF) or one; refused while
    // an update is running, nothing without requests or for an index past the databases.
    void UpdateNavDataImmediate(u32 databaseIndex);

    u32 GetStep() const { return m_progress.m_step; }
    DatabaseUpdateProgress &GetProgress() { return m_progress; }
    QueryDoneCounter *GetDynamicQueryCallback() const { return m_dynamicQueryCallback.Get(); }
    QueryDoneCounter *GetStitchQueryCallback() const { return m_stitchQueryCallback.Get(); }

private:
    void AdvanceUpdate(bool asynchronous);
    // Starts the NavData update of every database with requests (or only the given one).
    void StartNavDataUpdate(bool asynchronous, u32 onlyDatabase);
    bool HasNavDataRequests() const;
    void Reset();

    World *m_world;
    DatabaseUpdateProgress m_progress;
    Ptr<QueryDoneCounter> m_dynamicQueryCallback;
    Ptr<QueryDoneCounter> m_stitchQueryCallback;
};

} // namespace Ostra
