/*
 * Fills the `Application` and `Window` Lua modules and implements the functions for worlds,
 * viewports, frame pacing and ending the game. `load` stores the application pointer first and
 * then registers group after group, several of them through helpers in neighbouring namespaces.
 * The callbacks reach the game through that one pointer, so they may run only between `load` and
 * `clear`. Rendering a world also stamps it with the time, which `main_world` later compares to
 * choose a world. The order of registration matters where an alias copies an entry that must
 * already be in the module.
 */
#include "application/script/interface/if_application.h"
#include "application/script/interface/if_application_groups.h"

#include "application/application/application.h"
#include "application/application/mod_sandbox.h"
#include "application/rendering/render_device_kind.h"
#include "application/rendering/render_interface.h"
#include "application/rendering/render_target_capture.h"
#include "application/script/interface/if_window.h"
#include "application/script/interface/script_binding.h"
#include "application/script/interface/world_handle.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "application/script/script_data.h"
#include "application/world/world.h"
#include "engine/renderer/viewport.h"
#include "engine/scene/camera.h"
#include "foundation/os/win32/window.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>
#include <lua.hpp>

namespace tarrowen::script_interface_application {

namespace {

// Null outside the span from `load` to `clear`; the callbacks below rely on it being set.
Application *the_application = nullptr;
// The callbacks here do not use it; it is only handed out through `script_allocator`.
Allocator *the_script_allocator = nullptr;

// The flags of `new_world`, by the value of their constants.
enum WorldFlag : i32 {
    // Scripts get these numbers from `world_flags`, and `new_world` raises an error for a number
    // without a case, so a new flag needs an entry in all three places.
    DISABLE_SOUND = 0,
    DISABLE_PHYSICS = 1,
    DISABLE_RENDERING = 2,
    ENABLE_REPLAY = 3,
    DISABLE_APEX_CLOTH = 4,
    // Unlike the other flags, this one takes the argument after it as its value.
    APEX_LOD_RESOURCE_BUDGET = 5,
    ENABLE_UMBRA = 6,
    ENABLE_VOLUMETRICS = 7,
    // Accepted and ignored, so a script that passes it still gets its world.
    DISABLE_ESRAM = 8,
};

// settings.ini's sound.disabled, when a boolean, overrides the user setting of the same path.
bool sound_disabled_by_settings(Application &a) {
    // With no boolean in either place the result stays false. A user setting of true with false in
    // settings.ini also gives false, because the second read overwrites the first.
    bool disabled = false;
    const ConfigValue &user = a.user_settings["sound"]["disabled"];
    if (user.type() == ConfigValue::BOOL) disabled = user.to_bool();
    const ConstConfigItem settings = a.settings_root()["sound"]["disabled"];
    if (settings.type == ConstConfigItem::BOOL) disabled = settings.to_bool();
    return disabled;
}

// Strings and flags may be mixed in any order: a string sets the name, the last one winning, and a
// number changes the default config. For `new_world(5, 2.5, 2, "level")`, i = 1 reads flag 5 and
// takes argument 2 as the budget, i = 3 disables rendering and i = 4 sets the name.
int new_world(lua_State *L) {
    LuaStack s = stack_of(L);
    Application &a = *the_application;
    WorldConfig config = WorldConfig::from_defaults(a.default_physics_settings);
    const char *name = "";
    bool sound_flag = false;
    const int n = lua_gettop(L);
    for (int i = 1; i <= n; ++i) {
        if (lua_type(L, i) == LUA_TSTRING) {
            // The pointer stays valid until the world is made, because the string remains among
            // this call's arguments.
            name = lua_tostring(L, i);
            continue;
        }
        const i32 flag = i32(luaL_checkinteger(L, i));
        switch (flag) {
        case DISABLE_SOUND:
            sound_flag = true;
            break;
        case DISABLE_PHYSICS:
            config.physics_disabled = 1;
            break;
        case DISABLE_RENDERING:
            config.rendering_disabled = 1;
            break;
        case ENABLE_REPLAY:
            config.replay_enabled = 1;
            break;
        case DISABLE_APEX_CLOTH:
            config.apex_cloth_enabled = 0;
            break;
        case APEX_LOD_RESOURCE_BUDGET:
            // Advancing `i` here keeps the loop from reading the budget as the next flag.
            config.apex_lod_resource_budget = s.get_float(++i);
            break;
        case ENABLE_UMBRA:
            config.occlusion_enabled = 1;
            break;
        case ENABLE_VOLUMETRICS:
            config.volumetrics_enabled = 1;
            break;
        case DISABLE_ESRAM:
            break;
        default:
            return luaL_error(L, "Unknown flag %d", flag);
        }
    }
    // The flag can only switch sound off; leaving it out does not bring back sound that the
    // settings disable.
    config.sound_disabled = sound_disabled_by_settings(a) || sound_flag;
    const ConstConfigItem surface_properties = a.settings_root()["surface_properties"];
    config.surface_properties =
        IdString64(surface_properties.type == ConstConfigItem::STRING ? surface_properties.c_str() : "");
    push_world(L, a.new_world(LuaEnvironment::from_state(L), config, name));
    return 1;
}

int release_world(lua_State *L) {
    LuaStack s = stack_of(L);
    the_application->release_world(get_world(s, 1));
    return 0;
}

int worlds(lua_State *L) {
    const Array<World *> &list = the_application->worlds;
    // Each call builds a new table, so a script may change it without touching the engine's list.
    lua_createtable(L, int(list.size()), 0);
    for (u32 i = 0; i < list.size(); ++i) {
        push_world(L, list[i]);
        // Lua arrays start at 1, so `list[0]` goes to slot 1. The table lies just below the world
        // that was pushed.
        lua_rawseti(L, -2, int(i + 1));
    }
    return 1;
}

// Picks the world rendered last and breaks a tie by the larger unit count. With A at time 12.5 and
// 3 units, B at 12.5 and 40, and C at 9.0 and 100, A is taken first, B replaces it on units, and C
// loses on time. On a full tie the earlier world stays. A world with time 0 and no units never
// beats the starting values, so if there are only such worlds the script gets no result.
int main_world(lua_State *L) {
    World *best = nullptr;
    double best_time = 0.0;
    i32 best_units = 0;
    for (World *w : the_application->worlds) {
        const i32 units = i32(w->units.size());
        if (w->last_render_camera_time > best_time ||
            (w->last_render_camera_time == best_time && units > best_units)) {
            best = w;
            best_time = w->last_render_camera_time;
            best_units = units;
        }
    }
    if (!best) return 0;
    push_world(L, best);
    return 1;
}

// The render object id that follows the tag of every render object handed to scripts.
u32 render_id_of(const void *object) {
    // Copied as bytes, which needs no knowledge of the object's type. It holds only for objects
    // with a four-byte id at offset 4, so such a type must keep that layout.
    u32 id;
    memcpy(&id, static_cast<const u8 *>(object) + 4, 4);
    return id;
}

Viewport *get_viewport(LuaStack &s, int i) {
    return static_cast<Viewport *>(s.get_script_object(i, "Viewport"));
}

int render_world(lua_State *L) {
    LuaStack s = stack_of(L);
    World *world = get_world(s, 1);
    Camera *camera = s.get_camera(2);
    Viewport *viewport = get_viewport(s, 3);
    const void *shading_environment = s.get_script_object(4, "ShadingEnvironment");
    Application &a = *the_application;
    // A missing or nil fifth argument selects the main window.
    win32::Window *window = lua_isnoneornil(L, 5) ? a.main_window : script_interface_window::get_window(s, 5);

    // The viewport's data keeps what the script stored: a camera's handle, resolved as any argument.
    const void *kept =
        script_data::light_userdata(viewport->script_data, IdString32("shadow_cull_camera").id());
    // The handle is resolved again on each call and its type compared, since it was stored earlier
    // and may no longer lead to a camera. In that case, or with nothing stored, the renderer is
    // given `NOT_REGISTERED` in place of a shadow camera id.
    const ScriptObjectTable::Entry *e = kept ? s.environment()->resolve_object(kept) : nullptr;
    const Camera *shadow_camera =
        e && strcmp(e->type, "Camera") == 0 ? static_cast<const Camera *>(e->object) : nullptr;
    world->last_render_camera_pose = camera->pose();
    // `main_world` ranks worlds by this time, so a world that is not rendered falls behind those
    // that are.
    world->last_render_camera_time = a.time_since_launch();
    a.render_interface->render_world(world, camera->reference.id,
                                     shadow_camera ? shadow_camera->reference.id
                                                   : u32(RenderObjectReference::NOT_REGISTERED),
                                     viewport->render_handle, render_id_of(shading_environment),
                                     a.aspect_ratio, u64(reinterpret_cast<uintptr_t>(window)));
    return 0;
}

int force_render_update(lua_State *L) {
    const char *name = luaL_optstring(L, 1, nullptr);
    the_application->force_render_update(name);
    return 0;
}

int update_render_world(lua_State *) {
    // Static, so the warning is logged once per process, even if the modules are loaded again. The
    // call has no other effect.
    static bool warned = false;
    if (!warned) logging::log(LOG_WARNING, "Application", "Application.update_render_world is deprecated.");
    warned = true;
    return 0;
}

int create_viewport(lua_State *L) {
    LuaStack s = stack_of(L);
    World *world = get_world(s, 1);
    const char *name = luaL_checkstring(L, 2);
    // The same id finds the template and is passed on to the new viewport. An unknown name raises
    // an error before anything is created.
    const IdString32 id(name);
    const ViewportTemplate *t = the_application->render_interface->find_viewport_template(id);
    if (!t) return luaL_error(L, "Unknown viewport template '%s'", name);
    push_script_object(L, world->create_viewport(*t, id), "Viewport", world);
    return 1;
}

int destroy_viewport(lua_State *L) {
    LuaStack s = stack_of(L);
    World *world = get_world(s, 1);
    Viewport *viewport = get_viewport(s, 2);
    // The world reports whether the viewport was its own; passing one from another world ends in a
    // script error.
    if (!world->destroy_viewport(viewport))
        return luaL_error(L, "The viewport does not belong to this world.");
    return 0;
}

// Once is enough: a script that asks every frame (or in a loop) must not fill the log.
int quit(lua_State *) {
    if (the_application->quit) return 0;
    logging::log(LOG_INFO, "Application", "Lua signals application exit.");
    the_application->quit = 1;
    return 0;
}

// The C library's exit would run the static destructors on this thread (the new/delete trap is on
// here) while the engine's other threads still run. The game ends in order instead, as after
// `quit`, with the code as the process's; no script callback runs after it, and the error raised
// here unwinds the script that asked (a protected call that catches it changes nothing).
int os_exit(lua_State *L) {
    // No argument, nil and `true` give 0 and `false` gives 1. A number keeps its low eight bits,
    // so 256 becomes 0 and -1 becomes 255.
    u32 code = 0;
    if (lua_isboolean(L, 1))
        code = lua_toboolean(L, 1) ? 0 : 1;
    else if (!lua_isnoneornil(L, 1))
        code = u32(luaL_checkinteger(L, 1)) & 0xFF; // what a process status keeps
    // The first call decides the code: after `os.exit(2)`, a later `os.exit(3)` leaves 2 in place.
    // An earlier `quit` does not block this, because `script_exit` is a separate mark.
    if (!the_application->script_exit) {
        logging::log(LOG_INFO, "Application", temp_printf("Lua calls os.exit(%u): the game ends.", code));
        the_application->exit_code = code;
    }
    the_application->script_exit = 1;
    the_application->quit = 1;
    return luaL_error(L, "os.exit(%d) ends the game", int(code));
}

// Overwrites an entry of the standard `os` table, so that library must be open by now; without the
// table nothing happens. The final pop removes whatever `lua_getglobal` pushed, table or not.
void replace_os_exit(lua_State *L) {
    lua_getglobal(L, "os");
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, os_exit);
        lua_setfield(L, -2, "exit");
    }
    lua_pop(L, 1);
}

