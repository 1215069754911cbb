/*
 * Gives Lua scripts a module that colours the keyboard and mouse and plays animations, turning
 * script calls into calls on the editor library. Two kinds of animation meet here: one for the
 * keyboard and one for the mouse, whose ids sit in file variables and are replaced on every edit,
 * and those loaded from resources, which scripts refer to by name. A colour edit runs through
 * refresh, then the change itself, then show. Registration has to come first, since it creates the
 * two device animations that the edits work on.
 */
#include "glowkey/script_module.h"

#include "application/plugin/lua_api.h"
#include "application/plugin/resource_manager_api.h"
#include "glowkey/editor_library.h"
#include "glowkey/glowkey_plugin.h"

namespace glowkey_plugin {

namespace {

const char *const MODULE = "RazerChroma";
const char *const KEYBOARD_PATH = "keyboard.chroma";
const char *const MOUSE_PATH = "mouse.chroma";

// Doubles hold these small ids exactly: Q is 514, or 2 * 256 + 2, which is row 2 and column 2.
struct KeyNumber {
    const char *name;
    double value;
};

// Device constants, then key ids: the high byte is the key's row on the keyboard grid, the low
// byte its column. Set in this order.
const KeyNumber KEY_TABLE[] = {
    {"GAMEPAD", 0},   {"KEYBOARD", 1}, {"MOUSE", 2},    {"Q", 514},        {"W", 515},      {"E", 516},
    {"R", 517},       {"T", 518},      {"Y", 519},      {"U", 520},        {"I", 521},      {"O", 522},
    {"P", 523},       {"L", 778},      {"K", 777},      {"J", 776},        {"H", 775},      {"G", 774},
    {"F", 773},       {"D", 772},      {"S", 771},      {"A", 770},        {"Z", 1027},     {"X", 1028},
    {"C", 1029},      {"V", 1030},     {"B", 1031},     {"N", 1032},       {"M", 1033},     {"KEY1", 258},
    {"KEY2", 259},    {"KEY3", 260},   {"KEY4", 261},   {"KEY5", 262},     {"KEY6", 263},   {"KEY7", 264},
    {"KEY8", 265},    {"KEY9", 266},   {"KEY0", 267},   {"F1", 3},         {"F2", 4},       {"F3", 5},
    {"F4", 6},        {"F5", 7},       {"F6", 8},       {"F7", 9},         {"F8", 10},      {"F9", 11},
    {"F10", 12},      {"F11", 13},     {"F12", 14},     {"ENTER", 782},    {"SPACE", 1287}, {"LSHIFT", 1025},
    {"RSHIFT", 1038}, {"LCTRL", 1281}, {"RCTRL", 1294}, {"CAPSLOCK", 769}, {"LALT", 1283},  {"RALT", 1291},
    {"TAB", 513},
};
// Guards the table's length: 3 devices and 58 keys make 61, so an entry added or lost by accident
// stops the build.
static_assert(sizeof KEY_TABLE / sizeof KEY_TABLE[0] == 61);

// Ids of the two device animations. light_red sets them and refresh replaces them on each edit, so
// the helpers that change them take a reference, and an id copied before an edit must not be used
// after it.
int keyboard_animation = 0;
int mouse_animation = 0;

// No range is checked here: colours and key ids reach the library as the script gave them,
// narrowed to int.
int integer_argument(lua_State *L, int index) {
    return int(tables.lua->lua_tointeger(L, index));
}

// Null when the argument is not a string (or a number, which Lua converts).
const char *name_argument(lua_State *L, int index) {
    // The text belongs to Lua and is good only while the argument stays on the stack, so callers
    // use it within the same script call.
    return tables.lua->lua_tolstring(L, index, nullptr);
}

// The library edits animations by path: the animation is saved, closed and opened again by its
// path, whose id is used from then on.
void refresh(int &animation, const char *path) {
    // Saving comes before closing because the save goes by the old id, which the close gives up.
    EDITOR_CALL(SaveAnimation, animation, path);
    EDITOR_CALL(CloseAnimation, animation);
    animation = EDITOR_CALL(GetAnimation, path);
}

// The last step of a colour edit, run once the frame holds its colours; the final true makes
// playback loop.
void show(int animation) {
    EDITOR_CALL(SetChromaCustomFlag, animation, true);
    EDITOR_CALL(SetChromaCustomColorAllFrames, animation);
    EDITOR_CALL(PlayAnimationLoop, animation, true);
}

// One looping one-second frame of the colour of arguments 1 to 3.
void fill(lua_State *L, int &animation, const char *path) {
    // The id may change here, so the calls below read it through the reference.
    refresh(animation, path);
    EDITOR_CALL(TrimFrame, animation, 0);
    const int color =
        EDITOR_CALL(GetRGB, integer_argument(L, 1), integer_argument(L, 2), integer_argument(L, 3));
    EDITOR_CALL(MakeBlankFrames, animation, 1, 1.0f, color);
    show(animation);
}

int set_key_color(lua_State *L) {
    refresh(keyboard_animation, KEYBOARD_PATH);
    // The arguments are the key id, then red, green and blue; the 0 before them is the frame, the
    // only one light_red and fill make. Unlike fill, this makes no blank frame, so the rest of the
    // frame is not repainted here.
    EDITOR_CALL(SetKeyColorRGB, keyboard_animation, 0, integer_argument(L, 1), integer_argument(L, 2),
                integer_argument(L, 3), integer_argument(L, 4));
    show(keyboard_animation);
    return 0;
}

int set_keyboard_color(lua_State *L) {
    fill(L, keyboard_animation, KEYBOARD_PATH);
    return 0;
}

int set_mouse_color(lua_State *L) {
    fill(L, mouse_animation, MOUSE_PATH);
    return 0;
}

// The resource's bytes go to the library unchanged.
int load_chroma_file(lua_State *L) {
    const char *name = name_argument(L, 1);
    // The script gets -1 when the name is not a string, the resource table is missing or there is
    // no such resource.
    int animation = -1;
    const ResourceManagerApi *resources = tables.resource_manager;
    if (name && resources && resources->can_get("chroma", name)) {
        const auto *data = static_cast<const unsigned char *>(resources->get("chroma", name));
        // Opened under the resource's own name, the same text scripts later give to play_animation
        // and stop_animation.
        animation = EDITOR_CALL(OpenAnimationFromMemory, data, name);
    }
    tables.lua->lua_pushinteger(L, animation);
    return 1;
}

int play_animation(lua_State *L) {
    // A missing second argument counts as false in Lua, so the animation is then played without
    // looping.
    if (const char *name = name_argument(L, 1))
        EDITOR_CALL(PlayAnimationName, name, tables.lua->lua_toboolean(L, 2));
    return 0;
}

int stop_animation(lua_State *L) {
    if (const char *name = name_argument(L, 1)) EDITOR_CALL(StopAnimationName, name);
    return 0;
}

int blend_animation_rgb(lua_State *L) {
    const char *name = name_argument(L, 1);
    if (!name) return 0;
    // The three factors are whole numbers; integer_argument does not keep a fraction.
    EDITOR_CALL(MultiplyIntensityAllFramesRGBName, name, integer_argument(L, 2), integer_argument(L, 3),
                integer_argument(L, 4));
    return 0;
}

int combine_animations(lua_State *L) {
    const char *first = name_argument(L, 1);
    const char *second = name_argument(L, 2);
    if (first && second) EDITOR_CALL(AddNonZeroAllKeysAllFramesName, first, second);
    return 0;
}

int close_all_chroma_files(lua_State *) {
    EDITOR_CALL(CloseAll);
    return 0;
}

// A looping one-second red frame on a new animation of that device.
void light_red(int &animation, const char *path, int device) {
    animation = EDITOR_CALL(CreateAnimation, path, 1, device);
    const int red = EDITOR_CALL(GetRGB, 255, 0, 0);
    EDITOR_CALL(MakeBlankFrames, animation, 1, 1.0f, red);
    EDITOR_CALL(PlayAnimationLoop, animation, true);
}

} // namespace

// Needs both the Lua table, used here without a null check, and the bound library, which light_red
// calls; setup_game makes sure of the two before it calls this.
void register_script_module() {
    const LuaApi &lua = *tables.lua;
    for (const KeyNumber &key : KEY_TABLE)
        lua.set_module_number(MODULE, key.name, key.value);

    lua.add_module_function(MODULE, "set_key_color", set_key_color);
    lua.add_module_function(MODULE, "set_keyboard_color", set_keyboard_color);
    lua.add_module_function(MODULE, "set_mouse_color", set_mouse_color);
    lua.add_module_function(MODULE, "load_chroma_file", load_chroma_file);
    lua.add_module_function(MODULE, "play_animation", play_animation);
    lua.add_module_function(MODULE, "stop_animation", stop_animation);
    lua.add_module_function(MODULE, "blend_animation_rgb", blend_animation_rgb);
    lua.add_module_function(MODULE, "combine_animations", combine_animations);
    lua.add_module_function(MODULE, "close_all_chroma_files", close_all_chroma_files);

    // These calls give the two ids their first real values, which the first refresh then saves and
    // closes.
    light_red(keyboard_animation, KEYBOARD_PATH, 0);
    light_red(mouse_animation, MOUSE_PATH, 2);
}

} // namespace glowkey_plugin
