// The WendralTraversal script module: a flood over the navmesh's triangles, one step at a time,
// straight on the kit. A triangle handle is a full userdata holding a counted reference on its
// floor, so that a handle kept after its nav data left the world reads no freed floor: it then
// answers no value.
#include "if_navigation_plugin.h"

#include "nav_c_api_guard.h"
#include "nav_world.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/navmesh/navhalfedge.h"
#include "wendralruntime/queries/trianglefromposquery.h"
#include "wendralruntime/world/world.h"

namespace wendral_plugin {
namespace script_navtraversal {

const char *const TRIANGLE_TYPE = "WendralTriangle";

// Live handles are linked, so that the game's shutdown can let their floors go before the kit's
// heap does; Lua never moves a userdata.
struct TriangleHandle {
    Ostra::NavFloor *floor; // counted; null once let go
    uint32_t triangle;
    TriangleHandle *previous;
    TriangleHandle *next;
};
TriangleHandle *live_handles = nullptr;

void let_go(TriangleHandle &handle) {
    if (!handle.floor) return;
    handle.floor->Release();
    handle.floor = nullptr;
    if (handle.previous)
        handle.previous->next = handle.next;
    else
        live_handles = handle.next;
    if (handle.next) handle.next->previous = handle.previous;
    handle.previous = handle.next = nullptr;
}

int collect(lua_State *L) {
    if (auto *handle = static_cast<TriangleHandle *>(script.lua->lua_touserdata(L, 1))) let_go(*handle);
    return 0;
}

void push_triangle(lua_State *L, Ostra::NavFloor *floor, uint32_t triangle) {
    const LuaApi &lua = *script.lua;
    auto *handle = static_cast<TriangleHandle *>(lua.lua_newuserdata(L, sizeof(TriangleHandle)));
    floor->AddRef();
    *handle = {floor, triangle, nullptr, live_handles};
    if (live_handles) live_handles->previous = handle;
    live_handles = handle;
    if (lua.luaL_newmetatable(L, TRIANGLE_TYPE)) {
        lua.lua_pushcclosure(L, collect, 0);
        lua.lua_setfield(L, -2, "__gc");
    }
    lua.lua_setmetatable(L, -2);
}

// Nil raises "Passed object is null"; any other value but a triangle the standard argument error.
TriangleHandle &handle_arg(lua_State *L, int arg) {
    const LuaApi &lua = *script.lua;
    if (is_null_argument(L, arg)) lua.luaL_error(L, "Passed object is null");
    if (lua.lua_type(L, arg) == LUA_TUSERDATA && lua.lua_getmetatable(L, arg)) {
        lua.lua_getfield(L, LUA_REGISTRYINDEX, TRIANGLE_TYPE);
        const bool triangle = lua.lua_rawequal(L, -1, -2);
        lua.lua_settop(L, -3);
        if (triangle) return *static_cast<TriangleHandle *>(lua.lua_touserdata(L, arg));
    }
    raise_argument_error(L, arg, TRIANGLE_TYPE);
}

// The triangle while its floor is still in the world; null once it has left.
Ostra::NavFloor *live_floor(const TriangleHandle &handle) {
    Ostra::NavFloor *floor = handle.floor;
    if (!floor || !floor->m_navFloorBlob || floor->m_floorIdx == 0xFFFF) return nullptr;
    return handle.triangle < floor->GetTriangleCount() ? floor : nullptr;
}

int get_seed_triangle(lua_State *L) {
    if (WENDRAL_REFUSE_DURING_UPDATE("wendral_plugin::script_navtraversal::get_seed_triangle")) return 0;
    NavWorld *world = read_world(L, 1);
    float position[3];
    read_vector3_copied(L, 2, position);
    Ostra::TriangleFromPosQuery query;
    query.BindToDatabase(world->world->GetDatabase(0));
    query.Initialize(world->to_nav.transform_point(vec(position)));
    query.PerformQuery();
    if (query.GetResult() != Ostra::TriangleFromPosResult_TriangleFound) return 0;
    const Ostra::NavTriangleRawPtr found = query.GetResultTrianglePtr().GetRawPtr();
    push_triangle(L, found.m_navFloor, found.m_triangleIndex);
    return 1; // the query's own reference goes with it
}

int get_neighboring_triangles(lua_State *L) {
    Ostra::NavFloor *floor = live_floor(handle_arg(L, 1));
    if (!floor) return 0;
    const uint32_t triangle = handle_arg(L, 1).triangle;
    int pushed = 0;
    for (uint32_t edge = 0; edge < 3; ++edge) {
        const uint32_t word = floor->m_navFloorBlob->GetHalfEdgeWord(3 * triangle + edge);
        const uint32_t index = Ostra::NavHalfEdgeWord::GetIndex(word);
        if (Ostra::NavHalfEdgeWord::GetType(word) == Ostra::NavHalfEdgeType_Obstacle) continue;
        if (Ostra::NavHalfEdgeWord::HasPair(word)) {
            push_triangle(L, floor, Ostra::NavHalfEdgeTriangle(index));
            ++pushed;
            continue;
        }
        const Ostra::NavHalfEdgeRawPtr &link = floor->GetLinks()[index];
        Ostra::NavFloor *other = link.m_navFloor;
        if (!other || !other->m_navFloorBlob || other->m_floorIdx == 0xFFFF ||
            link.GetHalfEdgeIndex() == Ostra::NavHalfEdgeRawPtr::InvalidIndex)
            continue;
        push_triangle(L, other, Ostra::NavHalfEdgeTriangle(link.GetHalfEdgeIndex()));
        ++pushed;
    }
    return pushed;
}

int get_triangle_vertices(lua_State *L) {
    NavWorld *world = read_world(L, 1);
    const TriangleHandle &handle = handle_arg(L, 2);
    Ostra::NavFloor *floor = live_floor(handle);
    if (!floor) return 0;
    Ostra::NavTriangleRawPtr raw;
    raw.m_navFloor = floor;
    raw.m_triangleIndex = handle.triangle;
    Ostra::Vec3f corners[3];
    raw.GetVerticesPos3f(corners[0], corners[1], corners[2]);
    for (const Ostra::Vec3f &corner : corners) {
        float out[3];
        store(world->to_engine.transform_point(corner), out);
        push_vector3(L, out);
    }
    return 3;
}

int are_triangles_equal(lua_State *L) {
    const TriangleHandle &a = handle_arg(L, 1);
    const TriangleHandle &b = handle_arg(L, 2);
    return push_boolean(L, a.floor == b.floor && a.triangle == b.triangle);
}

int get_triangle_navtag(lua_State *L) {
    const TriangleHandle &handle = handle_arg(L, 1);
    Ostra::NavFloor *floor = live_floor(handle);
    if (!floor) return 0;
    const Ostra::NavTag &stored =
        floor->m_navTags[floor->m_navFloorBlob->m_triangleNavTagIndices.GetValues()[handle.triangle]];
    Ostra::DynamicNavTag tag;
    for (uint32_t i = 0; i < stored.m_words.GetCount(); ++i)
        tag.m_words.PushBack(stored.m_words.GetValues()[i]);
    tag.m_flags = stored.m_flags[0];
    tag.SetColor(stored.m_flags[1], stored.m_flags[2], stored.m_flags[3]);
    return push_navtag(L, from_kit_navtag(tag));
}

const ScriptFunction FUNCTIONS[] = {
    {"get_seed_triangle", get_seed_triangle},
    {"get_neighboring_triangles", get_neighboring_triangles},
    {"get_triangle_vertices", get_triangle_vertices},
    {"are_triangles_equal", are_triangles_equal},
    {"get_triangle_navtag", get_triangle_navtag},
};

} // namespace script_navtraversal

// At the game's shutdown every handle lets its floor go and the collector leaves the metatable, so
// that Lua's closing never calls into a plug-in that may be gone by then.
void forget_triangle_collector(const LuaApi &lua) {
    while (script_navtraversal::live_handles)
        script_navtraversal::let_go(*script_navtraversal::live_handles);
    lua_State *L = lua.get_lua_state();
    if (!L) return;
    lua.lua_getfield(L, LUA_REGISTRYINDEX, script_navtraversal::TRIANGLE_TYPE);
    if (lua.lua_type(L, -1) == LUA_TTABLE) {
        lua.lua_pushnil(L);
        lua.lua_setfield(L, -2, "__gc");
    }
    lua.lua_settop(L, -2);
}

void register_traversal_module(const LuaApi &lua) {
    register_module(lua, "WendralTraversal", script_navtraversal::FUNCTIONS);
}

} // namespace wendral_plugin