// The three `ERROR_` values are not world flags, although their numbers 1 to 3 also occur among
// the flags.
const ScriptConstant world_flags[] = {
    {"DISABLE_ESRAM", DISABLE_ESRAM},
    {"DISABLE_SOUND", DISABLE_SOUND},
    {"DISABLE_PHYSICS", DISABLE_PHYSICS},
    {"DISABLE_RENDERING", DISABLE_RENDERING},
    {"ENABLE_REPLAY", ENABLE_REPLAY},
    {"DISABLE_APEX_CLOTH", DISABLE_APEX_CLOTH},
    {"APEX_LOD_RESOURCE_BUDGET", APEX_LOD_RESOURCE_BUDGET},
    {"ENABLE_UMBRA", ENABLE_UMBRA},
    {"ENABLE_VOLUMETRICS", ENABLE_VOLUMETRICS},
    {"ERROR_NO_FILE_IN_SETTINGS", 1},
    {"ERROR_NO_APPDATA_FOLDER", 2},
    {"ERROR_CAN_NOT_OPEN_FILE", 3},
};

// `load` copies `debug_world` under the name `set_kinect_enabled`, so removing that entry would
// take the other name away too.
const ScriptFunction world_functions[] = {
    {"new_world", new_world},
    {"render_world", render_world},
    {"force_render_update", force_render_update},
    {"update_render_world", update_render_world},
    {"release_world", release_world},
    {"worlds", worlds},
    {"main_world", main_world},
    {"debug_world", inert_function},
};

