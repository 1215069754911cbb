#include "application/application/application.h"
#include "application/rendering/render_device_kind.h"
#include "application/rendering/render_interface.h"
#include "application/rendering/resource_generator/resource_generator.h"
#include "application/rendering/resource_generator/shadow_mapping/static_shadow_mapping.h"
#include "application/rendering/resource_streaming_manager.h"
#include "application/rendering/texture_streaming.h"
#include "application/script/interface/module_registrars.h"
#include "application/script/interface/render_resource_argument.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "application/unit/unit.h"
#include "engine/renderer/device/render_device.h"
#include "engine/renderer/layer_manager.h"
#include "engine/renderer/resources/render_resource.h"
#include "engine/renderer/resources/render_resource_context.h"
#include "engine/renderer/resources/resource_set.h"
#include "engine/scene/material.h"
#include "engine/scene/mesh_object.h"
#include "foundation/memory/arena_allocator.h"
#include "foundation/memory/temp_allocator.h"

#include <cstring>
#include <lua.hpp>

// The `Renderer` module: render targets made and released for scripts, a generator run once on
// the render thread with the script's resources, the static-shadow re-bake, the device's name and
// the texture streamer's controls.
namespace tarrowen {
namespace script_interface_renderer {

namespace {

Application *renderer_application = nullptr;

RenderInterface &render_interface() {
    return *renderer_application->render_interface;
}

bool boolean_argument(lua_State *L, int i) {
    luaL_checktype(L, i, LUA_TBOOLEAN);
    return lua_toboolean(L, i) != 0;
}

// The unit of a handle; null for one whose unit was destroyed.
Unit *unit_or_none(lua_State *L) {
    return unit_reference::dereference(stack_of(L).get_unit_reference(1));
}

// A generator run: its arena, and in it this record, the parameters and the resource set.
struct GeneratorJob {
    ArenaAllocator *arena;
    RenderInterface *ri;
    u32 name;
    RenderResourceSet *resources;
};

void free_job(GeneratorJob *job) {
    ArenaAllocator *arena = job->arena;
    make_delete(*job->ri, arena); // the record and the set go with their arena
}

// Render thread: runs the generator into fresh contexts, hands them to the device, and frees the
// job, whose memory only the recording read.
void run_job(void *data) {
    GeneratorJob *job;
    memcpy(&job, data, sizeof job);
    RenderInterface &ri = *job->ri;
    // Jobs are posted only while rendering, so the device is the real one.
    if (ri.generators && ri.device) {
        Allocator &a = *job->arena;
        RenderDevice &device = *ri.device;
        Array<RenderContext *> contexts(a);
        resource_generator::ModifierRegistry registry(a);
        resource_generator::GeneratorContext context = {};
        context.device = &device;
        context.job_manager = ri.setup.job_manager;
        context.render_contexts = &contexts;
        context.resource_set = job->resources;
        context.layer_configuration =
            ri.layer_manager ? ri.layer_manager->find(IdString32("default")) : nullptr;
        context.viewport[2] = context.viewport[3] = 1.0f;
        context.depth_range[1] = 1.0f;
        context.modifier_registry = &registry;
        context.shader_manager = ri.shader_manager;
        if (resource_generator::render_generator_by_name(
                *ri.generators, job->name, u64(1) << resource_generator::ORDER_SHIFT, context)) {
            device.dispatch_render_contexts(contexts.size(), contexts.data());
            device.release_render_contexts(contexts.data(), contexts.size());
        }
    }
    free_job(job);
}

// A render-target record's description: the format, then width and height, one layer, one mip.
RenderTargetDescription *new_target(u32 format, u32 width, u32 height) {
    auto *d = static_cast<RenderTargetDescription *>(
        render_interface()
            .allocate(sizeof(RenderTargetDescription), alignof(RenderTargetDescription))
            .pointer);
    memset(static_cast<void *>(d), 0, sizeof *d);
    d->resource = {RenderResource::RENDER_TARGET, render_resource_handle::NONE};
    d->format = format;
    d->width = width;
    d->height = height;
    d->layers = 1;
    d->mip_levels = 1;
    return d;
}

// Flushes the render thread, records `change` into a resource context and waits until it ran.
template <typename F> void in_resource_context(F &&change) {
    RenderInterface &ri = render_interface();
    ri.wait_for_fence(ri.create_fence(), false, true);
    // Without rendering there may be no context: the record keeps no device handle then.
    RenderResourceContext *context = RenderInterface::allocate_resource_context(&ri);
    if (!context) return;
    change(*context);
    if (ri.rendering()) RenderInterface::submit_resource_context(&ri, context);
    RenderInterface::release_resource_context(&ri, context);
}

} // namespace

int create_resource(lua_State *L) {
    // Every argument is read before the render thread is flushed or a context taken.
    const char *type = luaL_checkstring(L, 1);
    const char *format = luaL_checkstring(L, 2);
    const lua_Integer width = luaL_checkinteger(L, 3), height = luaL_checkinteger(L, 4);
    // A script's wrong name is its own error, not the engine's end.
    if (strcmp(type, "render_target") != 0) return luaL_error(L, "unknown resource type: %s", type);
    RenderTargetDescription *d =
        new_target(strcmp(format, "R8G8B8A8") == 0 ? 0 : 29, u32(width), u32(height));
    in_resource_context([&](RenderResourceContext &c) { c.alloc(&d->resource); });
    push_script_object(L, d, RENDER_RESOURCE_TYPE);
    return 1;
}

int destroy_resource(lua_State *L) {
    if (lua_type(L, 1) == LUA_TLIGHTUSERDATA && !lua_touserdata(L, 1)) return 0;
    auto *d = static_cast<RenderTargetDescription *>(stack_of(L).get_script_object(1, RENDER_RESOURCE_TYPE));
    forget_script_object(L, d);
    in_resource_context([&](RenderResourceContext &c) { c.dealloc(&d->resource); });
    render_interface().deallocate(d);
    return 0;
}

int run_resource_generator(lua_State *L) {
    const IdString32 name = stack_of(L).get_id32(1);
    const bool has_table = !lua_isnoneornil(L, 2);
    if (has_table) luaL_checktype(L, 2, LUA_TTABLE);
    RenderInterface &ri = render_interface();
    // The arena is made only once the table has been read: a bad entry leaves nothing behind.
    TempAllocator512 temp;
    struct Named {
        IdString32 name;
        RenderResource *resource;
    };
    Array<Named> named(temp);
    if (has_table) {
        lua_pushnil(L);
        while (lua_next(L, 2)) {
            const IdString32 key = stack_of(L).get_id32(-2);
            named.push_back({key, get_render_resource(L, lua_gettop(L))});
            lua_pop(L, 1);
        }
    }
    ArenaAllocator *arena = make_new<ArenaAllocator>(ri, "ScriptRender", 1u, ri, u64(0x20000), 1u);
    GeneratorJob *job = make_new<GeneratorJob>(*arena);
    job->arena = arena;
    job->ri = &ri;
    job->name = name.id();
    job->resources = make_new<RenderResourceSet>(*arena, *arena);
    if (ri.global_resources) job->resources->copy(*ri.global_resources);
    for (const Named &n : named)
        job->resources->set(n.name, n.resource);
    // Without rendering there is no render thread to run it: nothing is drawn.
    if (!ri.rendering()) {
        free_job(job);
        return 0;
    }
    void *data[2] = {job, nullptr}; // the call copies 16 bytes
    ri.run_on_render_thread(run_job, data);
    return 0;
}

int bake_static_shadows(lua_State *) {
    static_shadow_bake_request = 1;
    return 0;
}

int render_device_string(lua_State *L) {
    lua_pushstring(L, render_device_kind == RENDER_DEVICE_D3D11 ? "dx11" : "dx12");
    return 1;
}

int request_to_stream_all_mips_for_unit(lua_State *L) {
    texture_streaming::request_all_mips_for_unit(render_interface(), unit_or_none(L));
    return 0;
}

// A destroyed unit's textures are not known to be loaded.
int is_all_mips_loaded_for_unit(lua_State *L) {
    const Unit *unit = unit_or_none(L);
    lua_pushboolean(L, unit && texture_streaming::is_all_mips_loaded_for_unit(render_interface(), unit));
    return 1;
}

int set_texture_requested_mip_level(lua_State *L) {
    const u64 name = stack_of(L).get_id64(1).id();
    texture_streaming::request_mip_level(render_interface(), name, u32(luaL_checkinteger(L, 2)));
    return 0;
}

template <texture_streaming::StreamerFunction F> int call_streamer(lua_State *) {
    texture_streaming::call_streamer(render_interface(), F);
    return 0;
}

// Sets the byte on the render thread, or at once when there is none.
void set_render_byte(RenderInterface &ri, u8 *target, u8 value) {
    if (!ri.rendering()) {
        *target = value;
        return;
    }
    struct {
        u8 value;
        u8 *target;
    } data = {value, target};
    ri.run_on_render_thread(RenderInterface::set_byte_on_render_thread, &data);
}

int immediate_streaming(lua_State *L) {
    RenderInterface &ri = render_interface();
    set_render_byte(ri, &ri.flush_streaming, boolean_argument(L, 1));
    return 0;
}

int set_automatic_streaming(lua_State *L) {
    RenderInterface &ri = render_interface();
    set_render_byte(ri, &ri.streaming->automatic, boolean_argument(L, 1));
    return 0;
}

int get_automatic_streaming(lua_State *L) {
    lua_pushboolean(L, render_interface().streaming->automatic);
    return 1;
}

int override_texture_pool_size(lua_State *L) {
    RenderInterface &ri = render_interface();
    set_render_byte(ri, &ri.streaming->pool_override, boolean_argument(L, 1));
    return 0;
}

namespace {

const ScriptFunction renderer_functions[] = {
    {"create_resource", create_resource},
    {"destroy_resource", destroy_resource},
    {"run_resource_generator", run_resource_generator},
    {"bake_static_shadows", bake_static_shadows},
    {"render_device_string", render_device_string},
    {"request_to_stream_all_mips_for_unit", request_to_stream_all_mips_for_unit},
    {"is_all_mips_loaded_for_unit", is_all_mips_loaded_for_unit},
    {"set_texture_requested_mip_level", set_texture_requested_mip_level},
    {"request_textures_to_highest_mip_level", call_streamer<texture_streaming::HIGHEST_LEVELS>},
    {"flush_streamed_textures", call_streamer<texture_streaming::FLUSH_TEXTURES>},
    {"flush_intermediate_texture_buffer", call_streamer<texture_streaming::FLUSH_STAGING>},
    {"immediate_streaming", immediate_streaming},
    {"set_automatic_streaming", set_automatic_streaming},
    {"get_automatic_streaming", get_automatic_streaming},
    {"override_texture_pool_size", override_texture_pool_size},
};

} // namespace

} // namespace script_interface_renderer

void load_renderer_api(LuaEnvironment &env, Application *application, Allocator &) {
    script_interface_renderer::renderer_application = application;
    register_functions(env, "Renderer", script_interface_renderer::renderer_functions);
}

} // namespace tarrowen
