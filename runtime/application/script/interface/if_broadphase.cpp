/*
 * Lets Lua scripts own a spatial index whose objects carry either a unit or only an id. Creation
 * wraps a new index in a userdata, which then owns it until garbage collection deletes it. An add
 * packs the object into a 64-bit payload and returns an id, and that id is what a later move or
 * remove must name. The two searches turn payloads back into units or ids, and they also clean up:
 * an object whose unit no longer resolves is taken out of the index when a search meets it.
 */
#include "application/script/interface/script_binding.h"
#include "application/script/interface/spatial_query_script.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "application/unit/unit.h"
#include "engine/physics/broadphase.h"
#include "foundation/memory/temp_allocator.h"

#include <algorithm>
#include <lua.hpp>

// The `Broadphase` module: script-owned spatial indices of units and bare ids with named
// categories. Objects keep their unit's reference, so a unit that died is never handed back.
namespace tarrowen {
namespace spatial_query_script {

namespace {

const char *const BROADPHASE = "Broadphase";

// Unit payloads end in binary 10; the index's own id payloads, (id << 32) | 1, in 1.
u64 unit_payload(UnitReference reference) {
    // Reference 5 becomes (5 << 2) | 2 = 22; the low bits 22 & 3 give 2, and 22 >> 2 gives 5 back.
    // The cast comes before the shift so that the top bits of the reference are not lost.
    return (u64(reference) << 2) | 2;
}
bool is_unit_payload(u64 payload) {
    return (payload & 3) == 2;
}

Broadphase &broadphase_of(lua_State *L) {
    return *static_cast<Broadphase *>(stack_of(L).get_userdata(1, BROADPHASE));
}

bool is_live_object(const Broadphase &b, u32 id) {
    // A removed object leaves its slot in `objects` and its id in `free_ids`, so the size test
    // alone would accept a stale id. The free list is searched linearly.
    return id < b.objects.size() && std::find(b.free_ids.begin(), b.free_ids.end(), id) == b.free_ids.end();
}

// An id argument that names a live object; ids carry no script index offset.
u32 object_id(lua_State *L, const Broadphase &b) {
    const lua_Integer id = luaL_checkinteger(L, 2);
    // The range is tested on the wide integer before the cast, because u32 would turn 4294967299
    // into 3 and name some other object.
    if (id < 0 || id > lua_Integer(0xFFFFFFFFu) || !is_live_object(b, u32(id)))
        luaL_error(L, "%s => index %d is greater than maximal index value %d", "", int(id),
                   int(b.objects.size()) - 1);
    return u32(id);
}

u64 name_mask(lua_State *L, const Broadphase &b, int i) {
    const char *name = lua_tostring(L, i);
    const u64 mask = b.category_mask(name);
    // A zero mask means the index does not know the name. It raises here, so a misspelt category
    // cannot quietly match nothing.
    if (!mask) luaL_error(L, "Missing category '%s'", name);
    return mask;
}

// The category list at argument i as a mask: every bit when absent or nil.
u64 category_argument(lua_State *L, const Broadphase &b, int i) {
    switch (lua_type(L, i)) {
    case LUA_TNONE:
    case LUA_TNIL:
        return ~u64(0);
    case LUA_TSTRING:
        return name_mask(L, b, i);
    case LUA_TTABLE: {
        u64 mask = 0;
        lua_pushnil(L);
        // The index must be absolute, since the key and value pushed by the loop would shift a
        // relative one. An empty table leaves the mask at 0, unlike nil, which gives every bit.
        while (lua_next(L, i)) {
            if (lua_type(L, -1) != LUA_TSTRING) luaL_error(L, "Category must be a string");
            // The masks are joined, so names with the bits 1 and 4 give 5.
            mask |= name_mask(L, b, lua_gettop(L));
            lua_pop(L, 1);
        }
        return mask;
    }
    default:
        luaL_error(L, "Categories must be a table or string");
        return 0;
    }
}

// Takes out every live object whose payload is that of a unit that died.
void remove_dead_unit(Broadphase &b, u64 payload) {
    // The scan does not stop at the first match, because one unit may have been added several
    // times. The cheap payload comparison goes first, as the live test searches the free list.
    for (u32 id = 0; id < b.objects.size(); ++id)
        if (b.objects[id].handle == payload && is_live_object(b, id)) b.remove(id);
}

// Pushes the payload; false (and nothing pushed) for a unit that no longer resolves.
bool push_payload(lua_State *L, u64 payload) {
    if (!is_unit_payload(payload)) {
        lua_pushinteger(L, lua_Integer(payload >> 32));
        return true;
    }
    const UnitReference reference = UnitReference(payload >> 2);
    // Callers rely on the stack being untouched here: they go straight on to the next result
    // without popping.
    if (!unit_reference::dereference(reference)) return false;
    push_unit(L, reference);
    return true;
}

int create_broadphase(lua_State *L) {
    LuaStack s = stack_of(L);
    const float radius = s.get_float(2);
    const i32 count = i32(luaL_checkinteger(L, 3));
    if (lua_gettop(L) > 3 && !lua_isnil(L, 4) && !lua_istable(L, 4))
        return luaL_error(L, "Categories must be a table");
    // The type of the list is checked above, before anything is allocated, because luaL_error does
    // not return and the new index would have no owner yet. A negative count becomes 0 instead of
    // a huge unsigned one.
    auto *b = make_new<Broadphase>(*allocator, *allocator, radius, u32(count < 0 ? 0 : count));
    // The handle exists before the categories are read, so a failed list leaves nothing behind.
    push_userdata(L, b, BROADPHASE);
    read_broadphase_categories(L, *b);
    return 1;
}

int collect_broadphase(lua_State *L) {
    void **block = static_cast<void **>(check_script_udata(L, 1, BROADPHASE));
    // The pointer is cleared after the delete, so a second call on the same userdata finds null
    // and does nothing.
    if (*block) make_delete(*allocator, static_cast<Broadphase *>(*block));
    *block = nullptr;
    return 0;
}

int add(lua_State *L) {
    Broadphase &b = broadphase_of(L);
    LuaStack s = stack_of(L);
    u64 payload = 0;
    // An explicit nil adds an object without a unit, under payload 0. A left-out argument has type
    // LUA_TNONE, not nil, and so gets the error.
    if (lua_type(L, 2) != LUA_TNIL) {
        if (lua_type(L, 2) != LUA_TLIGHTUSERDATA || !LuaUnitHandle::is_handle(lua_touserdata(L, 2)))
            return luaL_error(L, "Object must be unit or nil");
        payload = unit_payload(s.get_unit(2)->reference);
    }
    const Vector3 position = *s.get_vector3(3);
    const float radius = s.get_float(4);
    const u64 mask = category_argument(L, b, 5);
    const u32 id = b.add(payload, position, radius, mask);
    lua_pushinteger(L, lua_Integer(id));
    return 1;
}

int move(lua_State *L) {
    Broadphase &b = broadphase_of(L);
    const u32 id = object_id(L, b);
    b.move(id, *stack_of(L).get_vector3(3));
    return 0;
}

int remove(lua_State *L) {
    Broadphase &b = broadphase_of(L);
    b.remove(object_id(L, b));
    return 0;
}

float distance_squared(const Vector3 &a, const Vector3 &b) {
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

int query(lua_State *L) {
    Broadphase &b = broadphase_of(L);
    LuaStack s = stack_of(L);
    const Vector3 position = *s.get_vector3(2);
    const float radius = s.get_float(3);
    luaL_checktype(L, 4, LUA_TTABLE);
    const u64 mask = category_argument(L, b, 5);
    TempAllocator2048 temp;
    Array<BroadphaseResult> hits(temp);
    b.query(position, radius, hits, mask);
    // Squared distances sort in the same order as real ones and save the square roots. The
    // distance runs to an object's centre, its radius not counted; the order of equal distances is
    // unspecified.
    std::sort(hits.begin(), hits.end(), [&](const BroadphaseResult &x, const BroadphaseResult &y) {
        return distance_squared(position, x.position) < distance_squared(position, y.position);
    });
    int n = 0;
    for (const BroadphaseResult &hit : hits) {
        if (!push_payload(L, hit.handle)) {
            // This changes only the index; the loop walks the local copy in `hits`. If a dead unit
            // had two objects, the second hit finds nothing left to remove.
            remove_dead_unit(b, hit.handle);
            continue;
        }
        // `n` grows only for pushed results, so dead units leave no holes. Older entries of the
        // caller's table past `n` stay, which is why the count is returned.
        lua_rawseti(L, 4, ++n);
    }
    lua_pushinteger(L, n);
    return 1;
}

int all(lua_State *L) {
    Broadphase &b = broadphase_of(L);
    const u64 mask = category_argument(L, b, 2);
    TempAllocator2048 temp;
    Array<BroadphaseResult> objects(temp);
    b.all(objects, mask);
    LuaStack s = stack_of(L);
    lua_createtable(L, int(objects.size()), 0);
    int n = 0;
    for (const BroadphaseResult &o : objects) {
        // The payload is pushed before its entry table is made, so a dead unit costs no table. The
        // insert below then moves the table under the payload, giving {position, radius, unit or
        // id}.
        if (!push_payload(L, o.handle)) {
            remove_dead_unit(b, o.handle);
            continue;
        }
        lua_createtable(L, 3, 0);
        lua_insert(L, -2);
        lua_rawseti(L, -2, 3);
        s.push_vector3(o.position);
        lua_rawseti(L, -2, 1);
        lua_pushnumber(L, o.radius);
        lua_rawseti(L, -2, 2);
        lua_rawseti(L, -2, ++n);
    }
    return 1;
}

const ScriptFunction broadphase_functions[] = {
    {"__gc", collect_broadphase}, {"add", add},     {"move", move},
    {"remove", remove},           {"query", query}, {"all", all},
};

} // namespace

void load_broadphase_api(LuaEnvironment &env) {
    register_instance_module(env, BROADPHASE, create_broadphase, broadphase_functions);
}

} // namespace spatial_query_script
} // namespace tarrowen