const ScriptConstant keystrokes[] = {
    {"KEYSTROKE_WINDOWS", 0},
    {"KEYSTROKE_ALT_TAB", 1},
    {"KEYSTROKE_ALT_ENTER", 2},
    {"KEYSTROKE_ALT_F4", 3},
};

// The Direct3D 11 executable sizes its render interface's frame-fence ring (-1: no limit); the
// Direct3D 12 device paces its frames itself, so there the count is only checked. Both refuse
// the same counts, so a game behaves alike on either.
int set_max_frame_stacking(lua_State *L) {
    // Validated at full width before the cast to `i32` below, so a large number cannot wrap into
    // the accepted range.
    const lua_Integer n = luaL_checkinteger(L, 1);
    if (!RenderInterface::is_valid_frame_stacking(n))
        return luaL_error(L, "set_max_frame_stacking: %s frames, expected -1 (no limit) to %d",
                          lua_tostring(L, 1), int(RenderInterface::MAX_FRAME_STACKING));
    RenderInterface *ri = the_application->render_interface;
    // Without a render interface a valid count is accepted and dropped.
    if (render_device_kind == RENDER_DEVICE_D3D11 && ri) ri->set_max_frame_stacking(i32(n));
    return 0;
}

int time_since_launch(lua_State *L) {
    lua_pushnumber(L, the_application->time_since_launch());
    return 1;
}

