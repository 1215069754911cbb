#pragma once

struct lua_State;

namespace tarrowen {

struct RenderResource;

// The type name of what Renderer.create_resource hands a script.
inline const char RENDER_RESOURCE_TYPE[] = "RenderResource";

// A render resource a script holds, at the argument: a live render target of
// Renderer.create_resource or the texture of a live URL loader job; anything else is the type
// error naming "RenderResource", never followed.
RenderResource *get_render_resource(lua_State *L, int index);

} // namespace tarrowen
