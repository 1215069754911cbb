/*
 * Draws 2D and 3D GUI items for Lua scripts and measures and wraps their text. An item binding
 * reads its arguments left to right through a Cursor into a plain struct, then passes the struct
 * and an id to the Gui. Creating and updating share one template: creation takes the id from the
 * Gui's counter and returns it, while an update receives it from the script. Optional arguments
 * are recognised by their type, so the order in which readers consume them matters. Window sizes
 * come from the application pointer stored by the loader.
 */
#include "application/application/application.h"
#include "application/gui/gui.h"
#include "application/gui/gui_text.h"
#include "application/gui/ivf_player.h"
#include "application/rendering/render_interface.h"
#include "application/script/interface/if_video_player.h"
#include "application/script/interface/if_window.h"
#include "application/script/interface/module_registrars.h"
#include "application/script/interface/script_binding.h"
#include "application/script/interface/script_colour.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "engine/renderer/viewport.h"
#include "foundation/collection/dynamic_string.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/os/win32/window.h"
#include "foundation/utility/error_handler.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include <lua.hpp>

// The `Gui` module: items, text, measurement and line breaking on a GUI the World module made, and
// the value constructors `Vector2`, `Color` and `Rotation2D`. Every reader raises its Lua errors
// before the GUI is asked to draw, so a failing call consumes no id and draws nothing.
namespace tarrowen {

namespace script_gui {

// May be null; rendering, main_window and resolution each test it before use.
Application *application = nullptr;

Gui &gui_of(lua_State *L) {
    LuaStack s = stack_of(L);
    return *static_cast<Gui *>(s.get_script_object(1, "Gui"));
}

// The argument cursor: `at` is the last position consumed; readers take the ones after it.
struct Cursor {
    lua_State *L;
    // Starting at 1 makes next() return 2, the first argument after the GUI.
    int at;

