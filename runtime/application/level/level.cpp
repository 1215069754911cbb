/*
 * Builds and tears down a level instance together with the tree of levels nested in it. The
 * constructor locks the resource, gives the level's Flow its own instance memory, merges the
 * overrides and then constructs the nested levels, which take their pose, Flow environment and
 * overrides from this one. The destructor also releases what was spawned into the level after
 * construction. check_nesting has to accept a resource first, because construction recurses
 * without counting its depth.
 */
#include "application/level/level.h"

#include "application/entity/entity_manager.h"
#include "application/flow/flow_parents.h"
#include "application/flow/flow_subroutines.h"
#include "application/level/level_overrides.h"
#include "application/level/level_resource.h"
#include "application/unit/unit.h"
#include "application/unit/unit_resource.h"
#include "application/world/flow_input_node_registry.h"
#include "application/world/scatter_system.h"
#include "application/world/world.h"
#include "engine/physics/physx/physx_physics_world.h"
#include "foundation/os/clock.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/id_names.h"
#include "foundation/utility/math_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tarrowen {

// One requested set is enough, even when the item's other sets are ignored; failing that, a single
// set that is not ignored excludes the item. For an item in sets A and B with only C requested,
// ignoring A alone gives false and ignoring both gives true. Without an ignored list the result
// rests on the requested sets alone.
bool ObjectSetFilter::includes(const u32 *sets, u32 count) const {
    if (!requested || count == 0) return true;
    bool all_ignored = ignored != nullptr;
    for (u32 i = 0; i < count; ++i) {
        if (requested->contains(sets[i])) return true;
        all_ignored = all_ignored && ignored->contains(sets[i]);
    }
    return all_ignored;
}

void LevelProgress::due() {
    if (!function) return;
    const u64 now = os::performance_counter();
    elapsed += now - last;
    last = now;
    // The limit has to be exceeded: at 10,000,000 ticks per second, 1,000,000 ticks return here
    // and 1,000,001 make the call.
    if (elapsed * 10 <= os::performance_frequency()) return;
    function(context);
    elapsed = 0;
    // Read again so that the time spent in the callback does not count towards the next interval.
    last = os::performance_counter();
}

Matrix4x4 compose_level_pose(const float position[3], const float rotation[4], const float scale[3]) {
    Matrix3x3 r;
    math::matrix3x3_from_quaternion(&r, {rotation[0], rotation[1], rotation[2], rotation[3]});
    const float det = r.m[0][0] * (r.m[1][1] * r.m[2][2] - r.m[1][2] * r.m[2][1]) -
                      r.m[0][1] * (r.m[1][0] * r.m[2][2] - r.m[1][2] * r.m[2][0]) +
                      r.m[0][2] * (r.m[1][0] * r.m[2][1] - r.m[1][1] * r.m[2][0]);
    Matrix4x4 m = {};
    for (u32 i = 0; i < 3; ++i) {
        // Each row is brought to unit length, so `scale` alone sets the size. Negating all three
        // rows turns a negative determinant positive, which leaves mirroring to the signs in
        // `scale`.
        float length = std::sqrt(r.m[i][0] * r.m[i][0] + r.m[i][1] * r.m[i][1] + r.m[i][2] * r.m[i][2]);
        if (det < 0.0f) length = -length;
        for (u32 k = 0; k < 3; ++k)
            m.m[i][k] = r.m[i][k] / length * scale[i];
    }
    m.m[3][0] = position[0];
    m.m[3][1] = position[1];
    m.m[3][2] = position[2];
    m.m[3][3] = 1.0f;
    return m;
}

Level::Level(Allocator &a, void *block, u64 resource_name, const FlowEnvironment &parent_flow, World *world,
             const Matrix4x4 &pose, u64 level_id, u64 override_id, const LevelOverrideNode *parent_overrides)
    : type_tag(0), allocator(&a), block(block), resource_name(resource_name), world(world), pose(pose),
      inverse_pose(math::inverse(pose)), trigger_actor_records(nullptr), flow_data(nullptr), script_data(a),
      trigger_actors(a), flow_generation(0), flow_instance_size(0), flow_instance(nullptr),
      flow_owner(a, parent_flow.application, parent_flow.world, this), units(a), unit_indices(a),
      prototype_unit(UNIT_REFERENCE_NONE), volume_units(a), effects(a), nested(a), level_id(level_id),
      scatter(NO_HANDLE), broadphase(NO_HANDLE), overrides(nullptr),
      navigation_mesh(a, pose, level_resource::navigation_data(block)) {
    const LevelHeader &h = level_resource::header(block);
    // A slot exists for each unit record from the start, so a record index is in range before its
    // unit spawns and reads as none.
    units.resize(h.unit_count);
    for (UnitReference &u : units)
        u = UNIT_REFERENCE_NONE;
    // Held until the destructor unlocks it, since several members point into the block.
    world->resources->lock_resource(reinterpret_cast<u64>(block), u32(level_id >> 32));
    type_tag = TYPE_TAG;
    trigger_actor_records = level_resource::at<u8>(block, h.trigger_actors);
    if (h.flow_data) flow_data = level_resource::at<flow::FlowData>(block, h.flow_data);
    ++flow_generation;
    build_flow_instance();
    // After the build, because the context is made from the instance pointer.
    if (flow_data) world->flow_input_registry->register_flow(flow_context());
    // Before the nested levels, which look up their own part of this tree.
    overrides = level_overrides::build(a, block, override_id, parent_overrides);
    construct_nested();
}

