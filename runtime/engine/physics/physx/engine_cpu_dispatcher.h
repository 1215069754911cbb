#pragma once

#include "pxl/pxl.h"

namespace tarrowen {

class JobManager;

// Runs the physics layer's tasks on the engine's job workers: each task is one job.
class EngineCpuDispatcher : public physx::PxCpuDispatcher {
public:
    explicit EngineCpuDispatcher(JobManager &jobs) : jobs(&jobs) {}
    // Queues the task on the worker queue and wakes at most one sleeping worker; the job runs the
    // task, then releases it.
    void submitTask(physx::PxBaseTask &task) override;
    physx::PxU32 getWorkerCount() const override;

private:
    JobManager *jobs;
};

} // namespace tarrowen