    int next() { return ++at; }
    int remaining() const { return lua_gettop(L) - at; }
    // The count is tested first, so a position past the last argument is never examined.
    bool next_is_vector3() const {
        LuaStack s = stack_of(L);
        return remaining() >= 1 && s.is_vector3(at + 1);
    }
    bool next_is_vector4() const {
        LuaStack s = stack_of(L);
        return remaining() >= 1 && s.is_vector4(at + 1);
    }
};

// The comparison is written so that NaN fails it, as every comparison with NaN is false; negative
// infinity fails as well. The test is skipped while float_check_guard is set. Packing gets the
// address of x and reads the components from there.
u32 colour_at(lua_State *L, int i) {
    const Vector4 c = *stack_of(L).get_vector4(i);
    if (!float_check_guard && !(c.x > -FLT_MAX && c.y > -FLT_MAX && c.z > -FLT_MAX && c.w > -FLT_MAX))
        luaL_error(L, "Invalid float in get_vector4.");
    return pack_script_colour(&c.x);
}

// Optional size (a Vector3), then optional colour (a Vector4).
void script_size_and_colour(Cursor &c, GuiRect &r) {
    // Size and colour are optional independently of each other, since they differ in type.
    // Whatever is missing keeps the value the caller put in the rectangle.
    LuaStack s = stack_of(c.L);
    if (c.next_is_vector3()) {
        const Vector3 size = *s.get_vector3(c.next());
        r.width = size.x;
        r.height = size.y;
    }
    if (c.next_is_vector4()) r.colour = colour_at(c.L, c.next());
}

// In the 2D form the position's z is the layer and the depth is zero; in the 3D form z is the
// depth and the layer has an argument of its own.
void script_rect(Cursor &c, GuiRect &r) {
    LuaStack s = stack_of(c.L);
    const Vector3 p = *s.get_vector3(c.next());
    r.x = p.x;
    r.y = p.y;
    r.depth = 0;
    // Goes through i32 because converting a negative float straight to an unsigned type is
    // undefined. A z of 3.9 gives layer 3, and -1.5 gives -1, which wraps to 4294967295.
    r.layer = u32(i32(p.z)); // truncated toward zero
    script_size_and_colour(c, r);
}

// Argument order: matrix, position, layer, then the optional size and colour.
void script_rect_3d(Cursor &c, GuiRect &r, Matrix4x4 &m) {
    LuaStack s = stack_of(c.L);
    m = *s.get_matrix4x4(c.next());
    const Vector3 p = *s.get_vector3(c.next());
    r.x = p.x;
    r.y = p.y;
    r.depth = p.z;
    r.layer = s.get_index(c.next());
    script_size_and_colour(c, r);
}

// A legacy GUI finds only materials already set on it, by 32-bit id. Other GUIs ask for the
// material by 64-bit id and can report why it failed. Either way the result is not null, because
// both failures raise.
Material *script_material(Cursor &c, Gui &gui) {
    const char *name = luaL_checkstring(c.L, c.next());
    if (gui.settings.legacy) {
        Material *m = gui.find_set_material(IdString32(name).id());
        if (!m) luaL_error(c.L, "Material `%s` not found in Gui.", name);
        return m;
    }
    const GuiMaterialResult r = gui.material(IdString64(name).id());
    if (!r.material) luaL_error(c.L, "Failed to load material `%s`, %s", name, r.error);
    return r.material;
}

// Argument order: three corners, layer, then optionally a colour, a material name and three
// texture coordinates. Each optional part is recognised by type and skipped if absent.
void script_triangle(Cursor &c, Gui &gui, GuiTriangle &t) {
    LuaStack s = stack_of(c.L);
    for (Vector3 &corner : t.corners)
        corner = *s.get_vector3(c.next());
    t.layer = s.get_index(c.next());
    if (c.next_is_vector4()) t.colour = colour_at(c.L, c.next());
    // lua_type is used so that a number is not mistaken for a material name, as lua_isstring would
    // do.
    if (c.remaining() >= 1 && lua_type(c.L, c.at + 1) == LUA_TSTRING) t.material = script_material(c, gui);
    // Texture coordinates are all or nothing: with fewer than three Vector3 values left, none is
    // read.
    if (c.remaining() >= 3 && s.is_vector3(c.at + 1) && s.is_vector3(c.at + 2) && s.is_vector3(c.at + 3))
        for (Vector2 &uv : t.uv) {
            const Vector3 v = *s.get_vector3(c.next());
            uv = {v.x, v.y};
        }
}

void script_uv(Cursor &c, GuiBitmap &b) {
    LuaStack s = stack_of(c.L);
    // Each declarator is initialised before the next, so the first argument surely goes to a and
    // the second to d.
    const Vector3 a = *s.get_vector3(c.next()), d = *s.get_vector3(c.next());
    b.a = {a.x, a.y};
    b.b = {d.x, d.y};
}

// With the texture corners read before the rectangle, the optional size can only be the Vector3
// that follows the position.
void script_bitmap_uv(Cursor &c, Gui &gui, GuiBitmap &b) {
    b.material = script_material(c, gui);
    script_uv(c, b);
    script_rect(c, b.rect);
}

void script_bitmap_3d_uv(Cursor &c, Gui &gui, GuiBitmap &b, Matrix4x4 &m) {
    b.material = script_material(c, gui);
    script_uv(c, b);
    script_rect_3d(c, b.rect, m);
}

// The player's textures by its layout: 0 and 2 two planes (first and last slot), 1 three.
void video_textures(const IvfPlayer &player, GuiVideo &v) {
    // The layout comes from the player and not from a script argument; a value outside 0 to 2 goes
    // to fatal_error and not to a Lua error.
    const u32 layout = player.texture_layout();
    if (layout == 0 || layout == 2) {
        v.three_textures = 0;
        v.textures[0] = player.texture_component(0);
        v.textures[1] = nullptr;
        v.textures[2] = player.texture_component(1);
    } else if (layout == 1) {
        v.three_textures = 1;
        for (u32 i = 0; i < 3; ++i)
            v.textures[i] = player.texture_component(i);
    } else {
        fatal_error("Unsupported texture layout!");
    }
}

IvfPlayer &video_player_at(lua_State *L, int i) {
    return script_video_player::player_at(L, i);
}

void script_video(Cursor &c, Gui &gui, GuiVideo &v) {
    v.bitmap.material = script_material(c, gui);
    const IvfPlayer &player = video_player_at(c.L, c.next());
    script_rect(c, v.bitmap.rect);
    video_textures(player, v);
}

// The 3D form takes an optional player after the material; without one no texture is bound.
void script_video_3d(Cursor &c, Gui &gui, GuiVideo &v, Matrix4x4 &m) {
    v.bitmap.material = script_material(c, gui);
    const IvfPlayer *player = nullptr;
    // Only looks at the next argument. If it is not a player the cursor stays put, and
    // script_rect_3d reads the same position as the matrix.
    if (c.remaining() >= 1 && is_script_udata(c.L, c.at + 1, "VideoPlayer"))
        player = &video_player_at(c.L, c.next());
    script_rect_3d(c, v.bitmap.rect, m);
    if (player) video_textures(*player, v);
}

GuiBitmap default_bitmap() {
    GuiBitmap b = {};
    b.rect = GuiRect{};
    // The far texture corner, which the forms without texture arguments leave as it is set here.
    b.b = {1, 1};
    return b;
}

GuiVideo default_video() {
    GuiVideo v = {};
    v.bitmap = default_bitmap();
    return v;
}

// --- Items ---

// Create (`UPDATE` false) returns the next id; update reads the id at 2 and the arguments after it.
template <bool UPDATE> u32 item_id(lua_State *L, Gui &gui, Cursor &c) {
    // An update has consumed the GUI and the id, so its next argument is 3; a creation has
    // consumed only the GUI, so its next is 2.
    c.at = UPDATE ? 2 : 1;
    // The counter is only read here. It moves on in finish, once the drawing call has returned.
    return UPDATE ? u32(luaL_checkinteger(L, 2)) : gui.next_primitive;
}

// If next_primitive was 7, the item is drawn as 7, the counter becomes 8 and the script gets 7. A
// Lua error during drawing skips this step, so the next creation uses 7 again. Texts take their
// ids from this same counter.
template <bool UPDATE> int finish(lua_State *L, Gui &gui, u32 id) {
    if (UPDATE) return 0;
    gui.next_primitive = id + 1;
    lua_pushinteger(L, lua_Integer(id));
    return 1;
}

// Reads the id (update) and the arguments, lets `draw` ask the GUI, and returns the new id (create).
template <bool UPDATE, typename F> int item(lua_State *L, F &&draw) {
    Gui &gui = gui_of(L);
    Cursor c = {L, 0};
    const u32 id = item_id<UPDATE>(L, gui, c);
    draw(gui, c, id);
    return finish<UPDATE>(L, gui, id);
}

template <bool UPDATE> int triangle(lua_State *L) {
    return item<UPDATE>(L, [](Gui &gui, Cursor &c, u32 id) {
        GuiTriangle t = {};
        // Full value in all four colour bytes, used when the script gives no colour.
        t.colour = 0xFFFFFFFF;
        script_triangle(c, gui, t);
        gui.triangle(id, t);
    });
}

template <bool UPDATE> int rect(lua_State *L) {
    return item<UPDATE>(L, [](Gui &gui, Cursor &c, u32 id) {
        GuiRect r = {};
        script_rect(c, r);
        gui.rect(id, r);
    });
}

template <bool UPDATE> int rect_3d(lua_State *L) {
    return item<UPDATE>(L, [](Gui &gui, Cursor &c, u32 id) {
        GuiRect r = {};
        // Left unset because script_rect_3d either assigns it or raises before it is used.
        Matrix4x4 m;
        script_rect_3d(c, r, m);
        gui.rect_3d(id, r, m);
    });
}

template <bool UPDATE> int bitmap(lua_State *L) {
    return item<UPDATE>(L, [](Gui &gui, Cursor &c, u32 id) {
        GuiBitmap b = default_bitmap();
        // The material name comes first and the rectangle last, so that the rectangle's optional
        // parts end the argument list.
        b.material = script_material(c, gui);
        script_rect(c, b.rect);
        gui.bitmap(id, b);
    });
}

template <bool UPDATE> int bitmap_uv(lua_State *L) {
    return item<UPDATE>(L, [](Gui &gui, Cursor &c, u32 id) {
        GuiBitmap b = default_bitmap();
        script_bitmap_uv(c, gui, b);
        gui.bitmap(id, b);
    });
}

template <bool UPDATE> int bitmap_3d(lua_State *L) {
    return item<UPDATE>(L, [](Gui &gui, Cursor &c, u32 id) {
        GuiBitmap b = default_bitmap();
        Matrix4x4 m;
        b.material = script_material(c, gui);
        script_rect_3d(c, b.rect, m);
        gui.bitmap_3d(id, b, m);
    });
}

template <bool UPDATE> int bitmap_3d_uv(lua_State *L) {
    return item<UPDATE>(L, [](Gui &gui, Cursor &c, u32 id) {
        GuiBitmap b = default_bitmap();
        Matrix4x4 m;
        script_bitmap_3d_uv(c, gui, b, m);
        gui.bitmap_3d(id, b, m);
    });
}

template <bool UPDATE> int video(lua_State *L) {
    return item<UPDATE>(L, [](Gui &gui, Cursor &c, u32 id) {
        GuiVideo v = default_video();
        script_video(c, gui, v);
        gui.video(id, v);
    });
}

template <bool UPDATE> int video_3d(lua_State *L) {
    return item<UPDATE>(L, [](Gui &gui, Cursor &c, u32 id) {
        GuiVideo v = default_video();
        Matrix4x4 m;
        script_video_3d(c, gui, v, m);
        gui.video_3d(id, v, m);
    });
}

// Serves every primitive kind, since they all share one id sequence. Texts go through destroy_text
// instead.
int destroy_primitive(lua_State *L) {
    Gui &gui = gui_of(L);
    gui.destroy_primitive(u32(luaL_checkinteger(L, 2)));
    return 0;
}

// --- Placement, visibility and materials ---

int move(lua_State *L) {
    Gui &gui = gui_of(L);
    LuaStack s = stack_of(L);
    // Starts from the current placement, so whatever the script leaves out stays as it was.
    Matrix4x4 pose = gui.settings.pose;
    float x = gui.settings.position.x, y = gui.settings.position.y;
    int at = 2;
    if (s.is_matrix4x4(2)) pose = *s.get_matrix4x4(at++);
    // Counts the arguments left after the optional matrix. For (gui, x, y) that is 3 - 2 + 1 = 2,
    // and for (gui, matrix, x, y) it is 4 - 3 + 1 = 2. Any other count leaves the position
    // unchanged.
    if (lua_gettop(L) - at + 1 == 2) {
        x = s.get_float(at);
        y = s.get_float(at + 1);
    }
    gui.move(pose, x, y);
    return 0;
}

int set_visible(lua_State *L) {
    Gui &gui = gui_of(L);
    // Demands a real boolean, because lua_toboolean would silently read a missing argument as
    // false and hide the GUI.
    luaL_checktype(L, 2, LUA_TBOOLEAN);
    gui.set_hidden(lua_toboolean(L, 2) ? 0 : 1);
    return 0;
}

int is_visible(lua_State *L) {
    lua_pushboolean(L, gui_of(L).hidden == 0);
    return 1;
}

// A legacy GUI returns nil for an unknown material, whereas other GUIs raise with the loading
// error. The Material object is pushed with the same script owner as the GUI at argument 1.
int material(lua_State *L) {
    Gui &gui = gui_of(L);
    const char *name = luaL_checkstring(L, 2);
    if (gui.settings.legacy) {
        Material *m = gui.find_set_material(IdString32(name).id());
        if (m)
            push_script_object(L, m, "Material", script_owner(L, 1));
        else
            lua_pushnil(L);
        return 1;
    }
    const GuiMaterialResult r = gui.material(IdString64(name).id());
    if (!r.material) return luaL_error(L, "Error loading material '%s'. Reason: '%s'", name, r.error);
    push_script_object(L, r.material, "Material", script_owner(L, 1));
    return 1;
}

int clone_material_from_template(lua_State *L) {
    Gui &gui = gui_of(L);
    const char *name = luaL_checkstring(L, 2), *from = luaL_checkstring(L, 3);
    // Both names are hashed to the same width, chosen by the GUI's mode: 32 bits for legacy, 64
    // bits otherwise. Here failure raises in both modes.
    const GuiMaterialResult r =
        gui.settings.legacy ? gui.clone_material_from_template(IdString32(name).id(), IdString32(from).id())
                            : gui.clone_material_from_template(IdString64(name).id(), IdString64(from).id());
    if (!r.material) return luaL_error(L, "Error loading material '%s'. Reason: '%s'", name, r.error);
    push_script_object(L, r.material, "Material", script_owner(L, 1));
    return 1;
}

// Returns a string and not a boolean; Lua treats it as true in a condition.
int has_video_player(lua_State *L) {
    lua_pushstring(L, "IVF");
    return 1;
}

bool rendering() {
    return application && application->render_interface && application->render_interface->rendering();
}

// The window's client size, each side at least 8, while rendering; otherwise 1280 x 720.
void window_size(const win32::Window *window, float &width, float &height) {
    // Set first, so that the early return below leaves usable numbers.
    width = 1280;
    height = 720;
    if (!rendering() || !window) return;
    width = window->width > 8 ? float(window->width) : 8.0f;
    height = window->height > 8 ? float(window->height) : 8.0f;
}

const win32::Window *main_window() {
    return application ? application->main_window : nullptr;
}

// Without arguments it measures the main window. With a viewport, and optionally a window, it asks
// the renderer how large that viewport is there, and falls back to the window's size if the
// renderer or window is missing.
int resolution(lua_State *L) {
    float width, height;
    if (lua_gettop(L) == 0) {
        window_size(main_window(), width, height);
    } else {
        LuaStack s = stack_of(L);
        const auto *viewport = static_cast<const Viewport *>(s.get_script_object(1, "Viewport"));
        const win32::Window *window =
            lua_gettop(L) >= 2 ? script_interface_window::get_window(s, 2) : main_window();
        if (application && application->render_interface && window) {
            u32 w, h;
            application->render_interface->viewport_resolution(*window, viewport->template_name, w, h);
            width = float(w);
            height = float(h);
        } else {
            window_size(window, width, height);
        }
    }
    // An aspect ratio of -1 means no override. Any other value keeps the height and derives the
    // width: height 720 with ratio 2 gives 1440.
    if (application && application->aspect_ratio != -1.0f) width = height * application->aspect_ratio;
    lua_pushnumber(L, width);
    lua_pushnumber(L, height);
    return 2;
}

// --- Value constructors ---

int vector2(lua_State *L) {
    LuaStack s = stack_of(L);
    const float x = s.get_float(1), y = s.get_float(2);
    // The result is always a Vector3, the type the GUI readers accept. With exactly two arguments
    // z is 0; otherwise a third number is read.
    const float z = lua_gettop(L) == 2 ? 0.0f : s.get_float(3);
    s.push_vector3({x, y, z});
    return 1;
}

// Four numbers are passed through in order. In the other case 255 is put in front, so Color(10,
// 20, 30) gives (255, 10, 20, 30).
int color(lua_State *L) {
    LuaStack s = stack_of(L);
    if (lua_gettop(L) == 4) {
        s.push_vector4({s.get_float(1), s.get_float(2), s.get_float(3), s.get_float(4)});
        return 1;
    }
    s.push_vector4({255.0f, s.get_float(1), s.get_float(2), s.get_float(3)});
    return 1;
}

// T(p - q) x R x T(q), R turning the vertex space (x, depth, y) about its depth axis: a positive
// angle turns x towards -y.
int rotation_2d(lua_State *L) {
    LuaStack s = stack_of(L);
    const Vector3 p = *s.get_vector3(1);
    const float angle = s.get_float(2);
    // Without a pivot the rotation is about the position itself, so the offset is zero and the
    // translation is simply p.
    const Vector3 q = lua_gettop(L) == 3 ? *s.get_vector3(3) : p;
    // The normalised quaternion (0, sin(a/2), 0, cos(a/2)) as a matrix.
    const float h = angle * 0.5f, qy = std::sin(h), qw = std::cos(h);
    const float n = 1.0f / std::sqrt(qy * qy + qw * qw), y = qy * n, w = qw * n;
    // By the double-angle formulas c is the cosine and k the sine of the full angle, which is in
    // radians.
    const float c = 1.0f - 2.0f * y * y, k = 2.0f * y * w;
    Matrix4x4 m = {{{c, 0, -k, 0}, {0, 1, 0, 0}, {k, 0, c, 0}, {0, 0, 0, 1}}};
    // Vertex space: (x, 0, y).
    const float dx = p.x - q.x, dz = p.y - q.y;
    // The translation is the offset from the pivot, rotated, plus the pivot. With p (10, 0), q (0,
    // 0) and a quarter turn, c is 0 and k is 1, so the item lands at x 0 and y -10.
    m.m[3][0] = dx * c + dz * k + q.x;
    m.m[3][1] = 0;
    m.m[3][2] = -dx * k + dz * c + q.y;
    s.push_matrix4x4(m);
    return 1;
}

// --- Text ---

// The options after the placement: numbers are flags, strings select the effect, a Vector4 is its
// colour; anything else is skipped.
void script_text_options(Cursor &c, GuiTextParameters &p) {
    LuaStack s = stack_of(c.L);
    const int top = lua_gettop(c.L);
    for (int i = c.at + 1; i <= top; ++i) {
        const int type = lua_type(c.L, i);
        if (type == LUA_TNUMBER) {
            // Several numbers add up: 2 and then 16 set both bits, giving 18.
            p.options |= u32(lua_tointeger(c.L, i));
        } else if (type == LUA_TSTRING) {
            // Any string turns the effect on; one that is neither "outline" nor "shadow" leaves
            // the kind of effect at its default.
            p.options |= GuiTextParameters::EFFECT;
            const char *option = lua_tostring(c.L, i);
            if (!strcmp(option, "outline"))
                p.effect = GuiTextParameters::OUTLINE;
            else if (!strcmp(option, "shadow"))
                p.effect = GuiTextParameters::SHADOW;
        } else if (s.is_vector4(i)) {
            p.effect_colour = colour_at(c.L, i);
        }
    }
    // The options run to the end of the argument list, so everything counts as consumed.
    c.at = top;
}

void script_text_source(Cursor &c, GuiTextParameters &p) {
    LuaStack s = stack_of(c.L);
    p.text = luaL_checkstring(c.L, c.next());
    p.font = s.get_id64(c.next()).id();
    p.size = s.get_float(c.next());
}

// Lets texts use the same rectangle readers as other items: the rectangle's size becomes the text
// area.
void copy_placement(const GuiRect &r, GuiTextParameters &p) {
    p.position[0] = r.x;
    p.position[1] = r.y;
    p.position[2] = r.depth;
    p.area[0] = r.width;
    p.area[1] = r.height;
    p.layer = r.layer;
    p.colour = r.colour;
}

enum TextForm : u32 { TEXT, SLUG_TEXT, SLUG_TEXT_3D, TEXT_3D };

// One body serves all four forms, and F is fixed at compile time. TEXT and SLUG_TEXT are placed in
// 2D, the others with a matrix.
template <TextForm F, bool UPDATE> int text_item(lua_State *L) {
    return item<UPDATE>(L, [](Gui &gui, Cursor &c, u32 id) {
        GuiTextParameters p;
        script_text_source(c, p);
        if (F == TEXT || F == TEXT_3D) c.next(); // never read, but the placement comes after it
        GuiRect r = {};
        if (F == TEXT || F == SLUG_TEXT)
            script_rect(c, r);
        else
            script_rect_3d(c, r, p.matrix);
        copy_placement(r, p);
        // TEXT_3D takes no options, so arguments after its placement are ignored.
        if (F != TEXT_3D) script_text_options(c, p);
        if (F == TEXT) {
            // Measured from the top of the window.
            float width, height;
            window_size(main_window(), width, height);
            // Turns a distance from the top into one from the bottom: at height 720, y 100 becomes
            // 620. Only TEXT is flipped, and the height is that of the main window.
            p.position[1] = height - p.position[1];
        }
        if (F == TEXT || F == SLUG_TEXT)
            gui.text(id, p, nullptr, nullptr);
        else
            gui.text_3d(id, p, nullptr);
    });
}

int destroy_text(lua_State *L) {
    Gui &gui = gui_of(L);
    gui.destroy_text(u32(luaL_checkinteger(L, 2)));
    return 0;
}

// Pushes the minimum, the maximum and the advance. Each repeats its y in z, so a script reading
// either component gets the same number.
int text_extents(lua_State *L) {
    Gui &gui = gui_of(L);
    Cursor c = {L, 1};
    GuiTextParameters p;
    script_text_source(c, p);
    GuiTextExtents e;
    gui.text_extents(e, p);
    LuaStack s = stack_of(L);
    s.push_vector3({e.min_x, e.min_y, e.min_y});
    s.push_vector3({e.max_x, e.max_y, e.max_y});
    s.push_vector3({e.advance_x, e.advance_y, e.advance_y});
    return 3;
}

// The result table: a new one, or with reuse the registry's table of that key, its surplus
// entries cleared.
void push_result_table(lua_State *L, bool reuse, const char *key) {
    if (!reuse) {
        lua_newtable(L);
        return;
    }
    // With reuse, every call fills the same table. A script that keeps an earlier result will see
    // it change at the next reusing call.
    lua_getfield(L, LUA_REGISTRYINDEX, key);
    if (lua_istable(L, -1)) return;
    lua_pop(L, 1);
    lua_newtable(L);
    // lua_setfield pops what it stores, so a second reference is pushed to leave the table on the
    // stack for the caller.
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, key);
}

// Stops at the first empty entry, which is enough because the lists are filled without gaps. If
// five lines were stored and three are now, entries 4 and 5 are cleared and 6 ends the loop. The
// table index must be absolute, since values are pushed during the walk.
void clear_from(lua_State *L, int table, int from) {
    for (int i = from;; ++i) {
        lua_rawgeti(L, table, i);
        const bool present = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (!present) return;
        lua_pushnil(L);
        lua_rawseti(L, table, i);
    }
}

// Text, font, size and width from `c`; then whitespace, soft breaks and the reuse flag at `at`.
int wrap(lua_State *L, Cursor &c, int at, u32 capacity, bool offsets_wanted) {
    Gui &gui = gui_of(L);
    LuaStack s = stack_of(L);
    GuiTextParameters p;
    script_text_source(c, p);
    const float width = s.get_float(c.next());
    // Both strings are optional, and nil or a missing argument becomes a null pointer. The reuse
    // flag after them is required and must be a boolean.
    const char *whitespace = luaL_optstring(L, at, nullptr), *soft = luaL_optstring(L, at + 1, nullptr);
    luaL_checktype(L, at + 2, LUA_TBOOLEAN);
    const bool reuse = lua_toboolean(L, at + 2) != 0;
    // Declared before the arrays that draw from it, so that it outlives them.
    TempAllocator2048 temp;
    Array<DynamicString> lines(temp);
    Array<u32> breaks(temp);
    gui.word_wrap(lines, breaks, p, width, capacity, whitespace, soft);
    // Remembered before anything is pushed: the lines table lands at top + 1 and the offsets table
    // at top + 2.
    const int top = lua_gettop(L);
    push_result_table(L, reuse, "tarrowen.Gui.word_wrap.lines");
    for (u32 i = 0; i < lines.size(); ++i) {
        lua_pushlstring(L, lines[i].c_str(), lines[i].length());
        lua_rawseti(L, top + 1, int(i + 1));
    }
    // A new table is already empty here, so this has an effect only on a reused one.
    clear_from(L, top + 1, int(lines.size() + 1));
    if (!offsets_wanted) return 1;
    push_result_table(L, reuse, "tarrowen.Gui.word_wrap.offsets");
    for (u32 i = 0; i < breaks.size(); ++i) {
        lua_pushinteger(L, lua_Integer(breaks[i]));
        lua_rawseti(L, top + 2, int(i + 1));
    }
    clear_from(L, top + 2, int(breaks.size() + 1));
    return 2;
}

int word_wrap(lua_State *L) {
    // The marker may stand among any arguments after the reuse flag; it is taken off the stack.
    bool marker = false;
    // Searches from the last argument down to 10, the first position after the reuse flag at 9,
    // and removes only the one match it finds. Testing the type first keeps lua_tostring from
    // converting a number in place.
    for (int i = lua_gettop(L); i >= 10; --i)
        if (lua_type(L, i) == LUA_TSTRING && !strcmp(lua_tostring(L, i), "return_linebreak_indices")) {
            lua_remove(L, i);
            marker = true;
            break;
        }
    Cursor c = {L, 1};
    // Text, font, size and width are at 2 to 5, and argument 6 is never read. Whitespace, soft
    // breaks and reuse follow at 7 to 9.
    return wrap(L, c, 7, 32, marker);
}

int slug_word_wrap(lua_State *L) {
    Cursor c = {L, 1};
    // Here whitespace starts at 6, so the reuse flag is at 8 and the optional capacity at 9. It
    // defaults to 16, and zero is raised to 1.
    const u32 capacity = lua_gettop(L) >= 9 ? u32(luaL_checkinteger(L, 9)) : 16u;
    return wrap(L, c, 6, capacity ? capacity : 1, false);
}

int has_all_glyphs(lua_State *L) {
    Gui &gui = gui_of(L);
    LuaStack s = stack_of(L);
    const char *text = luaL_checkstring(L, 2);
    lua_pushboolean(L, gui.has_all_glyphs(text, s.get_id64(3).id()));
    return 1;
}

int biggest_glyph_size(lua_State *L) {
    Gui &gui = gui_of(L);
    LuaStack s = stack_of(L);
    float width = 0, height = 0;
    gui.biggest_glyph_size(s.get_id64(2).id(), width, height);
    lua_pushnumber(L, width);
    lua_pushnumber(L, height);
    return 2;
}

// Each create and update pair is one template instantiated twice. The uv forms have no destroy
// name of their own, but their ids are ordinary primitive ids, so destroy_bitmap works on them.
const ScriptFunction gui_functions[] = {
    {"triangle", triangle<false>},
    {"update_triangle", triangle<true>},
    {"destroy_triangle", destroy_primitive},
    {"rect", rect<false>},
    {"update_rect", rect<true>},
    {"destroy_rect", destroy_primitive},
    {"rect_3d", rect_3d<false>},
    {"update_rect_3d", rect_3d<true>},
    {"destroy_rect_3d", destroy_primitive},
    {"bitmap", bitmap<false>},
    {"update_bitmap", bitmap<true>},
    {"destroy_bitmap", destroy_primitive},
    {"bitmap_uv", bitmap_uv<false>},
    {"update_bitmap_uv", bitmap_uv<true>},
    {"bitmap_3d", bitmap_3d<false>},
    {"update_bitmap_3d", bitmap_3d<true>},
    {"destroy_bitmap_3d", destroy_primitive},
    {"bitmap_3d_uv", bitmap_3d_uv<false>},
    {"update_bitmap_3d_uv", bitmap_3d_uv<true>},
    {"video", video<false>},
    {"update_video", video<true>},
    {"destroy_video", destroy_primitive},
    {"video_3d", video_3d<false>},
    {"update_video_3d", video_3d<true>},
    {"destroy_video_3d", destroy_primitive},
    {"move", move},
    {"set_visible", set_visible},
    {"is_visible", is_visible},
    {"material", material},
    {"clone_material_from_template", clone_material_from_template},
    {"has_video_player", has_video_player},
    {"resolution", resolution},
    {"text", text_item<TEXT, false>},
    {"update_text", text_item<TEXT, true>},
    {"destroy_text", destroy_text},
    {"slug_text", text_item<SLUG_TEXT, false>},
    {"update_slug_text", text_item<SLUG_TEXT, true>},
    {"destroy_slug_text", destroy_text},
    {"slug_text_3d", text_item<SLUG_TEXT_3D, false>},
    {"update_slug_text_3d", text_item<SLUG_TEXT_3D, true>},
    {"destroy_slug_text_3d", destroy_text},
    {"text_3d", text_item<TEXT_3D, false>},
    {"update_text_3d", text_item<TEXT_3D, true>},
    {"destroy_text_3d", destroy_text},
    {"text_extents", text_extents},
    {"slug_text_extents", text_extents},
    {"word_wrap", word_wrap},
    {"slug_word_wrap", slug_word_wrap},
    {"has_all_glyphs", has_all_glyphs},
    {"biggest_glyph_size", biggest_glyph_size},
};

// Each value is a single bit, so scripts can add them together or pass them as separate numbers
// after a text's placement.
const ScriptConstant gui_constants[] = {
    {"ForceWeight", 2}, {"ForceSuperSampling", 4}, {"MultiColor", 8}, {"FormatDirectives", 16},
    {"Masked", 32},     {"WriteMask", 64},
};

} // namespace script_gui

void load_gui_api(LuaEnvironment &env, Application *application, Allocator &) {
    // Stored first, so that the functions registered below find it when they are called.
    script_gui::application = application;
    register_functions(env, "Gui", script_gui::gui_functions);
    register_constants(env, "Gui", script_gui::gui_constants);
    lua_State *L = env.L;
    env.get_or_create_module("Gui"); // makes the engine table too
    lua_pop(L, 1);
    // The constructors go into the engine table itself and not into Gui.
    lua_getglobal(L, "tarrowen");
    const ScriptFunction constructors[] = {{"Vector2", script_gui::vector2},
                                           {"Color", script_gui::color},
                                           {"Rotation2D", script_gui::rotation_2d}};
    for (const ScriptFunction &f : constructors) {
        lua_pushcfunction(L, f.function);
        // Pops the function and stores it in the table beneath, which stays on the stack for the
        // next constructor.
        lua_setfield(L, -2, f.name);
    }
    lua_pop(L, 1);
}

} // namespace tarrowen
