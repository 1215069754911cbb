#include "wendralruntime/database/databaseupdatemanager.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/world/world.h"

namespace Ostra {

namespace {
constexpr u32 AllDatabases = 0xFFFFFFFF;
} // namespace

void DatabaseUpdateManager::QueryDoneCounter::OnDone() {
    if (!m_counter) {
        OSTRA_LOG_ERROR("Error in query counting !");
        return;
    }
    m_counter->fetch_sub(1, std::memory_order_acq_rel);
}

DatabaseUpdateManager::DatabaseUpdateManager(World *world) : m_world(world) {
    m_dynamicQueryCallback.Adopt(new QueryDoneCounter(&m_progress.m_runningDynamicNavMeshQueries));
    m_stitchQueryCallback.Adopt(new QueryDoneCounter(&m_progress.m_runningRuntimeStitchQueries));
    for (u32 i = 0; m_world && i < m_world->GetDatabaseCount(); ++i)
        if (Database *database = m_world->GetDatabase(i)) database->m_updateProgress = &m_progress;
}

DatabaseUpdateManager::~DatabaseUpdateManager() {
    Reset();
    if (m_world && m_world->GetDatabaseUpdateManager() == this) m_world->SetDatabaseUpdateManager(nullptr);
    for (u32 i = 0; m_world && i < m_world->GetDatabaseCount(); ++i) {
        Database *database = m_world->GetDatabase(i);
        if (database && database->m_updateProgress == &m_progress)
            database->m_updateProgress = &database->m_ownUpdateProgress;
    }
    // A queue that still holds a callback keeps it alive; its counter is gone.
    m_dynamicQueryCallback->m_counter = nullptr;
    m_stitchQueryCallback->m_counter = nullptr;
}

void DatabaseUpdateManager::Reset() {
    m_progress.m_runningDynamicNavMeshQueries = 0;
    m_progress.m_runningRuntimeStitchQueries = 0;
    m_progress.m_step = 0;
}

bool DatabaseUpdateManager::HasNavDataRequests() const {
    for (u32 i = 0; m_world && i < m_world->GetDatabaseCount(); ++i) {
        const Database *database = m_world->GetDatabase(i);
        if (database && (!database->m_addRequests.IsEmpty() || !database->m_removeRequests.IsEmpty()))
            return true;
    }
    return false;
}

void DatabaseUpdateManager::StartNavDataUpdate(bool asynchronous, u32 onlyDatabase) {
    m_progress.m_step = 1;
    for (u32 i = 0; i < m_world->GetDatabaseCount(); ++i) {
        Database *database = m_world->GetDatabase(i);
        if (!database) continue;
        database->m_updateStamp = m_world->GetUpdateStamp();
        if (onlyDatabase != AllDatabases && i != onlyDatabase) continue;
        if (database->m_addRequests.IsEmpty() && database->m_removeRequests.IsEmpty()) continue;
        database->StartNavDataAddRemoveUpdate(asynchronous);
    }
    m_progress.m_step = 2;
}

void DatabaseUpdateManager::AdvanceUpdate(bool asynchronous) {
    for (;;) {
        switch (m_progress.m_step) {
        case 0:
            if (m_progress.HasRunningQueries())
                OSTRA_LOG_ERROR("the number of query in process should have been set to 0 here");
            if (!HasNavDataRequests()) return;
            StartNavDataUpdate(asynchronous, AllDatabases);
            if (asynchronous) return;
            break;
        case 2:
            if (m_progress.m_runningDynamicNavMeshQueries.load(std::memory_order_acquire) != 0) return;
            // Stitching over stitch queries still running would replace floors they read: wait.
            if (m_progress.m_runningRuntimeStitchQueries.load(std::memory_order_acquire) != 0) {
                OSTRA_LOG_ERROR("Error, there must not be any runtime-stitch queries running yet");
                return;
            }
            m_progress.m_step = 3;
            for (u32 i = 0; i < m_world->GetDatabaseCount(); ++i) {
                Database *database = m_world->GetDatabase(i);
                if (database && database->IsDatabaseUpdatingNavData())
                    database->StitchUpdatedNavMesh(asynchronous);
            }
            m_progress.m_step = 4;
            if (asynchronous) return;
            break;
        case 4:
            if (m_progress.m_runningRuntimeStitchQueries.load(std::memory_order_acquire) != 0) return;
            m_progress.m_step = 5;
            for (u32 i = 0; i < m_world->GetDatabaseCount(); ++i) {
                Database *database = m_world->GetDatabase(i);
                if (database && database->IsDatabaseUpdatingNavData())
                    database->FinalizeNavDataAddRemoveUpdate();
            }
            Reset();
            return;
        default:
            return;
        }
    }
}

void DatabaseUpdateManager::Update() {
    if (!m_world) return;
    for (u32 i = 0; i < m_world->GetDatabaseCount(); ++i)
        if (Database *database = m_world->GetDatabase(i)) database->m_updateStamp = m_world->GetUpdateStamp();
    AdvanceUpdate(true);
}

void DatabaseUpdateManager::ProcessCurrentStep() {
    const u32 step = m_progress.m_step;
    if (step == 0 || step > 5 || !m_world) return;
    // The queries this update pushed run to completion here once they exist; with none pushed the
    // counters are already 0.
    if (m_progress.HasRunningQueries()) OSTRA_LOG_ERROR("The queries should have been run synchronously");
    m_progress.m_runningDynamicNavMeshQueries = 0;
    m_progress.m_runningRuntimeStitchQueries = 0;
    AdvanceUpdate(false);
}

void DatabaseUpdateManager::UpdateNavDataImmediate(u32 databaseIndex) {
    if (m_progress.m_step != 0) {
        OSTRA_LOG_ERROR("This function cannot be called when an update is in process");
        return;
    }
    if (!m_world) return;
    if (databaseIndex == AllDatabases) {
        if (!HasNavDataRequests()) return;
    } else {
        const Database *database = m_world->GetDatabase(databaseIndex);
        if (!database || (database->m_addRequests.IsEmpty() && database->m_removeRequests.IsEmpty())) return;
    }
    StartNavDataUpdate(false, databaseIndex);
    AdvanceUpdate(false);
}

} // namespace Ostra
