#include "application/application/application.h"
#include "application/script/interface/module_registrars.h"
#include "application/script/interface/physics_world_script.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "application/unit/unit.h"
#include "application/world/world.h"
#include "engine/physics/actor.h"
#include "engine/physics/physx/pending_query.h"
#include "engine/physics/physx/physx_physics_world.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <algorithm>
#include <float.h>
#include <math.h>

#include <lua.hpp>

// Rays of the `PhysicsWorld` module: Raycast objects with results delivered later, one-shot rays,
// and the immediate forms whose all-hit results go into a pool of reused tables.
namespace tarrowen {

namespace physics_world_script {

namespace {

enum : u32 { POOL_SIZE = 128, CAPACITY = 32, IMMEDIATE_CAPACITY = 64, ACTORS_CAPACITY = 128 };

// The reused tables of immediate all-hit results: slot 0 the container, then one per hit.
struct ResultPool {
    int tables[POOL_SIZE];
    u8 created;
};
ResultPool pool = {{}, 0};

// The object behind a Raycast handle.
struct ScriptRaycast {
    ScriptRaycast(PhysxPhysicsWorld *world, lua_State *L, Allocator &a)
        : world(world), filter(default_filter()), cache{0, 0}, result(a), L(L), callback(LUA_NOREF),
          self(LUA_NOREF), pending(0) {}

