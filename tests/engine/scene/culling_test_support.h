/*
 * Gives each culling test a fresh thread manager, a pool of three workers by default and a job
 * manager, on top of global allocators that live for the whole suite.
 */
#pragma once

#include "foundation/memory/memory_globals.h"
#include "foundation/thread/job_manager.h"
#include "foundation/thread/thread_arena.h"
#include "foundation/thread/thread_manager.h"

#include <gtest/gtest.h>

namespace tarrowen::test {

// Global allocators and a pool of job workers for culling passes.
class WithJobPool : public testing::Test {
protected:
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }
    explicit WithJobPool(u32 workers = 3) {
        memory_globals::create_thread_arena();
        manager = new ThreadManager(memory_globals::default_allocator(), "main");
        pool = new ThreadPool(workers, *manager);
        jobs = new JobManager(*pool);
    }
    ~WithJobPool() override {
        // Reverse of construction: the job manager was built on the pool, and the pool on the
        // thread manager; the arena goes last.
        delete jobs;
        delete pool;
        delete manager;
        memory_globals::destroy_thread_arena();
    }
    static Allocator &allocator() { return memory_globals::default_allocator(); }

    ThreadManager *manager;
    ThreadPool *pool;
    JobManager *jobs;
};

} // namespace tarrowen::test
