/*
 * Gives Lua scripts an "Imgui" table whose functions draw Dear ImGui widgets. A binding reads and
 * checks its Lua arguments first, so a script's mistake is an error even when nothing is drawn; it
 * then touches the library only if live() agrees, and pushes its results. Widget state stays with
 * the script: it passes a value in, gets the edited value back and passes that in again next
 * frame. Calls that open a window, menu, popup or tree check for room, call the library, then
 * record the scope in debug_gui_scopes, and the matching close must name the innermost one.
 * load_imgui_api stores the application and registers the tables; image lookups depend on that
 * stored pointer.
 */
#include "application/application/application.h"
#include "application/application/debug_gui_frame.h"
#include "application/application/debug_gui_scopes.h"
#include "application/script/interface/module_registrars.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_stack.h"
#include "engine/renderer/resources/render_resource.h"
#include "foundation/collection/array.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/os/win32/debug_gui_switches.h"
#include "foundation/resource/resource_manager.h"

#include <cfloat>
#include <cstring>
#include <imgui.h>
#include <lua.hpp>

namespace tarrowen {

namespace imgui_module {
namespace {

// Shared by every Lua environment: a later load_imgui_api replaces it. While it is null,
// image_arguments finds no texture.
Application *imgui_application = nullptr;

// Widgets are built only inside the debug GUI's frame; without one (no graphics, or outside the
// game's update and render) they draw nothing and hand their inputs back unchanged.
bool live() {
    return debug_gui_frame::in_frame() && ImGui::GetCurrentContext();
}

float get_float(lua_State *L, int i) {
    LuaStack s = stack_of(L);
    return s.get_float(i);
}

// A number is accepted too and becomes a string in its stack slot. The pointer is good only while
// that string stays on the stack, so callers leave their arguments in place.
const char *get_string(lua_State *L, int i) {
    return luaL_checkstring(L, i);
}

// Every label and id: the library asserts on an empty one (a window's name; an item's id at a
// window's root), which would end the engine. An id without a visible label is "##name".
const char *get_label(lua_State *L, int i) {
    const char *label = luaL_checkstring(L, i);
    // luaL_argerror does not return, so callers get only non-empty strings.
    if (!*label) luaL_argerror(L, i, "an empty Imgui label or id (\"##name\" gives an id without a label)");
    return label;
}

int get_int(lua_State *L, int i) {
    return int(luaL_checkinteger(L, i));
}

// Strict on purpose of the type check: nil, a number or a missing argument is an error here, where
// lua_toboolean alone would read it as true or false.
bool get_bool(lua_State *L, int i) {
    luaL_checktype(L, i, LUA_TBOOLEAN);
    return lua_toboolean(L, i) != 0;
}

// The 1 is the result count Lua expects from a C function, so a binding can end with "return
// push_bool(...)".
int push_bool(lua_State *L, bool value) {
    lua_pushboolean(L, value);
    return 1;
}

// v[0] becomes the script's first result. Callers push four at most, well within the LUA_MINSTACK
// slots Lua grants a C function.
int push_floats(lua_State *L, const float *v, int n) {
    for (int i = 0; i < n; ++i)
        lua_pushnumber(L, v[i]);
    return n;
}

// Reports the switch that open_imgui and close_imgui set, not live(): it can be true outside a
// frame, when widgets draw nothing.
int imgui_active(lua_State *L) {
    return push_bool(L, debug_gui::active);
}
int open_imgui(lua_State *) {
    debug_gui::active = true;
    return 0;
}
int close_imgui(lua_State *) {
    debug_gui::active = false;
    return 0;
}
int disable_input_system(lua_State *L) {
    // Clears just the bits given and keeps the others: a mask of 7 with the argument 2 becomes 5.
    // Repeating the call changes nothing more.
    debug_gui::input_mask &= ~u32(luaL_checkinteger(L, 1));
    return 0;
}
int enable_input_system(lua_State *L) {
    debug_gui::input_mask |= u32(luaL_checkinteger(L, 1));
    return 0;
}

using debug_gui_scopes::Scope;

// The script's mistakes are Lua errors naming the call, raised before the library sees them: its
// own checks are assertions that end the process.
void refuse_full(lua_State *L, const char *call) {
    // luaL_error does not return, so a begin that calls this first leaves both the library and the
    // scope record untouched when there is no room.
    if (debug_gui_scopes::full())
        luaL_error(L, "Imgui.%s: %d windows, menus, popups and trees are open already", call,
                   int(debug_gui_scopes::MAX_OPEN));
}

// A scope opened by a begin the library took.
bool opened(bool taken, Scope scope) {
    // A begin that returned false, such as a closed menu or a collapsed tree node, leaves nothing
    // to end. It is not recorded, and the script calls the matching end only after a true.
    if (taken) debug_gui_scopes::open(scope);
    return taken;
}

// A script may end only the innermost scope open.
void check_close(lua_State *L, Scope scope) {
    const Scope innermost = debug_gui_scopes::innermost();
    if (innermost == scope) return;
    // Two mistakes get different messages. An End with no window open is reported here; Begin, an
    // open tree node, then End passes this test, because the window is open further out, and gets
    // the message below asking for the tree to be closed first.
    if (!debug_gui_scopes::is_open(scope))
        luaL_error(L, "Imgui.%s without an open Imgui.%s", debug_gui_scopes::closer(scope),
                   debug_gui_scopes::opener(scope));
    luaL_error(L, "Imgui.%s inside Imgui.%s: call Imgui.%s first", debug_gui_scopes::closer(scope),
               debug_gui_scopes::opener(innermost), debug_gui_scopes::closer(innermost));
}

template <Scope S, void (*F)()> int close_scope(lua_State *L) {
    if (!live()) return 0;
    // The check comes before both changes: if it raises, the library's stack and the scope record
    // still agree and the scope stays open.
    check_close(L, S);
    F();
    debug_gui_scopes::close();
    return 0;
}

// A begin that always opens its scope, and one that opens it when it returns true.
template <Scope S, void (*F)()> int open_scope(lua_State *L) {
    if (!live()) return 0;
    refuse_full(L, debug_gui_scopes::opener(S));
    F();
    opened(true, S);
    return 0;
}
// The menu bars: the library cannot begin one in a window whose menu bar is open, nor the main one
// twice.
template <Scope S, bool (*F)()> int begin_bar(lua_State *L) {
    // False makes the script skip the bar's contents and its end, as it does for a bar the library
    // did not open.
    if (!live()) return push_bool(L, false);
    refuse_full(L, debug_gui_scopes::opener(S));
    // S is fixed per instance, so each one uses a single side of this test: the main bar is
    // refused only while it is itself open, a window's bar whenever menu_bar_open() says so.
    if (S == debug_gui_scopes::MAIN_MENU_BAR ? debug_gui_scopes::is_open(S)
                                             : debug_gui_scopes::menu_bar_open())
        luaL_error(L, "Imgui.%s inside an open menu bar", debug_gui_scopes::opener(S));
    return push_bool(L, opened(F(), S));
}

int begin(lua_State *L) {
    const char *name = get_label(L, 1);
    // The flag counts only when exactly two arguments are passed; a third argument makes it
    // ignored.
    const bool menu_bar = lua_gettop(L) == 2 && lua_toboolean(L, 2);
    if (!live()) return 0;
    refuse_full(L, "Begin");
    // The result is dropped because the library wants an End for every Begin, even when the window
    // is collapsed and Begin returns false. So the scope is recorded unconditionally. The null
    // pointer means the window has no close button.
    ImGui::Begin(name, nullptr, menu_bar ? ImGuiWindowFlags_MenuBar : 0);
    opened(true, debug_gui_scopes::WINDOW);
    return 0;
}

int begin_child(lua_State *L) {
    const char *id = get_label(L, 1);
    if (!live()) return 0;
    refuse_full(L, "BeginChild");
    // A zero size fills the space left in the parent window. As with Begin, EndChild is due
    // whatever this returns.
    ImGui::BeginChild(id, ImVec2(0, 0), false, 0);
    opened(true, debug_gui_scopes::CHILD);
    return 0;
}

// The calls without arguments or results.
template <void (*F)()> int plain(lua_State *) {
    if (live()) F();
    return 0;
}
template <bool (*F)()> int plain_bool(lua_State *L) {
    // Outside a frame F is not called and the script gets false.
    return push_bool(L, live() && F());
}
// One string argument.
template <void (*F)(const char *)> int with_id(lua_State *L) {
    const char *id = get_label(L, 1);
    if (live()) F(id);
    return 0;
}

// These wrappers give the templates above functions of exactly the type they take. Default
// arguments are not part of a function's type, so ImGui::SameLine, for one, could not be passed as
// a void (*)().
void end_window() {
    ImGui::End();
}
void end_child() {
    ImGui::EndChild();
}
void tree_pop() {
    ImGui::TreePop();
}
bool begin_main_menu_bar() {
    return ImGui::BeginMainMenuBar();
}
void end_main_menu_bar() {
    ImGui::EndMainMenuBar();
}
bool begin_menu_bar() {
    return ImGui::BeginMenuBar();
}
void end_menu_bar() {
    ImGui::EndMenuBar();
}
void end_menu() {
    ImGui::EndMenu();
}
void begin_tooltip() {
    ImGui::BeginTooltip();
}
void end_tooltip() {
    ImGui::EndTooltip();
}
void end_popup() {
    ImGui::EndPopup();
}
void close_current_popup() {
    ImGui::CloseCurrentPopup();
}
bool is_item_hovered() {
    return ImGui::IsItemHovered();
}
void separator() {
    ImGui::Separator();
}
void same_line() {
    // Offset 0 places the next item right after the previous one; a negative spacing selects the
    // style's own.
    ImGui::SameLine(0.0f, -1.0f);
}
void spacing() {
    ImGui::Spacing();
}
void indent() {
    // Zero selects the style's indent width, and unindent does the same, so a pair cancels out.
    ImGui::Indent(0.0f);
}
void unindent() {
    ImGui::Unindent(0.0f);
}
int tree_push(lua_State *L) {
    const char *id = get_label(L, 1);
    if (!live()) return 0;
    refuse_full(L, "TreePush");
    ImGui::TreePush(id);
    // TreePush has no collapsed state, so it is recorded each time. It shares the TREE scope with
    // tree_node, and TreePop closes either.
    opened(true, debug_gui_scopes::TREE);
    return 0;
}
void open_popup(const char *id) {
    // The library hashes the id together with the ids around it, so OpenPopup and BeginPopup must
    // be called at the same level of windows and trees to mean the same popup.
    ImGui::OpenPopup(id);
}
void open_popup_on_item_click(const char *id) {
    // Refers to the item drawn last, so the script must call this directly after that item.
    ImGui::OpenPopupOnItemClick(id, ImGuiPopupFlags_MouseButtonRight);
}

int text(lua_State *L) {
    const char *t = get_string(L, 1);
    // Unformatted, so a "%" in the script's text is printed as it stands. An empty text is allowed
    // here, as it is no id.
    if (live()) ImGui::TextUnformatted(t);
    return 0;
}

int text_colored(lua_State *L) {
    const char *t = get_string(L, 1);
    // Channels come in as 0 to 255 and the library wants 0 to 1: 51 becomes 0.2. All four are
    // required, alpha included, and values outside the range are not clamped here.
    const float c[4] = {float(get_int(L, 2)) / 255.0f, float(get_int(L, 3)) / 255.0f,
                        float(get_int(L, 4)) / 255.0f, float(get_int(L, 5)) / 255.0f};
    if (live()) ImGui::TextColored(ImVec4(c[0], c[1], c[2], c[3]), "%s", t);
    return 0;
}

int button(lua_State *L) {
    const char *label = get_label(L, 1);
    ImVec2 size(0, 0);
    // Width and height go together: a width alone raises an error for argument 3. The zero size
    // kept otherwise fits the button to its label.
    if (lua_gettop(L) >= 2) size = ImVec2(float(get_int(L, 2)), float(get_int(L, 3)));
    return push_bool(L, live() && ImGui::Button(label, size));
}

int small_button(lua_State *L) {
    const char *label = get_label(L, 1);
    return push_bool(L, live() && ImGui::SmallButton(label));
}

int checkbox(lua_State *L) {
    const char *label = get_label(L, 1);
    bool checked = get_bool(L, 2);
    // Flips the local copy on a click. The script gets the new state, not whether it was clicked,
    // and has to keep it for the next frame.
    if (live()) ImGui::Checkbox(label, &checked);
    return push_bool(L, checked);
}

int radio_button(lua_State *L) {
    const char *label = get_label(L, 1);
    const bool active = get_bool(L, 2);
    // The result is whether the button was clicked this frame; "active" only decides how it is
    // drawn, so the script does the switching.
    return push_bool(L, live() && ImGui::RadioButton(label, active));
}

int progress_bar(lua_State *L) {
    const float fraction = get_float(L, 1);
    // A width of -1 stretches the bar to the right edge, a height of 0 takes the default, and the
    // null overlay makes the library print the percentage.
    if (live()) ImGui::ProgressBar(fraction, ImVec2(-1.0f, 0.0f), nullptr);
    return 0;
}

// The strings of the table at `i`, left on the stack above `top` so that converted numbers live
// as long as the pointers; the count.
u32 push_items(lua_State *L, int i, Array<const char *> &items) {
    // `i` must be a positive index: the loop pushes a value per item, which would shift what a
    // negative one refers to.
    luaL_checktype(L, i, LUA_TTABLE);
    const u32 n = u32(lua_objlen(L, i));
    // The items stay on the stack, so a long list needs room beyond the slots Lua grants by
    // default; without it the pushes would overrun the stack.
    luaL_checkstack(L, int(n) + LUA_MINSTACK, "too many items");
    items.resize(n);
    for (u32 k = 0; k < n; ++k) {
        lua_rawgeti(L, i, int(k + 1));
        // lua_isstring accepts numbers as well. lua_tostring then converts the copy on the stack,
        // so the script's table keeps its number.
        if (!lua_isstring(L, -1)) script_type_error(L, i, "table of strings");
        items[k] = lua_tostring(L, -1);
    }
    return n;
}

// Combo and ListBox: the current item goes in 0-based, the result comes back 1-based, or -1 when
// nothing is selected (an index outside the items selects nothing).
template <bool (*F)(const char *, int *, const char *const[], int, int)> int item_list(lua_State *L) {
    const char *label = get_label(L, 1);
    const lua_Integer given = luaL_checkinteger(L, 2);
    // Read before push_items, whose strings would change what lua_gettop returns. Without a fourth
    // argument, -1 leaves the height to the library.
    const int height = lua_gettop(L) == 4 ? get_int(L, 4) : -1;
    TempAllocator scratch;
    Array<const char *> items(scratch);
    const u32 n = push_items(L, 3, items);
    // Compared before the cast to int, so a huge index cannot wrap into range. With three items, 0
    // to 2 are kept, while 3 or -5 becomes -1.
    int current = given >= 0 && given < lua_Integer(n) ? int(given) : -1;
    if (live()) F(label, &current, items.begin(), int(n), height);
    // With three items, a given 1 that the user leaves alone comes back as 2, so the script
    // subtracts 1 before passing the result in again.
    lua_pushinteger(L, current >= 0 && current < int(n) ? current + 1 : -1);
    return 1;
}

bool combo(const char *label, int *current, const char *const items[], int count, int height) {
    return ImGui::Combo(label, current, items, count, height);
}
bool list_box(const char *label, int *current, const char *const items[], int count, int height) {
    return ImGui::ListBox(label, current, items, count, height);
}

// The widgets over N floats (labels at 1, the values from 2).
enum FloatWidget { INPUT_FLOAT, DRAG_FLOAT, SLIDER_FLOAT, COLOR_PICKER, COLOR_EDIT };

// The module's name of the slider over N floats follows "SliderFloat".
const char *const SLIDER_SUFFIXES[] = {"", "", "2", "3", "4"};

template <FloatWidget W, int N> int floats(lua_State *L) {
    const char *label = get_label(L, 1);
    // Sized for the widest instance; entries past N stay zero and are not returned.
    float v[4] = {};
    for (int i = 0; i < N; ++i)
        v[i] = get_float(L, 2 + i);
    float lo = 0.0f, hi = 0.0f, power = 1.0f;
    if (W == SLIDER_FLOAT) {
        // The bounds follow the N values: with N = 2 the values are arguments 2 and 3, the bounds
        // 4 and 5. The range test below is a negated "within", so a NaN bound is refused too.
        lo = get_float(L, 2 + N);
        hi = get_float(L, 3 + N);
        // Only the single slider takes a power, after label, value and two bounds, hence exactly
        // five arguments.
        if (N == 1 && lua_gettop(L) == 5) power = get_float(L, 5);
        // The library's slider steps over half the float range at most.
        if (!(lo >= -FLT_MAX / 2 && hi <= FLT_MAX / 2))
            return luaL_error(L, "Imgui.SliderFloat%s: the bounds %f and %f are not within +-%g",
                              SLIDER_SUFFIXES[N], double(lo), double(hi), double(FLT_MAX / 2));
    }
    if (live()) {
        switch (W) {
        case INPUT_FLOAT:
            // The zero steps leave out the plus and minus buttons, which matches the fields of the
            // wider versions.
            if (N == 1)
                ImGui::InputFloat(label, v, 0.0f, 0.0f, "%.3f", 0);
            else
                ImGui::InputScalarN(label, ImGuiDataType_Float, v, N, nullptr, nullptr, "%.3f", 0);
            break;
        case DRAG_FLOAT:
            // lo and hi are both still 0 here; the library takes equal bounds as no limits, so the
            // value drags freely at 1 per pixel.
            ImGui::DragScalarN(label, ImGuiDataType_Float, v, N, 1.0f, &lo, &hi, "%.3f", 0);
            break;
        case SLIDER_FLOAT:
            // The library has no power curves any more (it asserts on them): any power but 1
            // takes its logarithmic curve.
            ImGui::SliderScalarN(label, ImGuiDataType_Float, v, N, &lo, &hi, "%.3f",
                                 power == 1.0f ? 0 : ImGuiSliderFlags_Logarithmic);
            break;
        case COLOR_PICKER:
            // A plain if, so both calls compile in each instance. ColorPicker3 takes three floats
            // and leaves out alpha.
            if (N == 3)
                ImGui::ColorPicker3(label, v, 0);
            else
                ImGui::ColorPicker4(label, v, 0, nullptr);
            break;
        case COLOR_EDIT:
            if (N == 3)
                ImGui::ColorEdit3(label, v, 0);
            else
                ImGui::ColorEdit4(label, v, 0);
            break;
        }
    }
    // Pushed whether or not the widget ran or changed anything, so the script can assign the
    // results unconditionally.
    return push_floats(L, v, N);
}

template <int N> int input_ints(lua_State *L) {
    const char *label = get_label(L, 1);
    int v[4] = {};
    for (int i = 0; i < N; ++i)
        v[i] = get_int(L, 2 + i);
    if (live()) {
        // The single field has buttons that step by 1, or by 100 with Ctrl held; the wider
        // versions have no buttons.
        if (N == 1)
            ImGui::InputInt(label, v, 1, 100, 0);
        else
            ImGui::InputScalarN(label, ImGuiDataType_S32, v, N, nullptr, nullptr, "%d", 0);
    }
    for (int i = 0; i < N; ++i)
        lua_pushinteger(L, v[i]);
    return N;
}

// A text longer than the edit buffer is cut at the last whole UTF-8 character that fits.
template <u32 SIZE, bool MULTILINE> int input_text(lua_State *L) {
    const char *label = get_label(L, 1);
    size_t length;
    const char *given = luaL_checklstring(L, 2, &length);
    char buffer[SIZE];
    // One byte is kept for the terminator, so a 512-byte buffer holds 511 bytes of text.
    if (length > SIZE - 1) {
        length = SIZE - 1;
        // given[length] is the first byte dropped; if it is a continuation byte (10xxxxxx), the
        // cut splits a character. With SIZE 512 and a three-byte character at bytes 510 to 512,
        // length steps from 511 to 510, where the lead byte stops the loop, and the character is
        // dropped whole.
        while (length > 0 && (u8(given[length]) & 0xC0) == 0x80)
            --length;
    }
    memcpy(buffer, given, length);
    buffer[length] = 0;
    if (live()) {
        if (MULTILINE)
            ImGui::InputTextMultiline(label, buffer, SIZE, ImVec2(0, 0), 0, nullptr, nullptr);
        else
            ImGui::InputText(label, buffer, SIZE, 0, nullptr, nullptr);
    }
    // Reads up to the first zero byte, so a text with an embedded zero comes back shortened to the
    // part before it.
    lua_pushstring(L, buffer);
    return 1;
}

template <bool HISTOGRAM> int plot(lua_State *L) {
    const char *label = get_label(L, 1);
    luaL_checktype(L, 2, LUA_TTABLE);
    const u32 n = u32(lua_objlen(L, 2));
    TempAllocator scratch;
    Array<float> values(scratch);
    values.resize(n);
    for (u32 k = 0; k < n; ++k) {
        lua_rawgeti(L, 2, int(k + 1));
        // Stricter than lua_isnumber, which would also take a string such as "12".
        if (lua_type(L, -1) != LUA_TNUMBER) script_type_error(L, 2, "table of numbers");
        values[k] = get_float(L, -1);
        // The float is already copied, so the value can go; unlike push_items, the stack does not
        // grow with the table.
        lua_pop(L, 1);
    }
    if (live()) {
        // FLT_MAX for both scale limits makes the library fit the plot to the data's own minimum
        // and maximum. The final 4 is the stride in bytes from one float to the next.
        if (HISTOGRAM)
            ImGui::PlotHistogram(label, values.begin(), int(n), 0, nullptr, FLT_MAX, FLT_MAX, ImVec2(0, 0),
                                 4);
        else
            ImGui::PlotLines(label, values.begin(), int(n), 0, nullptr, FLT_MAX, FLT_MAX, ImVec2(0, 0), 4);
    }
    return 0;
}

int tree_node(lua_State *L) {
    const char *label = get_label(L, 1);
    // Only a boolean true counts; any other type is ignored without an error. The library applies
    // it until the node has a stored state, so it does not reopen a node the user closed.
    const bool default_open = lua_isboolean(L, 2) && lua_toboolean(L, 2);
    if (!live()) return push_bool(L, false);
    refuse_full(L, "TreeNode");
    return push_bool(L, opened(default_open ? ImGui::TreeNodeEx(label, ImGuiTreeNodeFlags_DefaultOpen)
                                            : ImGui::TreeNode(label),
                               debug_gui_scopes::TREE));
}

// What an image widget draws: the loaded texture's handle and size, the size asked for, the tint.
struct ImageArguments {
    // Null when the name is not found or there is no resource manager; callers must test it before
    // use.
    const DDSImage *texture;
    ImVec2 size;
    ImVec4 tint;
};

ImageArguments image_arguments(lua_State *L) {
    const char *name = get_string(L, 1);
    const int n = lua_gettop(L);
    ImageArguments a = {nullptr, ImVec2(0, 0), ImVec4(1, 1, 1, 1)};
    // A width without a height is ignored, and the tint is read only when a size precedes it.
    if (n >= 3) a.size = ImVec2(get_float(L, 2), get_float(L, 3));
    if (n >= 4) a.tint = ImVec4(get_float(L, 4), get_float(L, 5), get_float(L, 6), get_float(L, 7));
    ResourceManager *resources = imgui_application ? imgui_application->resource_manager : nullptr;
    if (resources)
        a.texture = static_cast<const DDSImage *>(resources->find(IdString64("texture"), IdString64(name)));
    // A 256 by 128 texture given by name alone is drawn at 256 by 128. A missing one has no size
    // to borrow, so it takes up room only if the script gave a size.
    if (a.texture && n < 3) a.size = ImVec2(float(a.texture->width), float(a.texture->height));
    return a;
}

ImTextureID texture_id(const DDSImage &texture) {
    // The library just carries this id through to its draw commands. The handle's value is stored,
    // not its address, so whatever renders them has to convert it back to a handle.
    return reinterpret_cast<ImTextureID>(uintptr_t(texture.resource.handle));
}

int image(lua_State *L) {
    const ImageArguments a = image_arguments(L);
    if (!live()) return 0;
    // A missing texture keeps its place in the layout.
    if (!a.texture)
        ImGui::Dummy(a.size);
    else
        ImGui::Image(texture_id(*a.texture), a.size, ImVec2(0, 0), ImVec2(1, 1), a.tint, ImVec4(0, 0, 0, 0));
    return 0;
}

int image_button(lua_State *L) {
    const ImageArguments a = image_arguments(L);
    if (!a.texture) {
        // A labelled button stands in for the picture. This path returns no value, which the
        // script sees as nil and a condition takes as false.
        if (live()) ImGui::Button("Texture not loaded", a.size);
        return 0;
    }
    // The frame padding of -1 selects the style's own.
    return push_bool(L, live() && ImGui::ImageButton(texture_id(*a.texture), a.size, ImVec2(0, 0),
                                                     ImVec2(1, 1), -1, ImVec4(0, 0, 0, 0), a.tint));
}

int begin_menu(lua_State *L) {
    const char *label = get_label(L, 1);
    if (!live()) return push_bool(L, false);
    refuse_full(L, "BeginMenu");
    // True as long as the menu is open, not just on the click, so the script fills it each frame
    // and then calls EndMenu.
    return push_bool(L, opened(ImGui::BeginMenu(label, true), debug_gui_scopes::MENU));
}

int menu_item(lua_State *L) {
    const char *label = get_label(L, 1);
    // True only in the frame the item is chosen.
    return push_bool(L, live() && ImGui::MenuItem(label, nullptr, false, true));
}

int begin_popup(lua_State *L) {
    const char *id = get_label(L, 1);
    if (!live()) return push_bool(L, false);
    refuse_full(L, "BeginPopup");
    // Stays false until OpenPopup has been called for the same id; EndPopup is due only after a
    // true.
    return push_bool(L, opened(ImGui::BeginPopup(id, 0), debug_gui_scopes::POPUP));
}

int is_popup_open(lua_State *L) {
    const char *id = get_label(L, 1);
    return push_bool(L, live() && ImGui::IsPopupOpen(id));
}

int dummy(lua_State *L) {
    const ImVec2 size(float(get_int(L, 1)), float(get_int(L, 2)));
    if (live()) ImGui::Dummy(size);
    return 0;
}

// The names scripts use, which differ from the library's in places, such as "BeginToolTip". Each
// template instance is a C function of its own, so size, widget and scope are fixed here and need
// no arguments from the script. A begin and its end must name the same scope, or check_close
// refuses the pair.
const ScriptFunction functions[] = {
    {"imgui_active", imgui_active},
    {"Begin", begin},
    {"End", close_scope<debug_gui_scopes::WINDOW, end_window>},
    {"BeginChild", begin_child},
    {"EndChild", close_scope<debug_gui_scopes::CHILD, end_child>},
    {"Text", text},
    {"TextColored", text_colored},
    {"Button", button},
    {"SmallButton", small_button},
    {"Checkbox", checkbox},
    {"RadioButton", radio_button},
    {"ProgressBar", progress_bar},
    {"Combo", item_list<combo>},
    {"open_imgui", open_imgui},
    {"close_imgui", close_imgui},
    {"InputFloat", floats<INPUT_FLOAT, 1>},
    {"InputFloat2", floats<INPUT_FLOAT, 2>},
    {"InputFloat3", floats<INPUT_FLOAT, 3>},
    {"InputFloat4", floats<INPUT_FLOAT, 4>},
    {"InputInt", input_ints<1>},
    {"InputInt2", input_ints<2>},
    {"InputInt3", input_ints<3>},
    {"InputInt4", input_ints<4>},
    {"DragFloat", floats<DRAG_FLOAT, 1>},
    {"DragFloat2", floats<DRAG_FLOAT, 2>},
    {"DragFloat3", floats<DRAG_FLOAT, 3>},
    {"DragFloat4", floats<DRAG_FLOAT, 4>},
    {"SliderFloat", floats<SLIDER_FLOAT, 1>},
    {"SliderFloat2", floats<SLIDER_FLOAT, 2>},
    {"SliderFloat3", floats<SLIDER_FLOAT, 3>},
    {"SliderFloat4", floats<SLIDER_FLOAT, 4>},
    {"InputText", input_text<512, false>},
    {"InputTextMultiline", input_text<1024, true>},
    {"ColorPicker3", floats<COLOR_PICKER, 3>},
    {"ColorPicker4", floats<COLOR_PICKER, 4>},
    {"PlotLines", plot<false>},
    {"PlotHistogram", plot<true>},
    {"ListBox", item_list<list_box>},
    {"ColorEdit3", floats<COLOR_EDIT, 3>},
    {"ColorEdit4", floats<COLOR_EDIT, 4>},
    {"TreeNode", tree_node},
    {"TreePush", tree_push},
    {"TreePop", close_scope<debug_gui_scopes::TREE, tree_pop>},
    {"Image", image},
    {"ImageButton", image_button},
    {"BeginMainMenuBar", begin_bar<debug_gui_scopes::MAIN_MENU_BAR, begin_main_menu_bar>},
    {"EndMainMenuBar", close_scope<debug_gui_scopes::MAIN_MENU_BAR, end_main_menu_bar>},
    {"BeginMenuBar", begin_bar<debug_gui_scopes::MENU_BAR, begin_menu_bar>},
    {"EndMenuBar", close_scope<debug_gui_scopes::MENU_BAR, end_menu_bar>},
    {"BeginMenu", begin_menu},
    {"EndMenu", close_scope<debug_gui_scopes::MENU, end_menu>},
    {"MenuItem", menu_item},
    {"BeginToolTip", open_scope<debug_gui_scopes::TOOLTIP, begin_tooltip>},
    {"EndToolTip", close_scope<debug_gui_scopes::TOOLTIP, end_tooltip>},
    {"OpenPopup", with_id<open_popup>},
    {"BeginPopup", begin_popup},
    {"EndPopup", close_scope<debug_gui_scopes::POPUP, end_popup>},
    {"OpenPopupOnItemClick", with_id<open_popup_on_item_click>},
    {"IsPopupOpen", is_popup_open},
    {"CloseCurrentPopup", plain<close_current_popup>},
    {"IsItemHovered", plain_bool<is_item_hovered>},
    {"Separator", plain<separator>},
    {"SameLine", plain<same_line>},
    {"Spacing", plain<spacing>},
    {"Dummy", dummy},
    {"Indent", plain<indent>},
    {"Unindent", plain<unindent>},
    {"disable_imgui_input_system", disable_input_system},
    {"enable_imgui_input_system", enable_input_system},
};

// The masks to pass to disable_imgui_input_system and enable_imgui_input_system.
const ScriptConstant constants[] = {
    {"MOUSE", debug_gui::MOUSE},
    {"KEYBOARD", debug_gui::KEYBOARD},
    {"GAMEPAD", debug_gui::GAMEPAD},
};

} // namespace
} // namespace imgui_module

// The application is kept as a bare pointer, so it has to outlive any script call that draws an
// image.
void load_imgui_api(LuaEnvironment &env, Application *application, Allocator &) {
    imgui_module::imgui_application = application;
    register_functions(env, "Imgui", imgui_module::functions);
    register_constants(env, "Imgui", imgui_module::constants);
}

} // namespace tarrowen
