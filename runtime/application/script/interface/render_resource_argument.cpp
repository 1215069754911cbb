/*
 * Reads a render resource from a script argument by trying two sources in turn: first the URL
 * loader's job textures, then the script object handles.
 */
#include "application/script/interface/render_resource_argument.h"

#include "application/script/if_url_loader.h"
#include "application/script/lua_stack.h"
#include "engine/renderer/resources/render_resource.h"

#include <lua.hpp>

namespace tarrowen {

RenderResource *get_render_resource(lua_State *L, int index) {
    void *p = lua_type(L, index) == LUA_TLIGHTUSERDATA ? lua_touserdata(L, index) : nullptr;
    // A job texture is passed as its own address, so the pointer is cast as it stands, while a
    // handle has to be looked up.
    if (script_interface_url_loader::is_job_texture(p)) return static_cast<RenderResource *>(p);
    return static_cast<RenderResource *>(LuaStack{L, 0, 0}.get_script_object(index, RENDER_RESOURCE_TYPE));
}

} // namespace tarrowen
