/*
 * Exposes navigation meshes to scripts, from point and polygon lookups to path searches, and lets
 * a world gain or lose a mesh. Most bindings resolve the mesh in argument 1, check polygon indices
 * against its header, call the engine mesh and push the result. Searches collect their path in a
 * temporary array and then copy it to a Lua table, so nothing from the temporary allocator reaches
 * the script. Merging and destroying take the world first, because the world holds the list of
 * meshes and provides the allocator for a merged one.
 */
#include "application/script/interface/script_binding.h"
#include "application/script/interface/spatial_query_script.h"
#include "application/script/interface/world_handle.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "application/world/world.h"
#include "engine/physics/navigation_mesh.h"
#include "foundation/memory/temp_allocator.h"

#include <lua.hpp>

// The `NavigationMesh` module: position queries, polygon reads, obstruction, polygon searches,
// portals and merging over the engine's navigation meshes. Every mesh argument must be live.
namespace tarrowen {
namespace spatial_query_script {

namespace {

using navigation::Mesh;

Mesh &mesh_at(lua_State *L, int i = 1) {
    return *get_navigation_mesh(L, i);
}

// The bound comes from the mesh that is passed in, so the index must be read after the mesh and
// used with that same mesh.
u32 polygon_at(lua_State *L, const Mesh &m, int i) {
    return get_bounded_index(L, i, m.header().polygon_count, "Polygon index out of range");
}

// Polygon, vertex and neighbour indices all leave through here, which keeps their numbering for
// scripts the same everywhere.
void push_polygon(lua_State *L, i32 polygon) {
    stack_of(L).push_index(polygon);
}

int find_polygon(lua_State *L) {
    Mesh &m = mesh_at(L);
    const i32 p = m.find_polygon(*stack_of(L).get_vector3(2));
    // A negative result means no polygon was found; the script then gets no value instead of an
    // invalid index.
    if (p < 0) return 0;
    push_polygon(L, p);
    return 1;
}

int find_nearest_polygon(lua_State *L) {
    Mesh &m = mesh_at(L);
    const i32 p = m.find_nearest_polygon(*stack_of(L).get_vector3(2));
    if (p < 0) return 0;
    push_polygon(L, p);
    return 1;
}

int constrain_to_polygon(lua_State *L) {
    Mesh &m = mesh_at(L);
    LuaStack s = stack_of(L);
    // Works on a copy, because the call below changes the position in place and the script's own
    // vector should keep its value.
    Vector3 position = *s.get_vector3(2);
    const bool moved = m.constrain_to_polygon(position, polygon_at(L, m, 3));
    s.push_vector3(position);
    lua_pushboolean(L, moved);
    return 2;
}

int project_to_polygon(lua_State *L) {
    Mesh &m = mesh_at(L);
    LuaStack s = stack_of(L);
    const Vector3 position = *s.get_vector3(2);
    s.push_vector3(m.project_to_polygon(position, polygon_at(L, m, 3)));
    return 1;
}

// Position and polygon go in and come out changed, and the normal is only an output. All three are
// pushed whether or not anything moved; the fourth result tells which.
int update_polygon(lua_State *L) {
    Mesh &m = mesh_at(L);
    LuaStack s = stack_of(L);
    Vector3 position = *s.get_vector3(2), normal;
    u32 polygon = polygon_at(L, m, 3);
    const bool moved = m.update_polygon(position, normal, polygon);
    s.push_vector3(position);
    s.push_vector3(normal);
    push_polygon(L, i32(polygon));
    lua_pushboolean(L, moved);
    return 4;
}

int polygon_vertices(lua_State *L) {
    Mesh &m = mesh_at(L);
    const navigation::Polygon &p = m.polygon(polygon_at(L, m, 2));
    // Polygons may have different numbers of corners, so the number of results varies, and a
    // script has to collect them all.
    const u32 n = navigation::corner_count(p);
    for (u32 j = 0; j < n; ++j)
        push_polygon(L, p.corners[j]);
    return int(n);
}

int vertex(lua_State *L) {
    Mesh &m = mesh_at(L);
    const Vector3 &v =
        m.vertex(get_bounded_index(L, 2, m.header().vertex_count, "Vertex index out of range"));
    const Matrix4x4 &t = m.pose;
    // Vertices are stored in mesh space and leave in world space. The vector multiplies the matrix
    // from the left, with the translation in the fourth row: a pose without rotation and with
    // translation (10, 0, 0) turns (1, 2, 3) into (11, 2, 3).
    stack_of(L).push_vector3({v.x * t.m[0][0] + v.y * t.m[1][0] + v.z * t.m[2][0] + t.m[3][0],
                              v.x * t.m[0][1] + v.y * t.m[1][1] + v.z * t.m[2][1] + t.m[3][1],
                              v.x * t.m[0][2] + v.y * t.m[1][2] + v.z * t.m[2][2] + t.m[3][2]});
    return 1;
}

int polygon_neighbors(lua_State *L) {
    Mesh &m = mesh_at(L);
    const navigation::Polygon &p = m.polygon(polygon_at(L, m, 2));
    const u32 n = navigation::corner_count(p);
    for (u32 j = 0; j < n; ++j) {
        // An edge without a neighbour still takes its place as nil, so result j belongs to edge j
        // and the count matches polygon_vertices.
        if (p.neighbours[j] == navigation::NONE)
            lua_pushnil(L);
        else
            push_polygon(L, p.neighbours[j]);
    }
    return int(n);
}

int is_obstructed(lua_State *L) {
    Mesh &m = mesh_at(L);
    lua_pushboolean(L, m.is_obstructed(polygon_at(L, m, 2)));
    return 1;
}

int set_obstructed(lua_State *L) {
    Mesh &m = mesh_at(L);
    const u32 polygon = polygon_at(L, m, 2);
    // Insists on a real boolean, because Lua treats the number 0 as true and a script passing 0 to
    // clear the flag would set it.
    luaL_checktype(L, 3, LUA_TBOOLEAN);
    m.set_obstructed(polygon, lua_toboolean(L, 3));
    return 0;
}

// The options from argument i on: a float that is only checked, the expansion limit, the cost limit.
navigation::SearchParameters search_options(lua_State *L, int i) {
    LuaStack s = stack_of(L);
    // These defaults stand for each option that is absent or nil, so a script can skip one with
    // nil and still give the next.
    navigation::SearchParameters o = {1.1f, 100, navigation::BIG};
    if (!lua_isnoneornil(L, i)) o.unused = s.get_float(i);
    if (!lua_isnoneornil(L, i + 1)) {
        const lua_Integer n = luaL_checkinteger(L, i + 1);
        // A negative limit becomes 0; without this, -1 would convert to 4294967295 and lift the
        // limit instead.
        o.max_expansions = n < 0 ? 0 : u32(n);
    }
    if (!lua_isnoneornil(L, i + 2)) o.max_cost = s.get_float(i + 2);
    return o;
}

void push_path(lua_State *L, const Array<u32> &path) {
    lua_createtable(L, int(path.size()), 0);
    for (u32 i = 0; i < path.size(); ++i) {
        push_polygon(L, i32(path[i]));
        // Lua arrays start at 1, so path[0] lands at key 1. The polygon is on top of the stack and
        // the table just below it, hence index -2.
        lua_rawseti(L, -2, int(i + 1));
    }
}

// Accepts three forms after the mesh: polygon, position, polygon, position; two polygons; or two
// positions. The types of arguments 2 and 3 choose the form. The options start at argument 6 for
// the first and at argument 4 for the others.
int search(lua_State *L) {
    Mesh &m = mesh_at(L);
    LuaStack s = stack_of(L);
    u32 start, goal;
    Vector3 from, to;
    int options = 4;
    if (lua_type(L, 2) == LUA_TNUMBER && s.is_vector3(3)) {
        start = polygon_at(L, m, 2);
        from = *s.get_vector3(3);
        goal = polygon_at(L, m, 4);
        to = *s.get_vector3(5);
        options = 6;
    } else if (lua_type(L, 2) == LUA_TNUMBER) {
        start = polygon_at(L, m, 2);
        goal = polygon_at(L, m, 3);
        // With polygons alone, their centres serve as the end points.
        from = m.polygon_centre(start);
        to = m.polygon_centre(goal);
    } else {
        from = *s.get_vector3(2);
        to = *s.get_vector3(3);
        const i32 a = m.find_polygon(from), b = m.find_polygon(to);
        if (a < 0 || b < 0) {
            // A position off the mesh is not an error: the script gets an empty table, the same
            // answer as for a search that fails.
            lua_newtable(L);
            return 1;
        }
        start = u32(a), goal = u32(b);
    }
    const navigation::SearchParameters o = search_options(L, options);
    TempAllocator2048 temp;
    Array<u32> path(temp);
    // A failed search may leave polygons in the array, and they must not pass for a full path;
    // partial_search keeps them on purpose.
    if (!m.search(start, from, goal, to, o, path)) path.clear();
    push_path(L, path);
    return 1;
}

// The start may be a polygon or a position, but the goal is a position in argument 3 in both
// forms, so the options begin at argument 4.
int partial_search(lua_State *L) {
    Mesh &m = mesh_at(L);
    LuaStack s = stack_of(L);
    u32 start;
    Vector3 from;
    if (lua_type(L, 2) == LUA_TNUMBER) {
        start = polygon_at(L, m, 2);
        from = m.polygon_centre(start);
    } else {
        from = *s.get_vector3(2);
        const i32 a = m.find_polygon(from);
        // MAX_ELEMENTS marks a start off the mesh. The search is then skipped and the path stays
        // empty.
        start = a < 0 ? navigation::MAX_ELEMENTS : u32(a);
    }
    const Vector3 to = *s.get_vector3(3);
    const navigation::SearchParameters o = search_options(L, 4);
    // A goal off the mesh is sought on its nearest polygon, which the path nears as far as it can.
    i32 goal = m.find_polygon(to);
    if (goal < 0) goal = m.find_nearest_polygon(to);
    TempAllocator2048 temp;
    Array<u32> path(temp);
    // The result is ignored, so whatever path the search has written is returned even when the
    // goal was not reached.
    if (start != navigation::MAX_ELEMENTS && goal >= 0) m.search(start, from, u32(goal), to, o, path);
    push_path(L, path);
    return 1;
}

int funnel(lua_State *L) {
    Mesh &m = mesh_at(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    const u32 count = u32(lua_objlen(L, 2));
    if (count == 0) return 0;
    TempAllocator2048 temp;
    Array<u16> path(temp), ends(temp), starts(temp);
    path.resize(count);
    ends.resize(count);
    starts.resize(count);
    // Zero-based entries, unlike every other polygon argument; one past the mesh ends the answer.
    for (u32 i = 0; i < count; ++i) {
        lua_rawgeti(L, 2, int(i + 1));
        path[i] = u16(lua_tointeger(L, -1));
        lua_pop(L, 1);
        // Checked before the path goes to the mesh, which would otherwise be asked about a polygon
        // it does not have.
        if (path[i] >= m.header().polygon_count) return 0;
    }
    const i32 portals = m.funnel_portals(count, path.data(), ends.data(), starts.data());
    if (portals < 0) return 0;
    // Two tables of equal length are returned, first the ends and then the starts, so entry i of
    // both describes one portal.
    for (const Array<u16> *corners : {&ends, &starts}) {
        lua_createtable(L, portals, 0);
        for (i32 i = 0; i < portals; ++i) {
            push_polygon(L, (*corners)[u32(i)]);
            lua_rawseti(L, -2, i + 1);
        }
    }
    return 2;
}

int num_polygons(lua_State *L) {
    lua_pushinteger(L, lua_Integer(mesh_at(L).header().polygon_count));
    return 1;
}

int num_vertices(lua_State *L) {
    lua_pushinteger(L, lua_Integer(mesh_at(L).header().vertex_count));
    return 1;
}

int merge(lua_State *L) {
    LuaStack s = stack_of(L);
    World *world = get_world(s, 1);
    luaL_checktype(L, 2, LUA_TTABLE);
    const float tolerance = s.get_float(3);
    TempAllocator2048 temp;
    Array<const void *> blocks(temp);
    Array<Matrix4x4> poses(temp);
    const u32 count = u32(lua_objlen(L, 2));
    for (u32 i = 0; i < count; ++i) {
        lua_rawgeti(L, 2, int(i + 1));
        // The table entry sits on top of the stack, so its index is the current top. It is popped
        // only after the data pointer and pose have been taken, which keeps the stack level over a
        // long list.
        const Mesh &m = mesh_at(L, lua_gettop(L));
        blocks.push_back(m.data);
        poses.push_back(m.pose);
        lua_pop(L, 1);
    }
    char error[256] = "";
    // The block comes from the world's allocator and not the temporary one, because the new mesh
    // keeps it after this function returns.
    void *block =
        Mesh::merge(world->allocator, count, blocks.data(), poses.data(), tolerance, error, sizeof error);
    if (!block) return luaL_error(L, "Navigation meshes cannot be merged: %s", error);
    // The source poses have gone into the merge, so the result gets an identity pose; giving it
    // one of theirs would apply that pose twice.
    const Matrix4x4 identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    Mesh *merged = make_new<Mesh>(world->allocator, world->allocator, identity, block);
    // The mesh joins the world's list before the script receives a handle to it, so the world
    // knows each merged mesh it may be asked to destroy.
    world->navigation_meshes.push_back(merged);
    push_script_object(L, merged, "NavigationMesh", world);
    return 1;
}

int destroy(lua_State *L) {
    LuaStack s = stack_of(L);
    World *world = get_world(s, 1);
    // Removal goes through the world, not the mesh itself, so that the world can deal with its own
    // list.
    world->destroy_navigation_mesh(&mesh_at(L, 2));
    return 0;
}

const ScriptFunction navigation_mesh_functions[] = {
    {"find_polygon", find_polygon},
    {"find_nearest_polygon", find_nearest_polygon},
    {"constrain_to_polygon", constrain_to_polygon},
    {"project_to_polygon", project_to_polygon},
    {"update_polygon", update_polygon},
    {"polygon_vertices", polygon_vertices},
    {"vertex", vertex},
    {"polygon_neighbors", polygon_neighbors},
    {"is_obstructed", is_obstructed},
    {"set_obstructed", set_obstructed},
    {"search", search},
    {"partial_search", partial_search},
    {"funnel", funnel},
    {"num_polygons", num_polygons},
    {"num_vertices", num_vertices},
    {"merge", merge},
    {"destroy", destroy},
};

} // namespace

void load_navigation_mesh_api(LuaEnvironment &env) {
    register_functions(env, "NavigationMesh", navigation_mesh_functions);
}

} // namespace spatial_query_script
} // namespace tarrowen
