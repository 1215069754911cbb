/*
 * Keeps a registry of units in the global `bone_lod::state()` and refreshes the bone level of one
 * batch on each update. Loading sets the allocator that init needs, init makes the registry, and
 * registering a unit returns the id that later calls take. An update first resolves the batch and
 * tests it against the camera frustum, then asks the culler about the units still in question,
 * then picks and applies levels, and last removes units that are gone. As the state is global,
 * every environment loaded with these functions shares the registry, thresholds and cursor.
 */
#include "application/application/application.h"
#include "application/extensions/bone_lod_registry.h"
#include "application/script/interface/module_registrars.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_stack.h"
#include "application/unit/unit.h"
#include "application/world/world.h"
#include "engine/animation/animation_blender.h"
#include "engine/animation/bones_resource.h"
#include "engine/scene/camera.h"
#include "engine/scene/render_camera.h"
#include "engine/scene/umbra_culler.h"

#include <lua.hpp>

// The bone levels of detail of `EngineOptimized`: registered units get a near, far or hidden level
// from their distance to the camera and whether it sees them, five units a call.
namespace tarrowen {

namespace bone_lod_script {

namespace {

const char MODULE[] = "EngineOptimized";

// `luaL_error` does not return, so a caller that gets past this has a live registry.
BoneLodRegistry &registry_of(lua_State *L) {
    BoneLodState &s = bone_lod::state();
    if (!s.registry) luaL_error(L, "bad extension id requested");
    return *s.registry;
}

// A registered id at the argument.
u32 id_argument(lua_State *L, int i) {
    BoneLodRegistry &r = registry_of(L);
    const lua_Integer id = luaL_checkinteger(L, i);
    // Compared as a signed number before it is narrowed, since -1 as a u32 would be 4294967295.
    if (id < 0 || id >= lua_Integer(r.slots.size())) luaL_error(L, "bad extension id requested");
    // `slots` leads from an id to its place in `entries`, and `ids` leads from that place back to
    // the id. Both must agree, because the slot noted for a removed id can lie past the end or
    // belong to another id.
    const u32 slot = r.slots[u32(id)];
    if (slot >= r.entries.size() || r.ids[slot] != u32(id)) luaL_error(L, "bad extension id requested");
    return u32(id);
}

// The registry has to be freed by the allocator that made it, so the state's allocator must not
// change while one exists. Clearing the pointer makes a second call do nothing.
void free_registry() {
    BoneLodState &s = bone_lod::state();
    if (!s.registry) return;
    make_delete(*s.allocator, s.registry);
    s.registry = nullptr;
}

int init(lua_State *L) {
    LuaStack st = stack_of(L);
    const float near_threshold = st.get_float(1), far_threshold = st.get_float(2);
    st.get_float(3);
    BoneLodState &s = bone_lod::state();
    s.near_threshold = near_threshold;
    s.far_threshold = far_threshold;
    // A second init replaces the registry; the old one would otherwise leak.
    free_registry();
    s.registry = make_new<BoneLodRegistry>(*s.allocator, *s.allocator);
    // The cursor counted through the entries of the former registry, so the batches start again
    // from the front.
    s.cursor = 0;
    return 0;
}

int destroy(lua_State *) {
    free_registry();
    return 0;
}

int register_extension(lua_State *L) {
    LuaStack st = stack_of(L);
    Unit *unit = st.get_unit(1);
    BoneLodRegistry &r = registry_of(L);
    const u32 id = r.add();
    // The entry holds a reference instead of a pointer, which lets `update` notice that a unit is
    // gone. Registering leaves the unit's bones as they are; a level is first chosen when an
    // update reaches the entry.
    r.lookup(id) = {unit->reference, BONE_LOD_UNDECIDED, 0};
    lua_pushinteger(L, id);
    return 1;
}

int unregister_extension(lua_State *L) {
    const u32 id = id_argument(L, 1);
    // `id_argument` has raised by now if there is no registry, so the pointer is used without a
    // test.
    bone_lod::state().registry->remove(id);
    return 0;
}

int set_ignore_umbra(lua_State *L) {
    const u32 id = id_argument(L, 1);
    // A missing or nil argument raises here instead of passing for false.
    luaL_checktype(L, 2, LUA_TBOOLEAN);
    bone_lod::state().registry->lookup(id).ignore_occlusion = lua_toboolean(L, 2);
    return 0;
}

// Level k of the unit's bone data; data with fewer levels gives its last.
void set_level(Unit &unit, u32 level) {
    AnimationBlender *blender = unit.animation_blender;
    if (!blender) return;
    const u32 levels = bones_resource::lod_count(blender->bones);
    // Has to be tested before `levels - 1`, which would wrap around at 0. With two levels, asking
    // for level 2 uses index 1.
    if (levels == 0) return;
    blender->set_bones_lod(
        bones_resource::lod_bone_counts(blender->bones)[level < levels ? level : levels - 1]);
}

void viewport(u32 &width, u32 &height) {
    // Each side at least 8, or 1280 x 720 without a window.
    const Application *application = bone_lod::state().application;
    if (application) {
        application->window_size(width, height);
    } else {
        width = 1280;
        height = 720;
    }
}

int update(lua_State *L) {
    BoneLodState &s = bone_lod::state();
    // Comes before the arguments are read, so a call with no registry or no units ends without
    // looking at them.
    if (!s.registry || s.registry->entries.size() == 0) return 0;
    LuaStack st = stack_of(L);
    World &world = *static_cast<World *>(st.get_userdata(1, "World"));
    const Camera &camera = *st.get_camera(2);
    BoneLodRegistry &r = *s.registry;

    u32 width, height;
    viewport(width, height);
    RenderCamera frustum(camera.projection, camera.pose());
    RenderCamera::update_frustum(frustum, float(width), float(height), -1.0f);
    const Matrix4x4 &camera_pose = camera.pose();
    // The fourth row of the pose holds the camera's position.
    const Vector3 eye = {camera_pose.m[3][0], camera_pose.m[3][1], camera_pose.m[3][2]};

    u32 begin, end;
    // The arrays below are indexed by `k - begin`, so the range must not be longer than
    // BONE_LOD_BATCH.
    bone_lod::batch(s.cursor, r.entries.size(), begin, end);
    bool visible[BONE_LOD_BATCH];
    Vector3 positions[BONE_LOD_BATCH];
    Unit *units[BONE_LOD_BATCH];
    Vector3 from[BONE_LOD_BATCH], to[BONE_LOD_BATCH];
    u32 queued[BONE_LOD_BATCH], queued_count = 0;
    for (u32 k = begin; k < end; ++k) {
        const u32 b = k - begin;
        // Counts as visible until a test says otherwise. Units skipped below, for want of a
        // blender or of a third level, keep this value and are judged by distance alone.
        visible[b] = true;
        Unit *unit = unit_reference::dereference(r.entries[k].unit);
        units[b] = unit;
        if (!unit) continue;
        const Vector3 &root = unit->scene_graph.local[0].pos;
        // The tested point lies one unit above the root, so that it is not at the unit's very
        // base.
        positions[b] = {root.x, root.y, root.z + 1.0f};
        const AnimationBlender *blender = unit->animation_blender;
        if (!blender || bones_resource::lod_count(blender->bones) < 3) continue;
        // A point counts as outside only when it is more than 0.88 behind some plane, which treats
        // the unit as a sphere of that radius: at -0.5 it is still inside, at -1.0 it is out.
        bool outside = false;
        for (const CameraPlane &plane : frustum.planes)
            outside |=
                plane.a * positions[b].x + plane.b * positions[b].y + plane.c * positions[b].z - plane.d <
                -0.88f;
        if (outside) {
            visible[b] = false;
        } else if (!r.entries[k].ignore_occlusion) {
            // The rays are packed without gaps, and `queued` remembers which unit each belongs to.
            // If only unit 1 of five is outside, `queued` is 0, 2, 3, 4, and result 1 belongs to
            // unit 2.
            from[queued_count] = eye;
            to[queued_count] = positions[b];
            queued[queued_count++] = b;
        }
    }
    // Without occlusion data every point is in sight.
    UmbraCuller *culler = world.occlusion_queries_enabled && queued_count ? world.umbra() : nullptr;
    if (culler) {
        u32 results[BONE_LOD_BATCH];
        // Preset to in sight, so a result the culler does not write leaves its unit visible.
        for (u32 q = 0; q < queued_count; ++q)
            results[q] = 1;
        culler->has_line_of_sight_many(&from[0].x, &to[0].x, queued_count, results);
        for (u32 q = 0; q < queued_count; ++q)
            visible[queued[q]] = results[q] != 0;
    }
    // Ids are collected and removed only after the loop, so that `entries`, `ids` and `units` stay
    // matched while it runs.
    u32 dead[BONE_LOD_BATCH], dead_count = 0;
    for (u32 k = begin; k < end; ++k) {
        const u32 b = k - begin;
        BoneLodEntry &e = r.entries[k];
        if (!units[b]) {
            dead[dead_count++] = r.ids[k];
            continue;
        }
        const Vector3 d = {positions[b].x - eye.x, positions[b].y - eye.y, positions[b].z - eye.z};
        // The distance is passed squared, which saves the root: an offset of (3, 4, 0) gives 25.
        // The previous state goes in too, so the choice can depend on it.
        const u8 next = bone_lod::next_state(e.state, visible[b], d.x * d.x + d.y * d.y + d.z * d.z,
                                             s.near_threshold, s.far_threshold);
        // An undecided answer keeps both the stored state and the bones as they are.
        if (next == BONE_LOD_UNDECIDED) continue;
        e.state = next;
        // The state's value serves directly as the level index, so the numbering of the states has
        // to match the order of the levels in the bone data.
        set_level(*units[b], next);
    }
    // Units gone since they were registered leave the registry; the cursor stays where it was.
    for (u32 i = 0; i < dead_count; ++i)
        r.remove(dead[i]);
    return 0;
}

const ScriptFunction FUNCTIONS[] = {
    {"bone_lod_init", init},
    {"bone_lod_destroy", destroy},
    {"bone_lod_register_extension", register_extension},
    {"bone_lod_unregister_extension", unregister_extension},
    {"bone_lod_set_ignore_umbra", set_ignore_umbra},
    {"bone_lod_update", update},
};

} // namespace
} // namespace bone_lod_script

// Must run before a script calls `bone_lod_init`, which uses the allocator stored here. No
// registry is made yet, and `application` may be null, in which case `viewport` uses its fixed
// size.
void load_bone_lod_api(LuaEnvironment &env, Application *application, Allocator &allocator) {
    BoneLodState &s = bone_lod::state();
    s.application = application;
    s.allocator = &allocator;
    register_functions(env, bone_lod_script::MODULE, bone_lod_script::FUNCTIONS);
}

} // namespace tarrowen
