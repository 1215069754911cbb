#include "application/application/application.h"
#include "application/script/interface/module_registrars.h"
#include "application/script/interface/physics_world_script.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "application/world/world.h"
#include "engine/physics/physx/pending_query.h"
#include "engine/physics/physx/physx_physics_world.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/math_helpers.h"

#include <lua.hpp>

// Overlaps of the `PhysicsWorld` module: answered at once, or later to a callback from the world's
// update, optionally into one shared result table.
namespace tarrowen {

namespace physics_world_script {

namespace {

// A pending overlap, from `overlap` until its delivery or shutdown. `free_overlaps` only marks it:
// the world may still hold its query, and the delivery frees it then.
struct ScriptOverlap {
    lua_State *L;
    int callback;
    int table; // LUA_NOREF: a new table
    PhysxPhysicsWorld *world;
    u8 cancelled;
    ScriptOverlap *next;
};

// The pending overlaps in the order they were made.
ScriptOverlap *pending_overlaps = nullptr;
int result_table = LUA_NOREF;

struct OverlapOptions {
    OverlapShape shape = {
        OverlapShape::SPHERE, {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}, {1, 1, 1}};
    PhysicsQueryFilter filter = default_filter();
    bool global_table = false;
};

void set_pose_rotation(Matrix4x4 &pose, const Quaternion &q) {
    Matrix3x3 m;
    math::matrix3x3_from_quaternion(&m, q);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            pose.m[r][c] = m.m[r][c];
}

// The words from argument `first` to the last; a later word overrides an earlier one.
void read_overlap_options(LuaStack &s, int first, OverlapOptions &o) {
    lua_State *L = s.L;
    const int top = lua_gettop(L);
    for (int i = first; i <= top; ++i) {
        const char *word = luaL_checkstring(L, i);
        if (!strcmp(word, "shape")) {
            const char *kind = luaL_checkstring(L, ++i);
            if (!strcmp(kind, "sphere"))
                o.shape.type = OverlapShape::SPHERE;
            else if (!strcmp(kind, "aabb"))
                o.shape.type = OverlapShape::AXIS_ALIGNED_BOX;
            else if (!strcmp(kind, "oobb"))
                o.shape.type = OverlapShape::ORIENTED_BOX;
            else if (!strcmp(kind, "capsule"))
                o.shape.type = OverlapShape::CAPSULE;
            else
                luaL_error(L, "Unknown shape %s", kind);
        } else if (!strcmp(word, "position")) {
            const Vector3 p = *s.get_vector3(++i);
            o.shape.pose.m[3][0] = p.x, o.shape.pose.m[3][1] = p.y, o.shape.pose.m[3][2] = p.z;
        } else if (!strcmp(word, "rotation")) {
            const Vector4 q = *s.get_vector4(++i);
            set_pose_rotation(o.shape.pose, {q.x, q.y, q.z, q.w});
        } else if (!strcmp(word, "pose")) {
            o.shape.pose = *s.get_matrix4x4(++i);
        } else if (!strcmp(word, "size")) {
            ++i;
            if (lua_type(L, i) == LUA_TNUMBER) {
                const float n = s.get_float(i);
                o.shape.size = {n, n, n};
            } else {
                o.shape.size = *s.get_vector3(i);
            }
        } else if (!strcmp(word, "types")) {
            read_query_types(L, ++i, "Unknown overlap types %s", o.filter);
        } else if (!strcmp(word, "collision_filter")) {
            const char *name = luaL_checkstring(L, ++i);
            if (!find_collision_filter(name, o.filter)) luaL_error(L, "Unknown collision filter %s", name);
        } else if (!strcmp(word, "use_global_table")) {
            o.global_table = true;
        } else {
            luaL_error(L, "Unknown overlap parameter %s", word);
        }
    }
}

int shared_table(lua_State *L) {
    if (result_table == LUA_NOREF) {
        lua_newtable(L);
        result_table = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    return result_table;
}

// Pushes the referenced table emptied of its sequence, or a new table.
void push_result_table(lua_State *L, int table) {
    if (table == LUA_NOREF) {
        lua_newtable(L);
        return;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, table);
    luaL_checktype(L, -1, LUA_TTABLE);
    for (int i = int(lua_objlen(L, -1)); i >= 1; --i) {
        lua_pushnil(L);
        lua_rawseti(L, -2, i);
    }
}

// The still-valid actors into the table on top, as a sequence; how many.
int store_actors(lua_State *L, const Array<ActorReference> &actors) {
    int n = 0;
    for (const ActorReference &r : actors)
        if (Actor *actor = live_actor(r)) {
            push_live_actor(L, actor);
            lua_rawseti(L, -2, ++n);
        }
    return n;
}

void unlink_overlap(ScriptOverlap *o) {
    for (ScriptOverlap **at = &pending_overlaps; *at; at = &(*at)->next)
        if (*at == o) {
            *at = o->next;
            return;
        }
}

void delete_overlap(ScriptOverlap *o) {
    unlink_overlap(o);
    make_delete(*physics_script_globals::script_allocator, o);
}

void free_overlap(ScriptOverlap *o) {
    forget_script_object(o->L, o);
    delete_overlap(o);
}

void deliver_overlap(PhysicsWorld &, OverlapResult &r) {
    ScriptOverlap *o = reinterpret_cast<ScriptOverlap *>(r.user);
    if (!o) return; // its Lua state went first
    if (o->cancelled) {
        free_overlap(o);
        return;
    }
    lua_State *L = o->L;
    const int top = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, o->callback);
    push_result_table(L, o->table);
    store_actors(L, r.actors);
    LuaEnvironment::from_state(L)->call(L, LuaEnvironment::REPORT_ERROR, 1, 0);
    lua_settop(L, top);
    luaL_unref(L, LUA_REGISTRYINDEX, o->callback);
    free_overlap(o);
}

} // namespace

int overlap(lua_State *L) {
    LuaStack s = stack_of(L);
    PhysxPhysicsWorld *world = get_world(s);
    if (lua_type(L, 2) != LUA_TFUNCTION) return luaL_error(L, "No function supplied to overlap() call");
    // Every option is read before anything is left pending_overlaps.
    OverlapOptions options;
    read_overlap_options(s, 3, options);

    ScriptOverlap *o = make_new<ScriptOverlap>(*physics_script_globals::script_allocator);
    *o = {L, LUA_NOREF, options.global_table ? shared_table(L) : LUA_NOREF, world, 0, nullptr};
    lua_pushvalue(L, 2);
    o->callback = luaL_ref(L, LUA_REGISTRYINDEX);
    ScriptOverlap **end = &pending_overlaps;
    while (*end)
        end = &(*end)->next;
    *end = o;

    TempAllocator scratch;
    OverlapResult result(scratch);
    result.user = reinterpret_cast<u64>(o);
    result.callback = deliver_overlap;
    world->overlap(options.shape, options.filter, result);
    push_script_object(L, o, "Overlap", world);
    return 1;
}

int immediate_overlap(lua_State *L) {
    LuaStack s = stack_of(L);
    PhysxPhysicsWorld *world = get_world(s);
    OverlapOptions options;
    read_overlap_options(s, 2, options);
    push_result_table(L, options.global_table ? shared_table(L) : LUA_NOREF);
    TempAllocator scratch;
    OverlapResult result(scratch);
    world->overlap(options.shape, options.filter, result);
    lua_pushinteger(L, store_actors(L, result.actors));
    return 2;
}

int free_overlaps(lua_State *L) {
    LuaStack s = stack_of(L);
    PhysxPhysicsWorld *world = get_world_unlocked(s);
    for (ScriptOverlap *o = pending_overlaps; o; o = o->next)
        if (o->world == world && !o->cancelled) {
            luaL_unref(L, LUA_REGISTRYINDEX, o->callback);
            o->callback = LUA_NOREF;
            o->cancelled = 1;
        }
    return 0;
}

void shutdown_overlaps() {
    // A live world's queries must no longer reach the overlaps freed here.
    if (const Application *application = physics_script_globals::application)
        for (const World *w : application->worlds)
            if (w->physics_world)
                for (PendingQuery *q : w->physics_world->pending_queries)
                    if (q->kind == PendingQuery::OVERLAP && q->overlap.callback == deliver_overlap)
                        q->overlap.user = 0;
    // The Lua state may be closed already: its table of handles went with it.
    while (pending_overlaps)
        delete_overlap(pending_overlaps);
    result_table = LUA_NOREF;
}

} // namespace physics_world_script

} // namespace tarrowen
