/*
 * Gathers units from the Lua arguments, turns their meshes into OBJ text in memory and writes the
 * result in one go. The file is opened only after the path has passed the sandbox check and the
 * text is complete. A refused path raises a Lua error, while a file that cannot be opened is only
 * logged.
 */
#include "application/application/application.h"
#include "application/application/mod_sandbox.h"
#include "application/script/interface/if_application_groups.h"
#include "application/script/interface/script_binding.h"
#include "application/unit/unit.h"
#include "engine/geometry/mesh_geometry/obj_export.h"
#include "engine/scene/mesh_object.h"
#include "engine/scene_graph/scene_graph.h"
#include "foundation/io/output_archive.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/network/file_client.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cctype>
#include <cstring>
#include <lua.hpp>

// `Application.export_mesh_geometry`: the current world-space triangles of units as a Wavefront
// OBJ text file.
namespace tarrowen::script_interface_application::mesh_export {

namespace {

// Compares the extension after the last dot, ignoring case. For "a.FBX" the length is 5 and the
// dot is at 1, so 5 - 1 - 1 = 3 letters are compared. A dot at index 0 is not looked at, so ".fbx"
// alone does not match.
bool is_fbx_path(const char *path) {
    const size_t length = strlen(path);
    size_t dot = length;
    for (size_t i = length; i-- > 1;)
        if (path[i] == '.') {
            dot = i;
            break;
        }
    if (dot == length || length - dot - 1 != 3) return false;
    const char *e = path + dot + 1;
    return tolower(e[0]) == 'f' && tolower(e[1]) == 'b' && tolower(e[2]) == 'x';
}

bool is_unit_handle(lua_State *L, int i) {
    return lua_type(L, i) == LUA_TLIGHTUSERDATA && LuaUnitHandle::is_handle(lua_touserdata(L, i));
}

void collect_units(lua_State *L, Array<Unit *> &units) {
    LuaStack s = stack_of(L);
    if (!lua_istable(L, 2)) {
        units.push_back(s.get_unit(2));
        return;
    }
    lua_pushnil(L);
    while (lua_next(L, 2)) {
        // Values that are not unit handles are skipped; a unit listed twice is added twice.
        if (is_unit_handle(L, -1)) units.push_back(s.get_unit(lua_gettop(L)));
        // Pops the value but keeps the key, which `lua_next` needs to go on.
        lua_pop(L, 1);
    }
}

int export_mesh_geometry(lua_State *L) {
    const char *path = luaL_checkstring(L, 1);
    Allocator &a = memory_globals::default_allocator();
    Array<Unit *> units(a);
    collect_units(L, units);
    // An FBX path ends the call quietly with nothing written.
    if (is_fbx_path(path)) return 0;
    if (!mod_sandbox::allows_path(*application(), path))
        return luaL_error(L, "Mods may only write inside the user-data folder, not to %s", path);

    // Two streams, so that the faces of all meshes can follow all the vertices in the file.
    StringStream vertices(a), faces(a);
    // OBJ counts vertices from 1 through the whole file, so one base is shared by all meshes.
    u32 vertex_base = 1;
    for (const Unit *unit : units)
        for (const MeshObject *mesh : unit->meshes)
            mesh_geometry::append_obj_mesh(*mesh, mesh->scene_graph->world[mesh->node], vertices, faces,
                                           vertex_base);

    FileClient disk("");
    OutputBufferResult opened = disk.open_output(path, a, false, false);
    if (!opened.buffer) {
        logging::log(LOG_ERROR, "Application",
                     temp_printf("Failed to open file '%s' due to error '%s'", path,
                                 opened.error ? opened.error : "unknown error"));
        return 0;
    }
    // Hands the buffer over to the archive; `opened.buffer` must not be used after this.
    OutputArchive archive(static_cast<SharedPtr<OutputBuffer> &&>(opened.buffer));
    archive.write(vertices.data(), vertices.size());
    archive.write(faces.data(), faces.size());
    archive.buffer->flush();
    return 0;
}

} // namespace

void register_export(LuaEnvironment &env) {
    register_functions(env, "Application", {{"export_mesh_geometry", export_mesh_geometry}});
}

} // namespace tarrowen::script_interface_application::mesh_export
