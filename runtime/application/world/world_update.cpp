/*
 * Advances a world by one frame, with update_animations stepping clocks, animations and their
 * events, and update_scene turning the results into poses, physics and render state. The moving,
 * awake and linked unit lists drive the scene step: each gets a table of changed-node sets, which
 * the graph updates and the physics poses fill and the reflection jobs then merge per unit. Table
 * entries are found through the list index stored in the unit, so the lists may not be reordered
 * until reflection is done. Work is spread over jobs, but events and callbacks that may run script
 * stay on the calling thread.
 */
#include "application/entity/animation_blender_component.h"
#include "application/entity/animation_state_machine_component.h"
#include "application/entity/scene_graph_component.h"
#include "application/entity/tag_component.h"
#include "application/entity/transform_component.h"
#include "application/rendering/render_world_proxy.h"
#include "application/story/storyteller.h"
#include "application/unit/unit.h"
#include "application/world/flow_input_node_registry.h"
#include "application/world/gui_world.h"
#include "application/world/scatter_system.h"
#include "application/world/world.h"
#include "engine/physics/physx/physx_physics_world.h"
#include "engine/physics/vector_field_table.h"
#include "engine/scene/render_scene_graph.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/thread/job_manager.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace tarrowen {

namespace {

enum : u32 {
    ANIMATION_EVENT = 0x15B691B2,
    // Most entries one prune call looks at. A list of 50 units that all stay is covered in three
    // calls.
    PRUNE_CHECKS = 20,
};

const JobSplit SCENE_GRAPH_SPLIT = {20, 20, 4};
const JobSplit REFLECTION_SPLIT = {20, 10, 1};

// One changed-node set per unit of a list, sized on the main thread so that jobs only write bits.
struct ChangedSets {
    // The bit sets are built in raw scratch memory, so the destructor ends each by hand and the
    // scratch allocator must outlive the table. With n at 0 the pointer stays null and no loop
    // runs.
    ChangedSets(Allocator &scratch, const Unit *const *units, u32 n) : sets(nullptr), count(n) {
        if (n == 0) return;
        sets =
            static_cast<BitArray *>(scratch.allocate(u64(n) * sizeof(BitArray), alignof(BitArray)).pointer);
        for (u32 i = 0; i < n; ++i) {
            new (&sets[i]) BitArray(scratch);
            sets[i].grow(units[i]->scene_graph.node_count);
            sets[i].clear_all();
        }
    }
    ~ChangedSets() {
        for (u32 i = 0; i < count; ++i)
            sets[i].~BitArray();
    }
    ChangedSets(const ChangedSets &) = delete;
    ChangedSets &operator=(const ChangedSets &) = delete;

