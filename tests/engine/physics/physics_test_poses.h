#pragma once

#include "engine/physics/actor_pose_owner.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/thread/job_manager.h"
#include "foundation/thread/locked_test_allocator.h"
#include "foundation/thread/thread_arena.h"
#include "foundation/thread/thread_manager.h"

#include <map>
#include <vector>

namespace tarrowen::test {

// Stands in for the game world's scene graphs and entity managers: a pose per actor, and a record
// of the entity poses written back.
struct FakePoses : ActorPoseOwner {
    bool source_pose(const Actor &a, Matrix4x4 &m) override {
        auto it = poses.find(&a);
        if (it == poses.end()) return false;
        m = it->second;
        return true;
    }
    void set_entity_pose(const Actor &a, const Quaternion &r, const Vector3 &p) override {
        written.push_back({&a, r, p});
    }
    struct Written {
        const Actor *actor;
        Quaternion rotation;
        Vector3 position;
    };
    std::map<const Actor *, Matrix4x4> poses;
    std::vector<Written> written;
};

// Two job workers for tests that need a job manager.
struct TestWorkers {
    struct Arena {
        Arena() { memory_globals::create_thread_arena(); }
        ~Arena() { memory_globals::destroy_thread_arena(); }
    } arena;
    LockedTestAllocator allocator;
    ThreadManager threads{allocator, "main"};
    ThreadPool pool{2, threads};
    JobManager jobs{pool};
};

} // namespace tarrowen::test
