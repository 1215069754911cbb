/*
 * Places, recycles and retires decal units on behalf of Lua. Adding a decal builds its pose, then
 * `place` makes room under the setting's limit, takes a hidden unit from the pool or spawns one,
 * and records it as active. Expiry, clearing and the limit all go through `release`, which lowers
 * the setting's count and pools the unit. A pool is bound to a setting when its unit name is first
 * used, so settings should be registered before their decals are added.
 */
#include "application/extensions/decal_manager.h"

#include "application/plugin/c_api/c_api_unit.h"
#include "application/plugin/c_api/c_api_world.h"
#include "application/script/interface/actor_script.h"
#include "application/script/interface/script_binding.h"
#include "application/script/interface/world_handle.h"
#include "application/script/lua_stack.h"
#include "application/unit/unit.h"
#include "engine/physics/actor.h"
#include "engine/scene/material.h"
#include "engine/scene/mesh_object.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/math_helpers.h"

#include <cmath>
#include <lua.hpp>

// Decals as units of a world: a limit per type, the oldest retired when it is reached, and the units
// of retired and expired decals kept hidden for reuse. Units are held by reference: one destroyed by
// someone else is dropped from the manager, never touched again.
namespace tarrowen {

namespace decal_detail {

const u8 ALL_CONTEXTS = 255;

const char MANAGER_TYPE[] = "DecalManager";

DecalManager &manager_of(lua_State *L) {
    return *static_cast<DecalManager *>(stack_of(L).get_script_object(1, MANAGER_TYPE));
}

// The result points into `pools` and must not be kept across a push to that array.
DecalPool *find_pool(DecalManager &m, u64 name) {
    for (DecalPool &p : m.pools)
        if (p.unit_name == name) return &p;
    return nullptr;
}

// Setting 0 is the fallback, so the search starts at 1 and a value of 0 doubles as "not found
// yet". If several settings list the name, the first one wins. The choice is stored in the pool
// and not revisited.
DecalPool &pool_of(DecalManager &m, u64 name) {
    if (DecalPool *p = find_pool(m, name)) return *p;
    u32 setting = 0;
    for (u32 i = 1; i < m.settings.size() && setting == 0; ++i)
        for (u64 n : m.settings[i].unit_names)
            if (n == name) {
                setting = i;
                break;
            }
    m.pools.push_back({name, setting, Array<UnitReference>(memory_globals::default_allocator())});
    return m.pools.back();
}

// Hides the decal's unit into its pool and gives back its setting's count.
void release(DecalManager &m, const ActiveDecal &d) {
    DecalPool &pool = pool_of(m, d.unit_name);
    DecalSetting &s = m.settings[pool.setting];
    // Lowered before the unit is resolved, so a decal whose unit is gone still frees its place
    // under the limit. The zero test keeps the unsigned count from wrapping.
    if (s.count) --s.count;
    Unit *unit = unit_reference::dereference(d.unit);
    if (!unit) return;
    // A pooled unit must not stay linked, or its next use would start out under the old parent.
    if (d.attached) plugin_api::world::unlink_unit(*m.world, d.unit);
    unit->set_unit_visibility(false, ALL_CONTEXTS, true);
    pool.free_units.push_back(d.unit);
}

// Removal moves the last entry into the gap and does not advance `i`, so the moved entry is tested
// too: removing A from [A, B, C] leaves [C, B], and C is looked at next. The entry is released
// before it is overwritten.
template <typename Remove> void remove_where(DecalManager &m, Remove remove) {
    for (u32 i = 0; i < m.active.size();) {
        if (remove(m.active[i])) {
            release(m, m.active[i]);
            m.active[i] = m.active.back();
            m.active.pop_back();
        } else {
            ++i;
        }
    }
}

// Writes the local transform of node 0. For a linked unit that is relative to the parent node,
// otherwise it is the world pose.
void set_pose(Unit &unit, const Matrix4x4 &pose) {
    const LocalTransform t = LocalTransform::from_matrix4x4(pose);
    if (unit.has_physics_objects())
        plugin_api::unit::teleport_local(unit.reference, 0, &t);
    else
        plugin_api::unit::set_local(unit.reference, 0, &t);
}

Vector3 sub(const Vector3 &a, const Vector3 &b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vector3 scaled(const Vector3 &a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
float dot(const Vector3 &a, const Vector3 &b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vector3 cross(const Vector3 &a, const Vector3 &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Vectors shorter than 0.0001 become zero rather than being divided by a tiny length.
Vector3 normalised(const Vector3 &v) {
    const float l = std::sqrt(dot(v, v));
    return l < 0.0001f ? Vector3{0, 0, 0} : scaled(v, 1.0f / l);
}
// Matrices here hold the axes in rows 0 to 2 and the translation in row 3, so a local pose is
// multiplied on the left of its parent's.
void set_row(Matrix4x4 &m, int r, const Vector3 &v, float w) {
    m.m[r][0] = v.x;
    m.m[r][1] = v.y;
    m.m[r][2] = v.z;
    m.m[r][3] = w;
}

// The decal's frame: z along the normal, x the rotation's z (or, near the normal, its y) flattened
// onto the surface.
Matrix4x4 decal_pose(const Vector3 &p, const Vector4 &q, const Vector3 &n) {
    const float l2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // Dividing by the squared length lets the quaternion be of any length: (0, 0, 0, 2) gives f =
    // 0.5 and the same axes as (0, 0, 0, 1). An all-zero one falls back to the unrotated axes.
    const float f = l2 > 0.0f ? 2.0f / l2 : 0.0f;
    const Vector3 rz = l2 > 0.0f ? Vector3{f * (q.x * q.z + q.w * q.y), f * (q.y * q.z - q.w * q.x),
                                           1 - f * (q.x * q.x + q.y * q.y)}
                                 : Vector3{0, 0, 1};
    const Vector3 ry = l2 > 0.0f ? Vector3{f * (q.x * q.y - q.w * q.z), 1 - f * (q.x * q.x + q.z * q.z),
                                           f * (q.y * q.z + q.w * q.x)}
                                 : Vector3{0, 1, 0};
    Vector3 a;
    // For unit vectors 0.98 means within about 11.5 degrees of parallel, where flattening z would
    // leave too little to normalise well. Then the flattened y becomes the decal's y and x follows
    // from it: with normal (0, 0, 1) and no rotation, c is (0, 1, 0) and a is (1, 0, 0).
    if (std::fabs(dot(n, rz)) <= 0.98f) {
        a = normalised(sub(rz, scaled(n, dot(n, rz))));
    } else {
        const Vector3 c = normalised(sub(ry, scaled(n, dot(n, ry))));
        a = cross(c, n);
    }
    Matrix4x4 d;
    set_row(d, 0, a, 0);
    set_row(d, 1, cross(n, a), 0);
    set_row(d, 2, n, 0);
    set_row(d, 3, p, 1);
    return d;
}

void place(DecalManager &m, u64 name, const Matrix4x4 &pose, float t, bool attached, UnitReference parent,
           u32 parent_node, const Matrix4x4 &relative) {
    DecalPool &pool = pool_of(m, name);
    // Copied out because `pool` may dangle once `release` has run.
    const u32 setting_index = pool.setting;
    // The array size stands for "no entry to replace"; the entry is then appended further down.
    u32 slot = m.active.size();
    // The victim is the decal of this type with the earliest expiry: at a limit of 2 with expiry
    // times 70 and 65, the one at 65 goes. Its entry is not removed but overwritten below, so
    // nothing in between may reorder `active`.
    if (m.settings[setting_index].count >= m.settings[setting_index].maximum_count) {
        const u32 type = m.settings[setting_index].type;
        for (u32 i = 0; i < m.active.size(); ++i)
            if (m.active[i].type == type &&
                (slot == m.active.size() || m.active[i].expire_time < m.active[slot].expire_time))
                slot = i;
        if (slot < m.active.size()) release(m, m.active[slot]);
    }
    DecalSetting &s = m.settings[setting_index];
    // Paired with the decrement in `release`; each active entry accounts for one.
    ++s.count;
    // release() may have added a pool: look it up again.
    DecalPool &own = *find_pool(m, name);
    Unit *unit = nullptr;
    // References that died while pooled are dropped until a live one turns up. A unit of the same
    // name retired just above can be reused at once.
    while (!unit && !own.free_units.empty()) {
        unit = unit_reference::dereference(own.free_units.back());
        own.free_units.pop_back();
    }
    UnitReference reference = UNIT_REFERENCE_NONE;
    if (unit) {
        unit->set_unit_visibility(true, ALL_CONTEXTS, true);
        set_pose(*unit, pose);
        reference = unit->reference;
    } else {
        reference = plugin_api::world::spawn_unit(*m.world, IdString64(name), pose);
        unit = unit_reference::dereference(reference);
    }
    if (slot == m.active.size()) m.active.push_back({});
    // Recorded even if no unit could be resolved, which keeps the count balanced: the next update
    // finds the dead reference and releases the entry. Placed at 100 with a life of 60, a decal
    // goes at the first update later than 160.
    m.active[slot] = {reference, t + s.life_time, name, u8(attached), s.type};
    if (!unit) return;
    static const u32 START_TIME = IdString32("start_time").id(), LIFE_TIME = IdString32("life_time").id();
    // Set on reused units as well, since their materials still carry the times of the previous
    // decal.
    for (MeshObject *mesh : unit->meshes)
        for (Material *material : mesh->materials)
            if (material) material->set_scalar(START_TIME, t);
    for (MeshObject *mesh : unit->meshes)
        for (Material *material : mesh->materials)
            if (material) material->set_scalar(LIFE_TIME, s.life_time);
    // The link comes first so that `relative` is taken against the parent node.
    if (attached) {
        plugin_api::world::link_unit(*m.world, reference, 0, parent, parent_node);
        set_pose(*unit, relative);
        plugin_api::world::update_unit(*m.world, reference);
    }
}

// Settings are only appended, never removed or reordered, because pools refer to them by index.
void add_setting_record(DecalManager &m, u32 type, float life, u32 maximum) {
    m.settings.push_back({type, Array<u64>(memory_globals::default_allocator()), life, maximum, 0});
}

} // namespace decal_detail

namespace decal_script {

using namespace decal_detail;

// Passing nil as argument 1 creates a manager; passing an existing one returns it again, provided
// the world is the same.
int init(lua_State *L) {
    LuaStack s = stack_of(L);
    World *world = static_cast<World *>(s.get_userdata(2, "World"));
    Allocator &a = memory_globals::default_allocator();
    DecalManager *m;
    if (!lua_isnil(L, 1)) {
        m = &manager_of(L);
        if (m->world != world) return luaL_error(L, "You tried to assign a new world to the decal manager");
    } else {
        m = make_new<DecalManager>(
            a, DecalManager{Array<ActiveDecal>(a), Array<DecalSetting>(a), Array<DecalPool>(a), world});
    }
    m->world = world;
    const u32 default_type = IdString32("default").id();
    bool found = false;
    for (const DecalSetting &setting : m->settings)
        found = found || setting.type == default_type;
    // On a new manager this is the first record, which puts the default at index 0, where
    // `pool_of` expects its fallback.
    if (!found) add_setting_record(*m, default_type, 60.0f, 10);
    push_script_object(L, m, MANAGER_TYPE);
    return 1;
}

int destroy(lua_State *L) {
    DecalManager *m = &manager_of(L);
    // A released world took its units with it.
    if (is_live_world(m->world)) {
        // A unit is held either by an active entry or by a pool's free list, so both are walked.
        for (const ActiveDecal &d : m->active)
            if (unit_reference::dereference(d.unit)) plugin_api::world::destroy_unit(*m->world, d.unit);
        for (const DecalPool &p : m->pools)
            for (UnitReference r : p.free_units)
                if (unit_reference::dereference(r)) plugin_api::world::destroy_unit(*m->world, r);
    }
    forget_script_object(L, m);
    make_delete(memory_globals::default_allocator(), m);
    return 0;
}

// An existing type is changed in place, keeping its index and current count. Arguments from 5 on
// replace its list of unit names; decals already placed keep their expiry time.
int add_setting(lua_State *L) {
    DecalManager &m = manager_of(L);
    LuaStack s = stack_of(L);
    const u32 type = s.get_id32(2).id();
    const float life = s.get_float(3);
    const u32 maximum = u32(luaL_checkinteger(L, 4));
    DecalSetting *target = nullptr;
    for (DecalSetting &setting : m.settings)
        if (setting.type == type) target = &setting;
    if (!target) {
        add_setting_record(m, type, life, maximum);
        target = &m.settings.back();
    }
    target->life_time = life;
    target->maximum_count = maximum;
    target->unit_names.clear();
    for (int i = 5; i <= lua_gettop(L); ++i)
        target->unit_names.push_back(s.get_id64(i).id());
    return 0;
}

int add_decal(lua_State *L) {
    DecalManager &m = manager_of(L);
    LuaStack s = stack_of(L);
    const u64 name = s.get_id64(2).id();
    const Vector3 p = *s.get_vector3(3);
    const Vector4 q = *s.get_vector4(4);
    const Vector3 n = *s.get_vector3(5);
    const Vector3 scale = *s.get_vector3(6);
    Actor *actor = lua_isnoneornil(L, 7) ? nullptr : actor_script::get_actor(L, 7);
    Unit *parent = s.get_unit_or_nil(8);
    const float t = s.get_float(9);
    if (!is_live_world(m.world)) return luaL_error(L, "Accessing a released world.");
    // Checks the squared length, so normals of about 0.995 to 1.005 pass; one of length 1.1 gives
    // 1.21 and the call returns without a decal. `decal_pose` uses the normal as an axis unchanged
    // and relies on this.
    if (std::fabs(dot(n, n) - 1.0f) > 0.01f) return 0;
    Matrix4x4 pose = decal_pose(p, q, n);
    // A dynamic body without a live unit to follow: the decal stays where it was placed.
    const bool attached = actor && actor_script::is_dynamic(*actor) && parent;
    const u32 node = attached ? actor->node : 0;
    // Turns the world pose into one relative to the actor's node: with an unrotated node at x =
    // 10, a decal at x = 12 gets x = 2.
    if (attached) pose = math::multiply(pose, math::inverse(parent->scene_graph.world[node]));
    const float axis_scale[3] = {scale.x, scale.y, scale.z};
    // Scales the decal's own axes and leaves the translation row alone, so the position does not
    // shift.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            pose.m[r][c] *= axis_scale[r];
    place(m, name, pose, t, attached, attached ? parent->reference : UNIT_REFERENCE_NONE, node, pose);
    return 0;
}

int update(lua_State *L) {
    DecalManager &m = manager_of(L);
    const float t = stack_of(L).get_float(2);
    // Entries with a dead unit are removed early, so they stop counting against the limit.
    remove_where(
        m, [&](const ActiveDecal &d) { return t > d.expire_time || !unit_reference::dereference(d.unit); });
    return 0;
}

int clear_all_of_type(lua_State *L) {
    DecalManager &m = manager_of(L);
    const u32 type = stack_of(L).get_id32(2).id();
    // Compares the type stored at placement. Units that are still live are hidden for reuse, not
    // destroyed.
    remove_where(m, [&](const ActiveDecal &d) { return d.type == type; });
    return 0;
}

} // namespace decal_script

} // namespace tarrowen