// Taken from the policy's own limit, so the check on `smoothing` follows if that limit changes.
const u32 MAX_SMOOTHING_FRAMES = TimeStepPolicy::MAX_HISTORY;

// Applies the keyword whose parameters follow position `i`. Out-of-range values are refused
// before anything is written, so the policy never holds a history it cannot keep.
int apply_time_step_keyword(lua_State *L, const char *keyword, int i) {
    LuaStack s = stack_of(L);
    TimeStepPolicy &p = the_application->time_step_policy;
    if (strcmp(keyword, "variable") == 0) {
        // Only the switch is cleared; `fixed_fps` keeps its last value.
        p.fixed = 0;
    } else if (strcmp(keyword, "fixed") == 0) {
        const lua_Integer rate = luaL_checkinteger(L, i + 1);
        if (rate < 1) return luaL_error(L, "The fixed frame rate must be at least 1, not %d", int(rate));
        p.fixed_fps = u32(rate);
        p.fixed = 1;
    } else if (strcmp(keyword, "throttle") == 0) {
        const lua_Integer rate = luaL_checkinteger(L, i + 1);
        // 0 is the stored form of no throttle, so a zero or negative rate acts like `no_throttle`.
        p.throttle_fps = rate > 0 ? u32(rate) : 0;
    } else if (strcmp(keyword, "no_throttle") == 0) {
        p.throttle_fps = 0;
    } else if (strcmp(keyword, "smoothing") == 0) {
        const lua_Integer frames = luaL_checkinteger(L, i + 1);
        const lua_Integer outliers = luaL_checkinteger(L, i + 2);
        const float lerp = s.get_float(i + 3);
        if (frames < 1 || frames > lua_Integer(MAX_SMOOTHING_FRAMES))
            return luaL_error(L, "Smoothing frames must lie between 1 and %d, not %d",
                              int(MAX_SMOOTHING_FRAMES), int(frames));
        // With 11 frames, 5 outliers pass because 10 is below 11, and 6 are refused because 12 is
        // not. With 1 or 2 frames only 0 passes.
        if (outliers < 0 || 2 * outliers >= frames)
            return luaL_error(L, "Smoothing outliers must be fewer than half of the %d frames, not %d",
                              int(frames), int(outliers));
        p.history_frames = u32(frames);
        p.outliers = u32(outliers);
        p.lerp = lerp;
        p.smoothing = 1;
        // A shorter history would leave slots past its end counted.
        if (p.history_count > p.history_frames) p.history_count = p.history_frames;
        // Going from 20 frames to 10 with 20 counted and the index at 15 gives a count of 10 and
        // an index of 0. An index of 7 would stay, as it still lies inside the shorter history.
        if (p.history_index >= p.history_frames) p.history_index = 0;
    } else if (strcmp(keyword, "no_smoothing") == 0) {
        // The frame count, outliers, lerp and recorded history are kept.
        p.smoothing = 0;
    } else if (strcmp(keyword, "debt_payback") == 0) {
        const lua_Integer frames = luaL_checkinteger(L, i + 1);
        // A negative count becomes 0 here instead of turning into a huge unsigned number.
        p.debt_frames = frames > 0 ? u32(frames) : 0;
    } else if (strcmp(keyword, "external_step_range") == 0) {
        // Both ends are read before either is stored, so an error raised while reading the second
        // leaves the old range whole.
        const float lo = s.get_float(i + 1), hi = s.get_float(i + 2);
        p.external_min = lo;
        p.external_max = hi;
    } else if (strcmp(keyword, "external_multiplier") == 0) {
        p.external_multiplier = s.get_float(i + 1);
    } else if (strcmp(keyword, "system_step_range") == 0) {
        const float lo = s.get_float(i + 1), hi = s.get_float(i + 2);
        p.system_min = lo;
        p.system_max = hi;
    } else if (strcmp(keyword, "clear_history") == 0) {
        p.clear_history();
    } else if (strcmp(keyword, "jump") == 0) {
        // Adds where the other keywords assign: jumps of 0.5 and 0.25 in one call raise it by
        // 0.75.
        p.jump += s.get_float(i + 1);
    } else {
        return luaL_error(L, "Unknown parameter %s", keyword);
    }
    return 0;
}