    BitArray *sets;
    u32 count;
};

// Must run before the graph is updated, because the update overwrites the world poses copied here.
void keep_previous(SceneGraph &graph) {
    if (graph.previous_world && graph.node_count)
        memcpy(static_cast<void *>(graph.previous_world), graph.world,
               u64(graph.node_count) * sizeof(Matrix4x4));
}

// Runs the kernel and waits; without a job manager the calling thread runs it whole.
void run_and_wait(JobManager *jobs, JobKernel &kernel, const JobSplit &split) {
    if (kernel.item_count == 0) return;
    if (!jobs) {
        kernel.function(&kernel);
        return;
    }
    // Waiting here is what lets callers keep the kernel and its user data on their own stack.
    jobs->wait(jobs->run_kernel(kernel, split));
}

struct SceneGraphJob {
    Unit *const *units;
    BitArray *const *sets;
    bool linked;
};

// Handles the items from first_item on and indexes the shared arrays with absolute positions.
// Units in one batch are distinct, so no two jobs write the same graph or set.
void scene_graph_kernel(JobKernel *job) {
    const SceneGraphJob &j = *reinterpret_cast<const SceneGraphJob *>(job->user_data);
    for (u32 i = job->first_item; i < job->first_item + job->item_count; ++i) {
        SceneGraph &graph = j.units[i]->scene_graph;
        keep_previous(graph);
        if (j.linked)
            graph.update_transforms_linked(j.sets[i]);
        else
            graph.update_transforms(j.sets[i]);
    }
}

void update_graphs(JobManager *jobs, const char *name, Unit *const *units, BitArray *const *sets, u32 n,
                   bool linked) {
    SceneGraphJob data = {units, sets, linked};
    JobKernel kernel;
    kernel.name = name;
    kernel.item_count = n;
    kernel.user_data = reinterpret_cast<u64>(&data);
    kernel.function = scene_graph_kernel;
    run_and_wait(jobs, kernel, SCENE_GRAPH_SPLIT);
}

// The three set tables; a unit is listed in a table when its index lies below the table's count.
struct ReflectionTables {
    const ChangedSets *moving, *awake, *linked;
};

// The unit stream is per item and already points at this job's first unit, so the loop counts from
// 0, unlike scene_graph_kernel. Each job writes only to its own command stream and needs no lock.
void reflection_kernel(JobKernel *job) {
    const ReflectionTables &t = *reinterpret_cast<const ReflectionTables *>(job->user_data);
    Unit *const *units = static_cast<Unit *const *>(job->streams[0].pointer);
    CommandStream *stream = *static_cast<CommandStream *const *>(job->streams[1].pointer);
    TempAllocator scratch;
    BitArray set(scratch);
    Array<u32> nodes(scratch);
    for (u32 i = 0; i < job->item_count; ++i) {
        const Unit *unit = units[i];
        const u32 n = unit->scene_graph.node_count;
        bool listed = false;
        const struct {
            const ChangedSets *table;
            u32 index;
        } tables[3] = {
            {t.moving, unit->moving_index}, {t.awake, unit->awake_index}, {t.linked, unit->linked_index}};
        for (const auto &entry : tables) {
            // Skips units that are not in this list, and also those appended after the tables were
            // sized, for instance during the physics step, which have no set.
            if (entry.index >= entry.table->count) continue;
            const BitArray &s = entry.table->sets[entry.index];
            if (!listed) {
                // The first set found replaces what the previous unit left behind; further ones
                // are merged in. A unit with node 2 changed as moving and node 5 as linked is
                // reflected once with both.
                set.assign(s);
                listed = true;
            } else if (n) {
                set.merge(s, n);
            }
        }
        // A graph without a render twin has nobody to read its poses.
        if (listed && unit->scene_graph.render_id != RenderObjectReference::NOT_REGISTERED)
            RenderSceneGraph::reflect_changed(*stream, unit->scene_graph, set, nodes);
    }
}

// Copies bytes because records in the stream need not be aligned for T.
template <typename T> T read(const u8 *p) {
    T v;
    memcpy(&v, p, sizeof v);
    return v;
}

struct AnimationJob {
    World *world;
    float dt;
    Array<SimpleAnimationCallback> *deferred;
};

// The state machines run first because their event stream is handed to the blenders right after.
// With a deferred list, the simple player's callbacks are collected there for the main thread to
// run.
void animation_steps(World &w, float dt, const UpdateCallback *callback,
                     Array<SimpleAnimationCallback> *deferred) {
    w.state_machines->update(w.job_manager ? w.job_manager->pool : nullptr, dt);
    w.animation_blenders->collect_events(w.state_machines->events);
    w.simple_animation_player->update(dt, deferred);
    w.animation_player.update(callback ? callback->function : nullptr, callback ? callback->data : nullptr);
    w.animation_blenders->update(dt);
}

// Passes no callback, since the main thread calls it itself beside this job.
void animation_kernel(JobKernel *job) {
    const AnimationJob &j = *reinterpret_cast<const AnimationJob *>(job->user_data);
    animation_steps(*j.world, j.dt, nullptr, j.deferred);
}

} // namespace

// Both divisions round up, so no unit is left over and the job count stays within SPLIT_MAX_JOBS.
// If the minimum were 10 and the cap 8, 100 units would give a spread of 13 and 8 jobs, the last
// with 9 units; 3 units would give one job of 3.
void World::reflection_split(u32 n, u32 &items_per_job, u32 &jobs) {
    if (n == 0) {
        items_per_job = jobs = 0;
        return;
    }
    const u32 spread = (n + SPLIT_MAX_JOBS - 1) / SPLIT_MAX_JOBS;
    items_per_job = std::min(n, std::max(u32(REFLECTION_MIN_ITEMS), spread));
    jobs = (n + items_per_job - 1) / items_per_job;
}