    PhysxPhysicsWorld *world;
    PhysicsQueryFilter filter;
    RaycastCacheSlot cache;
    RaycastResult result; // its type is the ray kind
    lua_State *L;
    int callback;
    int self; // held while casts are pending
    u32 pending;
};

struct RayOptions {
    u32 kind = RAYCAST_CLOSEST;
    PhysicsQueryFilter filter = default_filter();
    u32 max_hits = 0;
};

// The words from argument `first` to the last; a later word overrides an earlier one.
void read_ray_options(lua_State *L, int first, RayOptions &o) {
    const int top = lua_gettop(L);
    for (int i = first; i <= top; ++i) {
        const char *word = luaL_checkstring(L, i);
        if (!strcmp(word, "any")) {
            o.kind = RAYCAST_ANY;
        } else if (!strcmp(word, "closest")) {
            o.kind = RAYCAST_CLOSEST;
        } else if (!strcmp(word, "all")) {
            o.kind = RAYCAST_ALL;
        } else if (!strcmp(word, "types")) {
            read_query_types(L, ++i, "Unknown raycast types %s", o.filter);
        } else if (!strcmp(word, "collision_filter")) {
            const char *name = luaL_checkstring(L, ++i);
            if (!find_collision_filter(name, o.filter)) luaL_error(L, "Unknown collision filter %s", name);
        } else if (!strcmp(word, "use_global_table")) {
        } else if (!strcmp(word, "max_hits")) {
            o.max_hits = read_max_hits(L, ++i);
        } else {
            luaL_error(L, "Unknown raycast parameter %s", word);
        }
    }
}

// Unit length, or zero when shorter than 0.0001.
Vector3 normalised(const Vector3 &v) {
    const float length = sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length < 0.0001f) return {0, 0, 0};
    return {v.x / length, v.y / length, v.z / length};
}

bool is_zero(const Vector3 &v) {
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

float limited(float length) {
    if (length > FLT_MAX) return FLT_MAX;
    if (length > 0.0f && length < FLT_MIN) return FLT_MIN;
    return length;
}

void cast(PhysxPhysicsWorld &world, const PhysicsRay &ray, const PhysicsQueryFilter &filter,
          RaycastCacheSlot *cache, RaycastResult &result, u32 capacity) {
    switch (result.type) {
    case RAYCAST_ANY:
        world.raycast_any(ray, filter, cache, result);
        break;
    case RAYCAST_ALL:
        world.raycast_all(ray, filter, cache, result, capacity);
        break;
    default:
        world.raycast(ray, filter, cache, result);
    }
}

void sort_by_distance(Array<PhysicsHit> &hits) {
    std::sort(hits.begin(), hits.end(),
              [](const PhysicsHit &a, const PhysicsHit &b) { return a.distance < b.distance; });
}

// {position, distance, normal, actor or nil} into the table on top of the stack.
void fill_hit(LuaStack &s, const PhysicsHit &hit) {
    lua_State *L = s.L;
    s.push_vector3(hit.position);
    lua_rawseti(L, -2, 1);
    lua_pushnumber(L, hit.distance);
    lua_rawseti(L, -2, 2);
    s.push_vector3(hit.normal);
    lua_rawseti(L, -2, 3);
    push_actor(L, hit.actor);
    lua_rawseti(L, -2, 4);
}

// The values a result gives its script, by kind; how many were pushed.
int push_results(lua_State *L, RaycastResult &r) {
    LuaStack s = stack_of(L);
    if (r.type == RAYCAST_ANY) {
        lua_pushboolean(L, r.hit);
        return 1;
    }
    if (r.type == RAYCAST_ALL) {
        if (r.hits.empty()) return 0;
        sort_by_distance(r.hits);
        lua_createtable(L, int(r.hits.size()), 0);
        for (u32 i = 0; i < r.hits.size(); ++i) {
            lua_createtable(L, 4, 0);
            fill_hit(s, r.hits[i]);
            lua_rawseti(L, -2, int(i + 1));
        }
        return 1;
    }
    lua_pushboolean(L, r.hit);
    if (!r.hit) return 1;
    s.push_vector3(r.closest.position);
    lua_pushnumber(L, r.closest.distance);
    s.push_vector3(r.closest.normal);
    push_actor(L, r.closest.actor);
    return 5;
}

// Frequent all-hit queries build no tables: the pool's container and hit tables are rewritten at
// each call, and only hits past the pool get new tables.
int push_pooled(lua_State *L, Array<PhysicsHit> &hits) {
    if (!pool.created) {
        for (int &table : pool.tables) {
            lua_newtable(L);
            table = luaL_ref(L, LUA_REGISTRYINDEX);
        }
        pool.created = 1;
    }
    sort_by_distance(hits);
    if (hits.empty()) {
        lua_pushnil(L);
        lua_pushinteger(L, 0);
        return 2;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, pool.tables[0]);
    for (int i = int(lua_objlen(L, -1)); i >= 1; --i) {
        lua_pushnil(L);
        lua_rawseti(L, -2, i);
    }
    if (hits.size() > POOL_SIZE)
        logging::log(LOG_WARNING, "Lua",
                     temp_printf("PhysicsWorld.immediate_raycast() too many hits %d", int(hits.size())));
    LuaStack s = stack_of(L);
    for (u32 i = 1; i <= hits.size(); ++i) {
        if (i < POOL_SIZE)
            lua_rawgeti(L, LUA_REGISTRYINDEX, pool.tables[i]);
        else
            lua_createtable(L, 4, 0);
        fill_hit(s, hits[i - 1]);
        lua_rawseti(L, -2, int(i));
    }
    lua_pushinteger(L, int(hits.size()));
    return 2;
}

// Hands a deferred result to the object's callback. A record whose object was collected is
// skipped; the world frees it.
void deliver(PhysicsWorld &, RaycastResult &r) {
    ScriptRaycast *o = reinterpret_cast<ScriptRaycast *>(r.user);
    if (!o) return;
    lua_State *L = o->L;
    const int top = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, o->callback);
    const int count = push_results(L, r);
    LuaEnvironment::from_state(L)->call(L, LuaEnvironment::REPORT_ERROR, count, 0);
    lua_settop(L, top);
    if (--o->pending == 0) {
        luaL_unref(L, LUA_REGISTRYINDEX, o->self);
        o->self = LUA_NOREF;
    }
}

bool is_live_physics_world(const PhysxPhysicsWorld *world) {
    const Application *application = physics_script_globals::application;
    if (!application) return false;
    for (const World *w : application->worlds)
        if (w->physics_world == world) return true;
    return false;
}

// The from, direction (normalised) and length arguments of the one-shot rays; the length is read
// when argument 4 is a number. The first argument after them.
int read_ray(LuaStack &s, PhysicsRay &ray) {
    ray.origin = *s.get_vector3(2);
    ray.direction = normalised(*s.get_vector3(3));
    ray.length = FLT_MAX;
    if (lua_type(s.L, 4) != LUA_TNUMBER) return 4;
    ray.length = s.get_float(4);
    return 5;
}

// The immediate rays refuse what the one-shot ones let through.
int read_immediate_ray(LuaStack &s, PhysicsRay &ray) {
    const int next = read_ray(s, ray);
    if (is_zero(ray.direction)) luaL_error(s.L, "Raycast with zero length direction is not allowed");
    if (!(ray.length > 0.0f)) luaL_error(s.L, "Raycast with length zero is not allowed");
    return next;
}

} // namespace

int make_raycast(lua_State *L) {
    LuaStack s = stack_of(L);
    PhysxPhysicsWorld *world = get_world(s);
    const bool has_callback = lua_gettop(L) >= 2 && lua_type(L, 2) == LUA_TFUNCTION;
    RayOptions options;
    read_ray_options(L, has_callback ? 3 : 2, options);
    Allocator &a = *physics_script_globals::script_allocator;
    ScriptRaycast *o = make_new<ScriptRaycast>(a, world, L, a);
    o->result.type = options.kind;
    o->filter = options.filter;
    if (has_callback) {
        lua_pushvalue(L, 2);
        o->callback = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    push_userdata(L, o, "Raycast", world);
    return 1;
}

int raycast_cast(lua_State *L) {
    LuaStack s = stack_of(L);
    ScriptRaycast *o = static_cast<ScriptRaycast *>(s.get_userdata(1, "Raycast"));
    check_unlocked(L, o->world);
    PhysicsRay ray;
    ray.origin = *s.get_vector3(2);
    ray.direction = normalised(*s.get_vector3(3));
    ray.length = lua_gettop(L) == 4 ? limited(s.get_float(4)) : FLT_MAX;
    if (is_zero(ray.direction) || ray.length == 0.0f) return 0;
    if (ray.length < 0.0f) return luaL_error(L, "Length of raycast cannot be negative");

    TempAllocator scratch;
    RaycastResult work(scratch, o->result);
    const bool deferred = o->callback != LUA_NOREF;
    work.user = reinterpret_cast<u64>(o);
    work.callback = deferred ? deliver : nullptr;
    cast(*o->world, ray, o->filter, &o->cache, work, CAPACITY);
    if (!deferred) return push_results(L, work);
    if (++o->pending == 1) {
        lua_pushvalue(L, 1);
        o->self = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    return 0;
}

int raycast_gc(lua_State *L) {
    // Read without the liveness check: the block is collected after its world too. Taken, so that
    // a script's own Raycast.__gc frees the object once and the collector's call finds it gone.
    bool is_raycast = false;
    auto *o = static_cast<ScriptRaycast *>(take_userdata_object(L, 1, "Raycast", is_raycast));
    if (!is_raycast) return script_type_error(L, 1, "Raycast");
    if (!o) return 0;
    forget_script_object(L, o);
    if (o->pending) {
        // Only while the Lua state closes: the copies the world still holds must not reach the object.
        luaL_unref(L, LUA_REGISTRYINDEX, o->self);
        if (is_live_physics_world(o->world))
            for (PendingQuery *q : o->world->pending_queries)
                if (q->kind == PendingQuery::RAYCAST && q->raycast.user == reinterpret_cast<u64>(o))
                    q->raycast.user = 0;
    }
    luaL_unref(L, LUA_REGISTRYINDEX, o->callback);
    make_delete(*physics_script_globals::script_allocator, o);
    return 0;
}

int raycast(lua_State *L) {
    LuaStack s = stack_of(L);
    PhysxPhysicsWorld *world = get_world(s);
    PhysicsRay ray;
    const int first = read_ray(s, ray);
    ray.length = fmaxf(limited(ray.length), FLT_MIN);
    if (is_zero(ray.direction)) return 0;
    RayOptions options;
    read_ray_options(L, first, options);
    TempAllocator scratch;
    RaycastResult result(scratch);
    result.type = options.kind;
    cast(*world, ray, options.filter, nullptr, result, CAPACITY);
    return push_results(L, result);
}

int immediate_raycast(lua_State *L) {
    LuaStack s = stack_of(L);
    PhysxPhysicsWorld *world = get_world(s);
    PhysicsRay ray;
    const int first = read_immediate_ray(s, ray);
    RayOptions options;
    options.max_hits = IMMEDIATE_CAPACITY;
    read_ray_options(L, first, options);
    TempAllocator scratch;
    RaycastResult result(scratch);
    result.type = options.kind;
    cast(*world, ray, options.filter, nullptr, result, options.max_hits);
    if (result.type == RAYCAST_ALL) return push_pooled(L, result.hits);
    return push_results(L, result);
}

int immediate_raycast_actors(lua_State *L) {
    LuaStack s = stack_of(L);
    PhysxPhysicsWorld *world = get_world(s);
    PhysicsRay ray;
    const int first = read_immediate_ray(s, ray);

    TempAllocator scratch;
    Array<PhysicsQueryFilter> dynamic_filters(scratch);
    PhysicsQueryFilter static_filter;
    bool has_static = false;
    u32 capacity = ACTORS_CAPACITY;
    const int top = lua_gettop(L);
    for (int i = first; i <= top; ++i) {
        const char *word = luaL_checkstring(L, i);
        if (!strcmp(word, "dynamic_collision_filter")) {
            PhysicsQueryFilter filter;
            read_collision_filter(L, luaL_checkstring(L, ++i), UNKNOWN_FILTER, filter);
            filter.type = PhysicsQueryFilter::DYNAMIC;
            dynamic_filters.push_back(filter);
        } else if (!strcmp(word, "static_collision_filter")) {
            read_collision_filter(L, luaL_checkstring(L, ++i), UNKNOWN_FILTER, static_filter);
            has_static = true;
        } else if (!strcmp(word, "max_hits")) {
            capacity = read_max_hits(L, ++i);
        } else {
            return luaL_error(L, "Unknown raycast parameter %s", word);
        }
    }

    Array<PhysicsHit> hits(scratch);
    if (has_static) {
        RaycastResult closest(scratch);
        if (world->raycast(ray, static_filter, nullptr, closest)) {
            ray.length = closest.closest.distance;
            hits.push_back(closest.closest);
        }
    }
    if (!(ray.length > 0.0f)) {
        lua_pushnil(L);
        lua_pushinteger(L, 0);
        return 2;
    }
    for (u32 f = 0; f < dynamic_filters.size(); ++f) {
        RaycastResult all(scratch);
        all.type = RAYCAST_ALL;
        world->raycast_all(ray, dynamic_filters[f], nullptr, all, capacity);
        // The first filter's units open their proximity-managed actors to the rays of the others.
        if (f == 0 && dynamic_filters.size() >= 2)
            for (const PhysicsHit &hit : all.hits) {
                Actor *actor = live_actor(hit.actor);
                if (actor && actor->unit && actor->unit->proximity)
                    world->commit_actor_proximity_group(actor->unit->proximity);
            }
        for (const PhysicsHit &hit : all.hits)
            hits.push_back(hit);
    }
    return push_pooled(L, hits);
}

void shutdown() {
    shutdown_overlaps();
    shutdown_sweeps();
    for (int &table : pool.tables)
        table = LUA_NOREF;
    pool.created = 0;
    // The state is gone: a later game in this process (the tests make many) sets its own.
    physics_script_globals::application = nullptr;
    physics_script_globals::script_allocator = nullptr;
}

} // namespace physics_world_script

} // namespace tarrowen