// Walks the arguments as keywords followed by numbers. For `("fixed", 30, "smoothing", 11, 2,
// 0.1)`, i = 1 applies `fixed` with argument 2, the inner loop moves i to 3, `smoothing` reads
// arguments 4 to 6, and i ends at 7, past the last one.
int set_time_step_policy(lua_State *L) {
    const int n = lua_gettop(L);
    int i = 1;
    while (i <= n) {
        // Keywords take effect one at a time, so an error at a later one leaves the earlier ones
        // applied.
        apply_time_step_keyword(L, luaL_checkstring(L, i), i);
        ++i;
        // The keyword's parameters, and any numbers after them.
        while (i <= n && lua_type(L, i) == LUA_TNUMBER)
            ++i;
    }
    return 0;
}

// The script learns of a failure from the log, as the engine's other file writers report them.
int save_render_target(lua_State *L) {
    const char *name = luaL_checkstring(L, 1);
    const char *path = luaL_checkstring(L, 2);
    // A refused path raises a script error, unlike a failed write, and it does so before the
    // render interface is touched.
    if (!mod_sandbox::allows_path(*the_application, path))
        return luaL_error(L, "Mods may only write inside the user-data folder, not to %s", path);
    // The namespace is spelled out because this callback has the same name and would hide the
    // function meant here.
    tarrowen::save_render_target(*the_application->render_interface, IdString32(name), path);
    return 0;
}

const ScriptFunction viewports[] = {
    {"create_viewport", create_viewport},
    {"destroy_viewport", destroy_viewport},
};