void World::update_animations(float dt, const UpdateCallback &callback) {
    ++frame;
    animation_dt = dt;
    time += dt;

    TempAllocator scratch;
    Array<SimpleAnimationCallback> deferred(scratch);
    if (!callback.function) {
        animation_steps(*this, dt, &callback, nullptr);
    } else {
        // Room for one callback per entry is taken up front, so the job's pushes need not grow an
        // array that uses this thread's scratch memory.
        deferred.reserve(simple_animation_player->entry_count());
        // The lock spans the job and the callback that runs beside it, and is lifted before the
        // deferred callbacks and event triggers below.
        if (physics_world) physics_world->set_thread_locked(true);
        AnimationJob data = {this, dt, &deferred};
        JobKernel kernel;
        kernel.name = "animations_update::job";
        kernel.item_count = 1;
        kernel.user_data = reinterpret_cast<u64>(&data);
        kernel.function = animation_kernel;
        if (job_manager) {
            const u32 batch = job_manager->run_kernel(kernel, {1, 1, 1}, true);
            callback.function(callback.data);
            // The job writes to locals of this method and to the event stream read below, so
            // nothing may go on before it has ended.
            job_manager->wait(batch);
        } else {
            // Without a job manager the two run one after the other, and the callback sees the
            // state from before this animation step.
            callback.function(callback.data);
            kernel.function(&kernel);
        }
        if (physics_world) physics_world->set_thread_locked(false);
    }

    // The events' units are taken by reference before any callback can destroy one.
    Array<u32> events(scratch);
    take_animation_events(events);
    simple_animation_player->apply();
    for (SimpleAnimationCallback &c : deferred)
        c.function(c.data);
    trigger_animation_events(events);
    state_machine_component->update(dt);
    blender_component->update(dt);
}

void World::dispatch_animation_events() {
    TempAllocator scratch;
    Array<u32> pairs(scratch);
    take_animation_events(pairs);
    trigger_animation_events(pairs);
}

// Turns the event stream into a flat list of event id and unit reference, two entries per event.
// The raw unit pointers are read here, so this must run while those units still exist.
void World::take_animation_events(Array<u32> &pairs) {
    Array<u8> &stream = state_machines->events;
    // Each record is an 8-byte header of size and type, followed by size bytes. A 16-byte payload
    // at offset 0 puts its event id at 8, its unit at 16 and the next record at 24.
    for (u32 at = 0; at + 8 <= stream.size();) {
        const u32 size = read<u32>(&stream[at]);
        const u32 type = read<u32>(&stream[at + 4]);
        // A record that claims more bytes than remain ends the walk. The sum is done in 64 bits so
        // that a huge size cannot wrap past the test.
        if (u64(at) + 8 + size > stream.size()) break;
        // {event id, reserved, u64 unit}; entity blenders have no unit.
        if (type == ANIMATION_EVENT && size >= 16) {
            const Unit *unit = reinterpret_cast<const Unit *>(read<u64>(&stream[at + 16]));
            if (unit) {
                pairs.push_back(read<u32>(&stream[at + 8]));
                pairs.push_back(unit->reference);
            }
        }
        at += 8 + size;
    }
    // Emptied so that the same events are not triggered again by the next call.
    stream.clear();
}

// An earlier event may destroy the unit of a later one; its reference then yields null and the
// event is dropped.
void World::trigger_animation_events(const Array<u32> &pairs) {
    for (u32 i = 0; i < pairs.size(); i += 2)
        if (Unit *unit = unit_reference::dereference(pairs[i + 1])) unit->trigger_flow_event(pairs[i]);
}

// Walks the list in rounds, a few entries per call, and drops units that no longer need updating.
// The cursor lives on between calls, so the next one goes on where this one stopped.
void World::prune(Array<Unit *> &list, u32 &cursor, u32 Unit::*index, u32 need_bit) {
    const u32 checks = std::min(u32(PRUNE_CHECKS), list.size());
    for (u32 k = 0; k < checks && !list.empty(); ++k) {
        // The list may have shrunk since the last call, so the cursor is wrapped into range first.
        const u32 i = cursor % list.size();
        Unit *unit = list[i];
        if (unit->needs_update() & need_bit) {
            cursor = i + 1;
            continue;
        }
        Unit *last = list.back();
        list[i] = last;
        last->*index = i;
        list.pop_back();
        // Set after the swapped unit's index, because both are the same unit when the hole is the
        // last entry.
        unit->*index = UNIT_NOT_LISTED;
        // The cursor stays put: the unit moved into this slot has not been checked yet.
        cursor = i;
    }
}