void Level::build_flow_instance() {
    if (!flow_data) return;
    const u32 extra = flow::resolve_subroutines(flow_data, world->resources);
    // The level's own data comes first and its subroutines follow: with 100 bytes of its own and
    // 40 extra, the buffer has 140 bytes and the subroutines are laid out from offset 100. The sum
    // is made in 64 bits so that the assert sees a total that flow_instance_size could not hold.
    const u64 size = u64(extra) + flow_data->instance_size;
    TW_ASSERT(size <= 0xFFFFFFFFull, "The Flow of a level needs more than 4 GiB");
    u8 *buffer = static_cast<u8 *>(allocator->allocate(size ? size : 1, 8).pointer);
    // Null on the first build. A rebuild drops the old state and starts again from the template in
    // the resource.
    allocator->deallocate(flow_instance);
    flow_instance = buffer;
    flow_instance_size = u32(size);
    memcpy(buffer, level_resource::at<u8>(block, level_resource::header(block).flow_instance_data),
           flow_data->instance_size);
    u8 *cursor = buffer + flow_data->instance_size;
    flow::lay_out_subroutines(flow_data, cursor, buffer);
    flow::init_subroutines(flow_data, buffer, &flow_owner);
}

namespace {

struct Chain {
    const Chain *parent;
    u64 name;
    u32 depth;
};

void check_chain(const void *block, const Chain &chain, ResourceManager &resources) {
    const u32 count = level_resource::header(block).nested_level_count;
    // The outermost level has depth 0, so a level at depth 63 may exist but may not contain
    // another one.
    if (count && chain.depth + 1 >= Level::MAX_NESTING) {
        // By the names resource_names.txt lists; a chain longer than the text is cut.
        char text[4096];
        u32 at = 0;
        // Follows the parents outwards, so the innermost level is named first, as in "C < B < A".
        for (const Chain *c = &chain; c && at < sizeof text - 1; c = c->parent) {
            const int n = snprintf(text + at, sizeof text - at, "%s%s", at ? " < " : "",
                                   id_names::text(IdString64(c->name)));
            // snprintf returns the length it wanted, which can exceed the room left; the clamp
            // keeps `at` inside the text and ends the loop, as does a negative result.
            at = n < 0 ? u32(sizeof text - 1) : std::min(u32(sizeof text - 1), at + u32(n));
        }
        TW_ERROR("Levels are nested more than %u deep; does a level contain itself? %s",
                 u32(Level::MAX_NESTING), text);
    }
    for (u32 i = 0; i < count; ++i) {
        u64 name;
        memcpy(&name, level_resource::nested_level_record(block, i) + 8, 8);
        // The links live in the stack frames of the callers, which last as long as the recursion
        // below them.
        check_chain(level_resource::nested_level_resource(block, i, resources),
                    {&chain, name, chain.depth + 1}, resources);
    }
}

} // namespace

void Level::check_nesting(const void *block, u64 resource_name, ResourceManager &resources) {
    check_chain(block, {nullptr, resource_name, 0}, resources);
}

void Level::construct_nested() {
    const u32 count = level_resource::header(block).nested_level_count;
    nested.reserve(count);
    for (u32 i = 0; i < count; ++i) {
        const u8 *record = level_resource::nested_level_record(block, i);
        u64 id, name;
        memcpy(&id, record, 8);
        memcpy(&name, record + 8, 8);
        void *nested_block = level_resource::nested_level_resource(block, i, *world->resources);
        float placement[10];
        memcpy(placement, record + 16, 40);
        const Matrix4x4 local = compose_level_pose(placement, placement + 3, placement + 7);
        // The local pose goes on the left because translations lie in the last row. The child's id
        // is the parent's XOR the record's, for example 0xA0 and 0x0B give 0xAB, so a resource
        // nested twice under different record ids gets two level ids.
        nested.push_back(make_new<Level>(*allocator, *allocator, nested_block, name, flow_owner, world,
                                         math::multiply(local, pose), level_id ^ id, id,
                                         level_overrides::child(overrides, id)));
    }
}

Level::~Level() {
    // Done while the instance still exists, since the context carries its address.
    if (flow_data) world->flow_input_registry->unregister_flow(flow_context());
    if (broadphase != NO_HANDLE && world->physics_world)
        world->physics_world->remove_broadphase_regions(broadphase);
    // Last made, first deleted, and before this level's block is unlocked, because their merged
    // override values can point into it.
    for (u32 i = nested.size(); i-- > 0;)
        make_delete(*allocator, nested[i]);
    auto destroy_unit = [this](UnitReference r) {
        // A slot may hold none or a unit that is already gone, so only a reference that still
        // resolves is destroyed.
        if (Unit *u = unit_reference::dereference(r)) world->destroy_unit(u);
    };
    if (!trigger_actors.empty())
        world->physics_world->destroy_actors(trigger_actors.data(), trigger_actors.size());
    destroy_unit(prototype_unit);
    for (UnitReference r : volume_units)
        destroy_unit(r);
    for (UnitReference r : units)
        destroy_unit(r);
    for (u32 handle : effects)
        if (handle < EFFECT_PLACED) world->particle_world->destroy_particles(handle);
    if (scatter != NO_HANDLE) world->scatter_system->remove_brush_set(scatter);
    world->entity_manager->destroy_owned(this);
    world->resources->unlock_resource(reinterpret_cast<u64>(block));
    level_overrides::destroy(*allocator, overrides);
    navigation_mesh.release();
    // Flows that this level's Flow spawned keep a link to its instance: cut them before it goes.
    flow::clear_links_into(flow_instance, flow_instance_size, world->units);
    allocator->deallocate(flow_instance);
}

} // namespace tarrowen
