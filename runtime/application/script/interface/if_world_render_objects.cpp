#include "application/gui/ivf_player.h"
#include "application/plugin/c_api/c_api_world.h"
#include "application/rendering/shading_environment.h"
#include "application/script/interface/physics_world_script.h"
#include "application/script/interface/script_binding.h"
#include "application/script/interface/world_handle.h"
#include "application/script/interface/world_module.h"
#include "application/script/lua_stack.h"
#include "application/world/gui_world.h"
#include "application/world/world.h"
#include "engine/physics/physics_queries.h"
#include "engine/physics/physx/physx_physics_world.h"
#include "engine/physics/vector_field_table.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/resource/resource_manager.h"

#include <cmath>
#include <cstring>

#include <lua.hpp>

// The `World` functions on the objects a world owns and the render objects that live in it: the
// storyteller, scatter system and vector fields, GUIs, video players, line objects and shading
// environments.
namespace tarrowen {

namespace {

namespace world_api = plugin_api::world;

World &world_argument(lua_State *L) {
    LuaStack s = stack_of(L);
    return *get_world(s, 1);
}

// The object among `objects` at that address, or null; the address is only compared, so a handle
// of a destroyed object is never read.
template <typename T> T *member(const void *p, const Array<T *> &objects) {
    for (T *object : objects)
        if (object == p) return object;
    return nullptr;
}

// --- Objects the world owns ---

int storyteller(lua_State *L) {
    World &world = world_argument(L);
    push_userdata(L, world.storyteller, "Storyteller", &world);
    return 1;
}

int scatter_system(lua_State *L) {
    World &world = world_argument(L);
    push_userdata(L, world.scatter_system, "ScatterSystem", &world);
    return 1;
}

int vector_field(lua_State *L) {
    LuaStack s = stack_of(L);
    World &world = *get_world(s, 1);
    const u32 id = s.get_id32(2).id();
    VectorField *field = world.vector_fields->find(id);
    push_script_object(L, field ? field : world.vector_fields->create(id), "VectorField", &world);
    return 1;
}

// --- GUIs ---

struct GuiFlag {
    const char *name;
    bool *value;
};

// The option strings from argument i on: a flag sets itself, "material" takes the next string as
// a material set to draw with, and `other` consumes any other option with what follows it,
// returning the next position (-1 for an unknown option).
template <u32 N, typename F>
void read_gui_options(lua_State *L, int i, const GuiFlag (&flags)[N], Array<u64> &materials, F &&other) {
    LuaStack s = stack_of(L);
    const int top = lua_gettop(L);
    while (i <= top) {
        const char *name = luaL_checkstring(L, i++);
        const GuiFlag *flag = nullptr;
        for (const GuiFlag &f : flags)
            if (!strcmp(f.name, name)) flag = &f;
        if (flag)
            *flag->value = true;
        else if (!strcmp(name, "material"))
            materials.push_back(s.get_id64(i++).id());
        else if ((i = other(name, i)) < 0)
            luaL_error(L, "Bad argument '%s' to create_gui", name);
    }
}

int create_screen_gui(lua_State *L) {
    if (lua_gettop(L) < 1) return luaL_error(L, "Missing parameters");
    bool is_world = false;
    if (lua_type(L, 1) == LUA_TUSERDATA && lua_getmetatable(L, 1)) {
        lua_getfield(L, LUA_REGISTRYINDEX, "World");
        is_world = lua_rawequal(L, -1, -2);
        lua_pop(L, 2);
    }
    if (!is_world) return luaL_error(L, "Incorrect parameter, World is missing");
    LuaStack s = stack_of(L);
    World &world = *get_world(s, 1);
    Vector2 position = {0, 0}, scale = {1, 1};
    int at = 2;
    if (lua_gettop(L) >= 3 && lua_type(L, 2) == LUA_TNUMBER) {
        position = {s.get_float(2), s.get_float(3)};
        at = 4;
    }
    bool immediate = false, dock_right = false, dock_top = false;
    const GuiFlag flags[] = {{"immediate", &immediate}, {"dock_right", &dock_right}, {"dock_top", &dock_top}};
    TempAllocator512 temp;
    Array<u64> materials(temp);
    read_gui_options(L, at, flags, materials, [&](const char *name, int i) {
        if (strcmp(name, "scale")) return -1;
        scale = {s.get_float(i), s.get_float(i + 1)};
        return i + 2;
    });
    Gui *gui = world_api::create_screen_gui(world, position, scale, immediate, dock_right, dock_top,
                                            materials.empty() ? nullptr : &materials);
    push_script_object(L, gui, "Gui", &world);
    return 1;
}

int create_world_gui(lua_State *L) {
    LuaStack s = stack_of(L);
    World &world = *get_world(s, 1);
    const Matrix4x4 pose = *s.get_matrix4x4(2);
    const float width = s.get_float(3), height = s.get_float(4);
    bool immediate = false, shadow_caster = false;
    const GuiFlag flags[] = {{"immediate", &immediate}, {"shadow_caster", &shadow_caster}};
    TempAllocator512 temp;
    Array<u64> materials(temp);
    read_gui_options(L, 5, flags, materials, [](const char *, int) { return -1; });
    Gui *gui = world_api::create_world_gui(world, pose, width, height, shadow_caster, immediate,
                                           materials.empty() ? nullptr : &materials);
    push_script_object(L, gui, "Gui", &world);
    return 1;
}

int destroy_gui(lua_State *L) {
    World &world = world_argument(L);
    LuaStack s = stack_of(L);
    Gui *gui = member(s.get_script_object(2, "Gui"), world.gui_world->guis);
    if (!gui) return script_type_error(L, 2, "Gui");
    forget_script_object(L, gui);
    world_api::destroy_gui(world, gui);
    return 0;
}

// --- Video players ---

// A flag argument: any value read for truth, true when absent.
bool flag_or_true(lua_State *L, int i) {
    return lua_gettop(L) < i || lua_toboolean(L, i);
}

// A player the world's GUI world still holds; one that was destroyed is refused unread.
IvfPlayer &player_of(lua_State *L, World &world, int i) {
    LuaStack s = stack_of(L);
    IvfPlayer *player = static_cast<IvfPlayer *>(s.get_userdata(i, "VideoPlayer"));
    if (!world.gui_world->owns(player)) script_type_error(L, i, "VideoPlayer");
    return *player;
}

int create_video_player(lua_State *L) {
    LuaStack s = stack_of(L);
    World &world = *get_world(s, 1);
    const u64 name = s.get_id64(2).id();
    const bool loop = flag_or_true(L, 3), add = flag_or_true(L, 4);
    IvfPlayer *player = world.gui_world->create_video_player(name, loop);
    if (add)
        world.gui_world->video_players.push_back(player);
    else
        player->restart(); // held at its start until it is added
    push_userdata(L, player, "VideoPlayer");
    return 1;
}

int destroy_video_player(lua_State *L) {
    World &world = world_argument(L);
    world.gui_world->destroy_video_player(&player_of(L, world, 2));
    return 0;
}

int add_video_player(lua_State *L) {
    World &world = world_argument(L);
    world.gui_world->video_players.push_back(&player_of(L, world, 2));
    return 0;
}

int remove_video_player(lua_State *L) {
    World &world = world_argument(L);
    IvfPlayer &player = player_of(L, world, 2);
    GuiWorld::remove(world.gui_world->video_players, &player, false);
    player.restart();
    return 0;
}

// --- Line objects ---

int create_line_object(lua_State *L) {
    World &world = world_argument(L);
    const bool over_everything = lua_toboolean(L, 2);
    push_script_object(L, world.create_line_object(*world.line_drawers[over_everything ? 1 : 0]),
                       "LineObject", &world);
    return 1;
}

int destroy_line_object(lua_State *L) {
    World &world = world_argument(L);
    LuaStack s = stack_of(L);
    auto *object = static_cast<LineObject *>(s.get_script_object(2, "LineObject"));
    // Only objects this world made are destroyed.
    const u32 at = world.line_object_owners.find(object);
    if (at == HASH_MAP_END) return script_type_error(L, 2, "LineObject");
    forget_script_object(L, object);
    world.destroy_line_object(*world.line_object_owners.entries[at].value, object);
    return 0;
}

int clear_permanent_lines(lua_State *L) {
    world_argument(L).line_objects[1]->reset();
    return 0;
}

// --- Shading environments ---

// Without a name the render configuration's "default_shading_environment" names the resource.
int create_shading_environment(lua_State *L) {
    LuaStack s = stack_of(L);
    World &world = *get_world(s, 1);
    ShadingEnvironment *environment;
    if (lua_gettop(L) >= 2 && !lua_isnil(L, 2))
        environment = world.create_shading_environment(s.get_id64(2));
    else if (!(environment = world_api::create_shading_environment(world)))
        return luaL_error(L, "The render configuration names no default_shading_environment");
    push_script_object(L, environment, "ShadingEnvironment", &world);
    return 1;
}

ShadingEnvironment &get_environment(LuaStack &s, int i) {
    return *static_cast<ShadingEnvironment *>(s.get_script_object(i, "ShadingEnvironment"));
}

int set_shading_environment(lua_State *L) {
    LuaStack s = stack_of(L);
    World &world = *get_world(s, 1);
    ShadingEnvironment &environment = get_environment(s, 2);
    size_t length = 0;
    luaL_checklstring(L, 3, &length);
    if (length == 0) return 0;
    static const IdString64 TYPE("shading_environment");
    ResourceManager *resources = world.resource_manager();
    const auto *resource = static_cast<const ShadingEnvironmentResource *>(
        get_script_resource(L, *resources, TYPE, s.get_id64(3)));
    // The environment's materials are made again from the new resource: the old ones' handles die.
    for (const ShadingEnvironment::MaterialEntry &e : environment.materials)
        forget_script_object(L, e.material);
    environment.set_resource(*resource, resources);
    return 0;
}

int destroy_shading_environment(lua_State *L) {
    LuaStack s = stack_of(L);
    World &world = *get_world(s, 1);
    world.destroy_shading_environment(&get_environment(s, 2));
    return 0;
}

// The first three floats of the environment's current value of a vector variable; false when the
// resource has no such variable.
bool environment_vector3(const ShadingEnvironment &e, const char *name, Vector3 &out) {
    if (!e.resource) return false;
    const u32 id = IdString32(name).id();
    for (const ShadingEnvironmentVariable &v : e.resource->variables) {
        const bool vector = v.type == 2 || v.type == 3 || v.type == 7 || v.type == 8;
        if (v.name != id || !vector || u64(v.offset) + 12 > e.buffer.size()) continue;
        memcpy(&out, e.buffer.data() + v.offset, 12);
        return true;
    }
    return false;
}

// 0 when a ray of length 30 from the position towards the sun hits anything that passes the
// filter; else the luminance of the sun's colour. A world without physics has nothing in the way.
int get_world_brightness(lua_State *L) {
    LuaStack s = stack_of(L);
    World &world = *get_world(s, 1);
    const ShadingEnvironment &environment = get_environment(s, 2);
    const Vector3 position = *s.get_vector3(3);
    PhysicsQueryFilter filter = physics_world_script::default_filter();
    physics_world_script::read_collision_filter(L, luaL_checkstring(L, 4),
                                                physics_world_script::UNKNOWN_FILTER, filter);
    Vector3 sun = {0, 0, 0}, color = {0, 0, 0};
    environment_vector3(environment, "sun_color", color);
    const float length = environment_vector3(environment, "sun_direction", sun)
                             ? std::sqrt(sun.x * sun.x + sun.y * sun.y + sun.z * sun.z)
                             : 0.0f;
    if (world.physics_world && length > 0.0f) {
        const PhysicsRay ray = {position, {-sun.x / length, -sun.y / length, -sun.z / length}, 30.0f};
        TempAllocator256 temp;
        RaycastResult result(temp);
        if (world.physics_world->raycast_any(ray, filter, nullptr, result)) {
            lua_pushnumber(L, 0.0);
            return 1;
        }
    }
    lua_pushnumber(L, 0.2126f * color.x + 0.7152f * color.y + 0.0722f * color.z);
    return 1;
}

const ScriptFunction render_object_functions[] = {
    {"storyteller", storyteller},
    {"scatter_system", scatter_system},
    {"vector_field", vector_field},
    {"create_screen_gui", create_screen_gui},
    {"create_world_gui", create_world_gui},
    {"destroy_gui", destroy_gui},
    {"create_video_player", create_video_player},
    {"destroy_video_player", destroy_video_player},
    {"add_video_player", add_video_player},
    {"remove_video_player", remove_video_player},
    {"create_line_object", create_line_object},
    {"destroy_line_object", destroy_line_object},
    {"clear_permanent_lines", clear_permanent_lines},
    {"create_shading_environment", create_shading_environment},
    {"set_shading_environment", set_shading_environment},
    {"destroy_shading_environment", destroy_shading_environment},
    {"get_world_brightness", get_world_brightness},
};

} // namespace

void register_world_render_object_functions(LuaEnvironment &env) {
    register_functions(env, "World", render_object_functions);
}

} // namespace tarrowen