// The second name of a function, registered with the very same function.
struct Alias {
    const char *name, *same_as;
};
// Each `same_as` must be in the `Application` module before `load` walks this list.
const Alias aliases[] = {
    {"back_buffer_size", "resolution"},
    {"set_user_setting", "set_win32_user_setting"},
    {"user_setting", "win32_user_setting"},
    {"save_user_settings", "save_win32_user_settings"},
    {"apply_user_settings", "apply_win32_user_settings"},
};

void set_text(LuaEnvironment &env, const char *module, const char *name, const char *text) {
    // Leaves the module table on the stack; with key and value above it the table is at -3, and
    // the last pop removes it.
    env.get_or_create_module(module);
    lua_pushstring(env.L, name);
    lua_pushstring(env.L, text);
    lua_rawset(env.L, -3);
    lua_pop(env.L, 1);
}

// Stores the function registered under `from` again under `to`.
void alias(LuaEnvironment &env, const char *module, const char *to, const char *from) {
    env.get_or_create_module(module);
    lua_pushstring(env.L, to);
    lua_pushstring(env.L, from);
    // Replaces `from` on the stack with its value, leaving table, `to`, value for the raw set. A
    // name not yet registered reads as nil, and storing nil leaves `to` without an entry.
    lua_rawget(env.L, -3);
    lua_rawset(env.L, -3);
    lua_pop(env.L, 1);
}

} // namespace

void load(LuaEnvironment &env, Application *application, Allocator &script_allocator) {
    // Stored before any registration, so the helpers called below can already reach the
    // application through `application()`.
    the_application = application;
    the_script_allocator = &script_allocator;
    const char *const app = "Application";
    const char *const window = "Window";
    set_text(env, app, "WIN32", "win32");
    set_text(env, app, "PS4", "ps4");
    set_text(env, app, "XB1", "xb1");
    process::register_process_and_build(env);
    register_constants(env, app, world_flags);
    register_functions(env, app, world_functions);
    resources::register_resources_and_plugins(env);
    utilities::register_get_filelog_local(env);
    register_functions(env, app, {{"resolution", script_interface_window::resolution}});
    alias(env, app, "back_buffer_size", "resolution");
    script_interface_window::register_first(env);
    register_functions(env, app, {{"is_fullscreen", script_interface_window::is_fullscreen}});
    script_interface_window::register_second(env);
    register_constants(env, window, keystrokes);
    script_interface_window::register_third(env);
    render_settings_functions::register_display_modes(env);
    mesh_export::register_export(env);
    register_functions(env, app, {{"set_max_frame_stacking", set_max_frame_stacking}});
    utilities::register_logs_and_urls(env);
    resources::register_animation(env);
    register_functions(env, app, viewports);
    register_functions(env, app, {{"save_render_target", save_render_target}});
    render_settings_functions::register_render_settings(env);
    process::register_argv(env);
    register_functions(env, app, {{"quit", quit}});
    replace_os_exit(env.L);
    resources::register_data(env);
    utilities::register_guid(env);
    process::register_user_settings_and_exit(env);
    render_settings_functions::register_render_caps(env);
    register_functions(env, app, {{"time_since_launch", time_since_launch}});
    utilities::register_make_hash(env);
    register_functions(env, app, {{"set_time_step_policy", set_time_step_policy}});
    process::register_session_id(env);
    utilities::register_crash_property(env);
    // Placed late because an alias copies the value found at this moment; registering a source
    // again afterwards would not update its second name.
    for (const Alias &a : aliases)
        alias(env, app, a.name, a.same_as);
    alias(env, app, "set_kinect_enabled", "debug_world");
    utilities::register_last_utilities(env);
    resources::register_flow_context(env);
    env.add_deprecated_function(app, "set_in_mission_state", script_interface_window::set_in_mission_state,
                                "Application.set_in_mission_state is deprecated, use Window.set_resizable "
                                "and Window.set_border_interactable in order to achieve the same behavior");
}

// The functions stay registered in Lua, so no script may call them after this until `load` runs
// again.
void clear() {
    the_application = nullptr;
    the_script_allocator = nullptr;
}

// Null before `load` and after `clear`. Binding groups in other namespaces, such as the mesh
// export, use it to reach the application.
Application *application() {
    return the_application;
}

Allocator *script_allocator() {
    return the_script_allocator;
}

} // namespace tarrowen::script_interface_application
