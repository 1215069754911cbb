// The database's NavData update run step by step, as the update manager would, for databases that
// follow their own progress record.
#pragma once

#include "wendralruntime/database/database.h"
#include "wendralruntime/database/databaseupdateprogress.h"

namespace navtest {

inline void RunNavDataUpdateSteps(Ostra::Database &database, Ostra::DatabaseUpdateProgress &progress) {
    progress.m_step = 1;
    database.StartNavDataAddRemoveUpdate(false);
    progress.m_step = 3;
    database.StitchUpdatedNavMesh(false);
    progress.m_step = 5;
    database.FinalizeNavDataAddRemoveUpdate();
    progress.m_step = 0;
}

} // namespace navtest
