/*
 * Builds the world the animation tests run in: one player, a three-bone skeleton, and helpers that
 * turn short literals into binary clips. A test takes a blender from blender(), starts clips from
 * clip() on it and drives time, sampling and blending by hand; its blenders share the one player.
 * The fixture owns what it hands out until it is destroyed, so tests can keep plain pointers and
 * references.
 */
#pragma once

#include "engine/animation/animation_blender.h"
#include "engine/animation/animation_player.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/thread/job_manager.h"
#include "foundation/thread/locked_test_allocator.h"
#include "foundation/thread/thread_arena.h"
#include "foundation/thread/thread_manager.h"
#include "game_data/animation_clip_writer.h"
#include "game_data/bones_writer.h"

#include <gtest/gtest.h>
#include <memory>

namespace tarrowen::test {
using namespace game_data;

// A clip whose pose never changes: the given positions (rotations, scales) for its bones.
inline ClipSource still_clip(std::vector<Vector3> positions, float length = 1.0f,
                             std::vector<Quaternion> rotations = {}, std::vector<Vector3> scales = {}) {
    ClipSource c;
    c.bone_count = u32(positions.size());
    c.length = length;
    c.positions = std::move(positions);
    c.rotations = std::move(rotations);
    c.scales = std::move(scales);
    return c;
}

// A player (on `workers` job threads, none: on the calling thread) and blenders over a skeleton of
// bones "root", "b1", "b2".
class BlenderTest : public testing::Test {
protected:
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }
    explicit BlenderTest(u32 workers = 0) : bones(write_bones({{"root", "b1", "b2"}, {3, 1}})) {
        memory_globals::create_thread_arena();
        if (workers) {
            pool = std::make_unique<ThreadPool>(workers, manager);
            jobs = std::make_unique<JobManager>(*pool);
        }
        player = std::make_unique<AnimationPlayer>(allocator, jobs.get());
    }
    ~BlenderTest() override {
        // Blenders hold a reference to the player, the player was given the job manager, and that
        // runs on the pool, so they go in this order, with the thread arena last.
        blenders.clear();
        player.reset();
        jobs.reset();
        pool.reset();
        memory_globals::destroy_thread_arena();
    }

    AnimationBlender &blender() {
        blenders.push_back(
            std::make_unique<AnimationBlender>(allocator, *player, bones.data, nullptr, nullptr, nullptr));
        return *blenders.back();
    }
    // The block sits behind a unique_ptr, so the returned address survives growth of the list;
    // clips are freed after the destructor body, when blenders and player are gone.
    const void *clip(const ClipSource &c) {
        clips.push_back(std::make_unique<ClipBlock>(write_animation_clip(c)));
        return clips.back()->data;
    }
    // The id must belong to a live record, as find_animation gives null for others.
    static void set_weight(AnimationBlender &b, u32 id, float w) {
        b.find_animation(id)->fade = {w, AnimationBlender::UNSET, 0.0f, AnimationBlender::UNSET};
    }

    LockedTestAllocator allocator;
    ThreadManager manager{allocator, "main"};
    std::unique_ptr<ThreadPool> pool;
    std::unique_ptr<JobManager> jobs;
    std::unique_ptr<AnimationPlayer> player;
    ClipBlock bones;
    std::vector<std::unique_ptr<ClipBlock>> clips;
    std::vector<std::unique_ptr<AnimationBlender>> blenders;
};

} // namespace tarrowen::test
