/*
 * Runs PhysX tasks on the engine's job pool: submitTask queues a task as a worker job, and
 * run_task later executes it there.
 */
#include "engine/physics/physx/engine_cpu_dispatcher.h"

#include "foundation/thread/job_manager.h"

namespace tarrowen {

namespace {

void run_task(void *argument) {
    physx::PxBaseTask *task = static_cast<physx::PxBaseTask *>(argument);
    task->run();
    // Release must follow run, because it signals completion to the continuation and the task may
    // not exist afterwards.
    task->release();
}

} // namespace

void EngineCpuDispatcher::submitTask(physx::PxBaseTask &task) {
    const JobEntry entry = {run_task, &task, task.getName()};
    jobs->pool->push_jobs(&entry, 1, JOB_QUEUE_WORKER);
}

physx::PxU32 EngineCpuDispatcher::getWorkerCount() const {
    return jobs->worker_count();
}

} // namespace tarrowen
