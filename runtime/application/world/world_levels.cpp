/*
 * Loads levels into a world and takes them down again. Both load functions end in `spawn_level`,
 * which builds the level, spawns its content and only then adds it to `levels`. `destroy_level`
 * cuts what still refers to the level (the list, the storyteller, Flow events, script handles)
 * before deleting it, and two recursive helpers cover its nested levels.
 */
#include "application/application/application.h"
#include "application/level/level.h"
#include "application/level/level_resource.h"
#include "application/script/lua_environment.h"
#include "application/story/storyteller.h"
#include "application/world/world.h"
#include "foundation/os/clock.h"
#include "foundation/thread/deadlock_detector.h"
#include "foundation/utility/log.h"

namespace tarrowen {

namespace {

// A level and its nested levels die together; so do the handles scripts hold of them and their
// navigation meshes.
void forget_level_tree(LuaEnvironment &env, const Level *level) {
    // Only addresses are handed over here, but the walk reads `nested`, so it has to run while the
    // whole tree is alive.
    env.forget_object(level);
    env.forget_object(&level->navigation_mesh);
    for (const Level *n : level->nested)
        forget_level_tree(env, n);
}

// The context behind the progress callback. It lives on the stack of `spawn_level`, so it is valid
// only during that call.
struct RenderCallback {
    Application *application;
    const char *name;
};

void force_render_update(void *context) {
    const RenderCallback *c = static_cast<const RenderCallback *>(context);
    if (c->application) c->application->force_render_update(c->name);
}

} // namespace

// Without object sets both name lists are null, and the load neither pauses the deadlock detector
// nor writes the log line.
Level *World::load_level(void *resource, u64 resource_name, const Matrix4x4 &pose, u64 level_id,
                         const char *callback_name) {
    return spawn_level(resource, resource_name, pose, level_id, nullptr, nullptr, callback_name, false);
}

Level *World::load_level_with_object_sets(void *resource, u64 resource_name, const Matrix4x4 &pose,
                                          u64 level_id, const ObjectSetNames *requested,
                                          const ObjectSetNames *ignored, const char *callback_name) {
    return spawn_level(resource, resource_name, pose, level_id, requested, ignored, callback_name, true);
}

Level *World::spawn_level(void *resource, u64 resource_name, const Matrix4x4 &pose, u64 level_id,
                          const ObjectSetNames *requested, const ObjectSetNames *ignored,
                          const char *callback_name, bool with_object_sets) {
    // Runs before anything is allocated for the level.
    Level::check_nesting(resource, resource_name, *resources);
    // The watchdog holds off for the whole load; without a detector these do nothing.
    if (with_object_sets) deadlock_detector::pause();
    const FlowEnvironment owner(allocator, application, this, nullptr);
    Level *level = make_new<Level>(allocator, allocator, resource, resource_name, owner, this, pose, level_id,
                                   0, nullptr);
    if (with_object_sets) logging::log(0, "World", "Spawning level.");
    RenderCallback callback = {application, callback_name};
    LevelProgress progress = {force_render_update, &callback, os::performance_counter(), 0};
    // Progress is passed only when the caller named a callback; otherwise the level gets null and
    // no render update is forced from here.
    level->spawn({requested, ignored}, callback_name ? &progress : nullptr, false);
    // Grows ahead of the push: a full capacity of 0 becomes 10, then 30, then 70.
    if (levels.size() == levels.capacity()) levels.reserve(2 * levels.capacity() + 10);
    levels.push_back(level);
    if (with_object_sets) deadlock_detector::resume();
    return level;
}

void World::destroy_level(Level *level) {
    // The loop stops at the first match, since the erase changes the array it walks. A level that
    // is not listed still goes through the steps below.
    for (u32 i = 0; i < levels.size(); ++i) {
        if (levels[i] != level) continue;
        levels.erase(&levels[i]);
        break;
    }
    storyteller->stop_level(level);
    remove_level_tree_flow_events(level);
    if (lua_environment) forget_level_tree(*lua_environment, level);
    make_delete(allocator, level);
}

void World::remove_level_tree_flow_events(const Level *level) {
    // Takes the level's own events first, then those of each nested level down the tree.
    flow_events.remove_level_events(level);
    for (const Level *n : level->nested)
        remove_level_tree_flow_events(n);
}

} // namespace tarrowen