void World::update_scene(float dt, float gui_time, const UpdateCallback &callback) {
    // A world that is not drawn keeps nothing for the render thread.
    StateReflectionStream *buffer = render_buffer();
    if (buffer && (config.rendering_disabled || !proxy->rendering_enabled)) {
        // The id is saved across the reset, so dropping the contents leaves the buffer's stamp as
        // it was.
        const u32 stamp = buffer->id;
        buffer->reset();
        buffer->id = stamp;
    }

    scatter_system->update();
    vector_fields->update(dt);
    transform_component->refresh_render_scene_graphs();
    transform_component->collect_dead();
    transform_component->compact();
    scene_graph_component->flush();
    scene_graph_component->collect_dead();
    scene_graph_component->compact();
    // The entity state machines go with their entities before the blenders they drive do.
    state_machine_component->collect_dead();
    state_machine_component->compact();
    blender_component->collect_dead();
    blender_component->compact();
    tag_component->update();

    TempAllocator scratch;
    // Linked units whose parent is gone are unlinked; those below a simulated ancestor are
    // recomputed once more after the physics step.
    Array<Unit *> to_unlink(scratch), physics_dependent(scratch);
    for (Unit *unit : linked_units) {
        if (!unit->link_parent) {
            to_unlink.push_back(unit);
            continue;
        }
        for (const Unit *a = unit->link_parent; a; a = a->link_parent) {
            // An ancestor counts as simulated when it is awake, or when it is moving and has
            // actors driven by physics. The first one found is enough.
            if (a->awake_index != UNIT_NOT_LISTED ||
                (a->moving_index != UNIT_NOT_LISTED && a->has_physics_driven_actors())) {
                physics_dependent.push_back(unit);
                break;
            }
        }
    }
    // Done after the loop because unlinking swaps entries within linked_units. It also has to come
    // before the sets are sized, since it changes indices.
    for (Unit *unit : to_unlink)
        unlink_unit(unit);

    Array<Unit *> linked(scratch);
    // Only a copy is sorted, as each linked_index points into the original order.
    linked = linked_units;
    const ChangedSets linked_sets(scratch, linked_units.data(), linked_units.size());
    const auto by_depth = [](const Unit *a, const Unit *b) { return a->link_depth() < b->link_depth(); };
    std::sort(linked.begin(), linked.end(), by_depth);
    std::sort(physics_dependent.begin(), physics_dependent.end(), by_depth);
    u32 depth1 = 0, depth2 = 0;
    // Counts the first two depth groups of the sorted array. Depths 1, 1, 2, 3 give depth1 2 and
    // depth2 1, so the serial loop starts at position 3.
    for (const Unit *unit : linked) {
        const u32 d = unit->link_depth();
        depth1 += d == 1;
        depth2 += d == 2;
    }
    // Sets follow the linked array's order; the sorted copy reaches them through the unit's index.
    Array<BitArray *> sorted_sets(scratch);
    for (Unit *unit : linked)
        sorted_sets.push_back(&linked_sets.sets[unit->linked_index]);

    const ChangedSets moving_sets(scratch, moving_units.data(), moving_units.size());
    Array<BitArray *> moving_set_list(scratch);
    for (u32 i = 0; i < moving_sets.count; ++i)
        moving_set_list.push_back(&moving_sets.sets[i]);
    update_graphs(job_manager, "scene_graph_update_job", moving_units.data(), moving_set_list.data(),
                  moving_sets.count, false);

    const ChangedSets awake_sets(scratch, awake_units.data(), awake_units.size());
    // Runs on this thread after the moving batch and writes to a table of its own. A unit in both
    // lists so ends up with two sets, which reflection merges.
    for (u32 i = 0; i < awake_units.size(); ++i)
        awake_units[i]->scene_graph.update_transforms(&awake_sets.sets[i]);

    // Links one and two deep run as job batches; deeper ones need their parent's finished poses.
    update_graphs(job_manager, "scene_graph_update_linked_job", linked.data(), sorted_sets.data(), depth1,
                  true);
    update_graphs(job_manager, "scene_graph_update_linked_job", linked.data() + depth1,
                  sorted_sets.data() + depth1, depth2, true);
    // Sorted by depth, so a parent's graph is finished before its child's is computed, however
    // long the chain.
    for (u32 i = depth1 + depth2; i < linked.size(); ++i) {
        keep_previous(linked[i]->scene_graph);
        linked[i]->scene_graph.update_transforms_linked(sorted_sets[i]);
    }

    if (physics_world) {
        thread_locked = 1;
        const PhysicsUpdateCallback physics_callback = {callback.function, callback.data};
        physics_world->update(dt, &physics_callback);
        // The list may change length while the physics step and its callback run, so the index is
        // held below both the list and its table.
        for (u32 i = 0; i < moving_units.size() && i < moving_sets.count; ++i)
            moving_units[i]->apply_actor_poses(moving_sets.sets[i]);
        for (u32 i = 0; i < awake_units.size() && i < awake_sets.count; ++i)
            awake_units[i]->apply_actor_poses(awake_sets.sets[i]);
        for (u32 i = 0; i < linked.size(); ++i)
            linked[i]->apply_actor_poses(*sorted_sets[i]);
        // Their ancestors have just taken simulated poses, so the graphs computed before the step
        // are out of date. Depth order again puts parents first, and the changes go into the same
        // sets.
        for (Unit *unit : physics_dependent) {
            keep_previous(unit->scene_graph);
            unit->scene_graph.update_transforms_linked(&linked_sets.sets[unit->linked_index]);
        }
        // Entities take the simulated poses; bodies that only follow their nodes go there; then
        // this frame's proximity and debug geometry.
        physics_world->write_back_entity_poses();
        physics_world->mirror_non_colliding_kinematics_parallel();
        physics_world->update_actor_proximity();
        physics_world->debug_draw();
        thread_locked = 0;
    }

    Array<Unit *> merged(scratch);
    for (u32 i = 0; i < moving_sets.count; ++i)
        merged.push_back(moving_units[i]);
    for (u32 i = 0; i < awake_sets.count; ++i)
        merged.push_back(awake_units[i]);
    for (u32 i = 0; i < linked_sets.count; ++i)
        merged.push_back(linked_units[i]);
    // Sorting by address puts duplicates side by side for unique. A unit in all three lists is
    // then reflected by one job and gets one changed event, not three.
    std::sort(merged.begin(), merged.end());
    merged.resize(u32(std::unique(merged.begin(), merged.end()) - merged.begin()));

    u32 items_per_job, jobs;
    reflection_split(merged.size(), items_per_job, jobs);
    if (jobs && buffer) {
        // Stream 0 is the main thread's; each job writes one of its own.
        Array<CommandStream *> streams(scratch);
        // One stream is opened per job, so the count from reflection_split must match how the job
        // manager divides the same items.
        for (u32 j = 0; j < jobs; ++j)
            streams.push_back(&buffer->update_stream(1 + j));
        ReflectionTables tables = {&moving_sets, &awake_sets, &linked_sets};
        reflection_kernel.item_count = merged.size();
        reflection_kernel.stream_count = 2;
        reflection_kernel.streams[0] = {merged.data(), sizeof(Unit *), 0, JOB_STREAM_PER_ITEM, 0};
        reflection_kernel.streams[1] = {streams.data(), sizeof(CommandStream *), 0, JOB_STREAM_PER_JOB, 0};
        reflection_kernel.user_data = reinterpret_cast<u64>(&tables);
        // Qualified because the kernel object of the same name hides the function here.
        reflection_kernel.function = tarrowen::reflection_kernel;
        run_and_wait(job_manager, reflection_kernel, REFLECTION_SPLIT);
    }
    for (Unit *unit : merged)
        unit->trigger_changed_event();

    // Pruning renumbers the lists, so it must wait until nothing looks up sets by list index any
    // more.
    prune(moving_units, moving_cursor, &Unit::moving_index, UNIT_NEEDS_SCENE_UPDATE);
    prune(awake_units, awake_cursor, &Unit::awake_index, UNIT_NEEDS_PHYSICS_UPDATE);

    gui_world->update(gui_time);
    storyteller->update_time(dt);
    storyteller->update();

    dispatch_own_line_objects();
    if (physics_world) physics_world->render_debug_lines(nullptr);
    // These resets follow the dispatch and the debug line pass, so lines gathered in this frame go
    // out before the objects are emptied.
    line_objects[0]->reset();
    line_objects[2]->reset();
    line_objects[3]->reset();

    if (physics_world) {
        physics_world->process_queries();
        dispatch_physics_events();
    }
    if (flow_input_registry) {
        flow_input_registry->poll_buttons();
        flow_input_registry->poll_axes();
        flow_input_registry->poll_touch();
    }
    process_particle_events();
    update_flow_events();
    // In asynchronous mode the next step runs while the rest of the frame does.
    if (physics_world) physics_world->start_simulation();
    scene_dt = dt;
}

} // namespace tarrowen
