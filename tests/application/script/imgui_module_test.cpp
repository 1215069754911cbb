/*
 * Runs Lua widget calls without and inside a debug GUI frame and checks their results, their error
 * texts and the lines logged when a frame ends. begin_frame makes the ImGui context on first use
 * and opens a frame in it; end_frame closes whatever the script left open, so a later frame starts
 * with nothing open. The table unchanged_inputs is shared by the first two tests, the first of
 * which has no context at all. The debug_gui switches are global and are put back by the fixture's
 * destructor.
 */
#include "application/application/debug_gui.h"
#include "application/application/debug_gui_frame.h"
#include "engine/renderer/resources/render_resource.h"
#include "foundation/os/win32/debug_gui_switches.h"
#include "support/script_world.h"

#include <gmock/gmock.h>
#include <imgui.h>

namespace tarrowen::test {
namespace {

using testing::HasSubstr;

class ImguiModuleTest : public ScriptWorldTest {
protected:
    ImguiModuleTest() { EXPECT_EQ(run("Imgui = tarrowen.Imgui"), ""); }
    ~ImguiModuleTest() override {
        // A test that stops at a failed ASSERT has not ended its frame, so it is ended here,
        // before the context goes. After other tests this is a second end of the same frame, which
        // debug_gui_frame::end has to accept.
        end_frame();
        if (context) destroy_debug_gui_context(context);
        debug_gui::active = false;
        debug_gui::input_mask = 255;
    }
    // A debug GUI frame as the application brings it, with a display to lay widgets out in.
    void begin_frame() {
        // Made on first use and kept for later frames, so a test that never begins a frame runs
        // with a null context.
        if (!context) context = create_debug_gui_context(allocator);
        ImGui::SetCurrentContext(context);
        // ImGui reads the display size when a frame starts, so it has to be set before begin.
        ImGui::GetIO().DisplaySize = ImVec2(800, 600);
        debug_gui_frame::begin(context);
    }
    void end_frame() {
        if (context) debug_gui_frame::end(*application.render_interface, context);
    }

    ImGuiContext *context = nullptr;
};

// Widgets that return values, with and without a debug GUI frame: the inputs come back (1-based
// for the lists), buttons are not clicked.
const struct {
    // Combo and ListBox take a zero-based index and give back a one-based one: 0 gives 1 and 1
    // gives 2. An index outside the list gives -1, which is not shifted to 0; with two items, 2 is
    // already outside. 2^32 has to be checked before it is cut to 32 bits, where it would become 0
    // and pick the first item. The result is the returned value as text.
    const char *code, *result;
} unchanged_inputs[] = {
    {"return Imgui.Combo('c', 0, {'a', 'b'})", "1"},
    {"return Imgui.Combo('c', -1, {'a', 'b'}, 4)", "-1"},
    {"return Imgui.ListBox('l', 1, {'a', 2})", "2"},
    // A current index outside the items selects nothing.
    {"return Imgui.Combo('c', 1000, {'a', 'b'})", "-1"},
    {"return Imgui.Combo('c', 2, {'a', 'b'})", "-1"},
    {"return Imgui.Combo('c', 2^32, {'a', 'b'})", "-1"},
    {"return Imgui.ListBox('l', -5, {'a'})", "-1"},
    {"return Imgui.ListBox('l', 0, {})", "-1"},
    {"return Imgui.Button('b')", "false"},
    {"return Imgui.Checkbox('x', true)", "true"},
    {"return select(3, Imgui.SliderFloat3('s', 1, 2, 3, 0, 5))", "3"},
    {"return Imgui.SliderFloat('s', 2, 1, 5, 3)", "2"}, // a power curve
    {"return select(4, Imgui.SliderFloat4('s', 1, 2, 3, 4, 0, 5))", "4"},
    {"return select(2, Imgui.InputInt2('i', 7, 8))", "8"},
    {"return select(4, Imgui.ColorEdit4('c', 0.1, 0.2, 0.3, 0.5))", "0.5"},
    {"return Imgui.InputText('t', 'hello')", "hello"},
    // Longer than the 511 bytes the edit buffer holds: cut before the two-byte character.
    {"return #Imgui.InputText('t', string.rep('a', 510) .. '\\195\\169')", "510"},
    {"return #Imgui.InputTextMultiline('t', string.rep('a', 1100))", "1023"},
};

TEST_F(ImguiModuleTest, WithoutAFrameWidgetsDrawNothingAndReturnTheirInputs) {
    // The cut of a long text goes by whole characters: 510 letters and a two-byte character make
    // 512 bytes, one more than fits, and keeping 511 would leave half a character, so 510 remain.
    for (const auto &c : unchanged_inputs)
        EXPECT_EQ(eval(c.code), c.result) << c.code;
    // The text holds format signs without arguments, so it must be taken literally and not as a
    // format string.
    EXPECT_EQ(run("Imgui.Begin('w') Imgui.Text('%s%d') Imgui.Image('missing', 64, 32) Imgui.End()"), "");
}

TEST_F(ImguiModuleTest, InAFrameWidgetsAreBuiltAndKeepTheirResults) {
    begin_frame();
    ASSERT_EQ(run("Imgui.Begin('w', true)"), "");
    for (const auto &c : unchanged_inputs)
        EXPECT_EQ(eval(c.code), c.result) << c.code;
    // A texture that is not loaded keeps its place.
    ASSERT_EQ(run("Imgui.Image('missing', 64, 32)"), "");
    EXPECT_EQ(ImGui::GetItemRectSize().x, 64.0f);
    EXPECT_EQ(ImGui::GetItemRectSize().y, 32.0f);
    // No value at all, neither nil nor false: a missing texture gives no button to click.
    EXPECT_EQ(eval("return select('#', Imgui.ImageButton('missing'))"), "0");
    // A loaded texture is drawn at its own size unless one is given.
    resources.register_type("texture");
    DDSImage texture(allocator);
    texture.width = 20;
    texture.height = 10;
    add_resource("texture", "icon", &texture);
    ASSERT_EQ(run("Imgui.Image('icon')"), "");
    EXPECT_EQ(ImGui::GetItemRectSize().x, 20.0f);
    EXPECT_EQ(ImGui::GetItemRectSize().y, 10.0f);
    EXPECT_EQ(eval("return Imgui.ImageButton('icon', 8, 8, 1, 1, 1, 1)"), "false");
    EXPECT_EQ(run("Imgui.Text('100%') Imgui.TextColored('red', 255, 0, 0, 255) Imgui.ProgressBar(0.5) "
                  "Imgui.PlotLines('p', {1, 2, 3}) Imgui.PlotHistogram('h', {}) Imgui.Dummy(4, 4) "
                  "if Imgui.TreeNode('t', true) then Imgui.TreePop() end Imgui.End()"),
              "");
}

TEST_F(ImguiModuleTest, ArgumentErrorsAreLuaErrors) {
    begin_frame();
    ASSERT_EQ(run("Imgui.Begin('w')"), "");
    const struct {
        // Button with a width and no height complains of the missing third argument. 0/0 is NaN
        // and is refused before it reaches the slider.
        const char *code, *error;
    } cases[] = {
        {"Imgui.Button('b', 10)", "bad argument #3"},
        {"Imgui.Combo('c', 0, {'a', {}})", "bad argument #3"},
        {"Imgui.PlotLines('p', {1, 'x'})", "bad argument #2"},
        {"Imgui.SliderFloat('s', 0/0, 0, 1)", "Invalid float in get_float."},
        {"Imgui.Checkbox('x', 1)", "boolean expected"},
    };
    for (const auto &c : cases)
        EXPECT_THAT(run(c.code), HasSubstr(c.error)) << c.code;
    // The library asserts on an empty label or id: refused, in and out of a tree alike.
    for (const char *call : {"Imgui.Begin('')",
                             "Imgui.BeginChild('')",
                             "Imgui.BeginMenu('')",
                             "Imgui.Button('')",
                             "Imgui.SmallButton('')",
                             "Imgui.Checkbox('', true)",
                             "Imgui.RadioButton('', true)",
                             "Imgui.TreeNode('')",
                             "Imgui.TreePush('')",
                             "Imgui.MenuItem('')",
                             "Imgui.InputText('', '')",
                             "Imgui.InputTextMultiline('', 'x')",
                             "Imgui.InputFloat('', 1)",
                             "Imgui.InputInt2('', 1, 2)",
                             "Imgui.SliderFloat('', 1, 0, 2)",
                             "Imgui.ColorEdit3('', 1, 1, 1)",
                             "Imgui.Combo('', 0, {'a'})",
                             "Imgui.ListBox('', 0, {'a'})",
                             "Imgui.PlotLines('', {1})",
                             "Imgui.OpenPopup('')",
                             "Imgui.BeginPopup('')",
                             "Imgui.IsPopupOpen('')",
                             "Imgui.OpenPopupOnItemClick('')",
                             "Imgui.TreePush('t') Imgui.Button('')",
                             "Imgui.Button('\\0hidden')"})
        EXPECT_THAT(run(call),
                    HasSubstr("an empty Imgui label or id (\"##name\" gives an id without a label)"))
            << call;
    // One snippet above pushed 't' before its empty label raised the error, and the error did not
    // undo the push. The pop closes that tree, or the End below would be refused as out of order.
    ASSERT_EQ(run("Imgui.TreePop()"), "");
    EXPECT_EQ(run("Imgui.Button('##hidden') Imgui.Text('')"), "") << "an id without a label, an empty text";
    ASSERT_EQ(run("Imgui.End()"), "");
}

// A script's mistakes in a frame are Lua errors naming the call, raised before the library's own
// assertions (which end the process); the frame then ends cleanly.
TEST_F(ImguiModuleTest, EndsWithoutTheirBeginsAndOutOfOrderAreLuaErrors) {
    const struct {
        // Open items form a stack, and only the innermost may be closed. If the item to close is
        // open further out, the error names the inner one that is in the way; if none of its kind
        // is open, it says so. The stack holds 64, so the 65th push fails. The slider bounds stop
        // well before infinity: 3e38 still fits a float and is refused all the same.
        const char *code, *error;
    } cases[] = {
        {"Imgui.End()", "Imgui.End without an open Imgui.Begin"},
        {"Imgui.EndChild()", "Imgui.EndChild without an open Imgui.BeginChild"},
        {"Imgui.Begin('w') Imgui.EndChild()", "Imgui.EndChild without an open Imgui.BeginChild"},
        {"Imgui.Begin('w') Imgui.BeginChild('c') Imgui.End()",
         "Imgui.End inside Imgui.BeginChild: call Imgui.EndChild first"},
        {"Imgui.EndMenu()", "Imgui.EndMenu without an open Imgui.BeginMenu"},
        {"Imgui.EndPopup()", "Imgui.EndPopup without an open Imgui.BeginPopup"},
        {"Imgui.EndToolTip()", "Imgui.EndToolTip without an open Imgui.BeginToolTip"},
        {"Imgui.TreePop()", "Imgui.TreePop without an open Imgui.TreeNode or TreePush"},
        {"Imgui.Begin('w') Imgui.TreePush('t') Imgui.End()",
         "Imgui.End inside Imgui.TreeNode or TreePush: call Imgui.TreePop first"},
        {"Imgui.EndMainMenuBar()", "Imgui.EndMainMenuBar without an open Imgui.BeginMainMenuBar"},
        {"Imgui.EndMenuBar()", "Imgui.EndMenuBar without an open Imgui.BeginMenuBar"},
        // A window without a menu bar has none to begin.
        {"Imgui.Begin('w') assert(not Imgui.BeginMenuBar()) Imgui.EndMenuBar()",
         "Imgui.EndMenuBar without an open Imgui.BeginMenuBar"},
        {"Imgui.Begin('w') assert(Imgui.BeginMainMenuBar()) Imgui.End()",
         "Imgui.End inside Imgui.BeginMainMenuBar: call Imgui.EndMainMenuBar first"},
        {"Imgui.BeginMainMenuBar() Imgui.BeginMainMenuBar()",
         "Imgui.BeginMainMenuBar inside an open menu bar"},
        {"Imgui.BeginMainMenuBar() Imgui.BeginMenuBar()", "Imgui.BeginMenuBar inside an open menu bar"},
        {"Imgui.Begin('w', true) Imgui.BeginMenuBar() Imgui.TreePush('t') Imgui.BeginMenuBar()",
         "Imgui.BeginMenuBar inside an open menu bar"},
        {"for i = 1, 65 do Imgui.TreePush('t' .. i) end",
         "Imgui.TreePush: 64 windows, menus, popups and trees are open already"},
        {"Imgui.Begin('w') Imgui.SliderFloat2('s', 1, 2, 0, math.huge)", "Imgui.SliderFloat2: the bounds"},
        {"Imgui.Begin('w') Imgui.SliderFloat3('s', 1, 2, 3, -3e38, 5)", "Imgui.SliderFloat3: the bounds"},
        {"Imgui.Begin('w') Imgui.SliderFloat('s', 1, 0, 3e38)", "Imgui.SliderFloat: the bounds"},
    };
    for (const auto &c : cases) {
        // Snippets can leave windows open when they fail, so each gets its own frame and end_frame
        // clears up before the next.
        begin_frame();
        EXPECT_THAT(run(c.code), HasSubstr(c.error)) << c.code;
        end_frame();
    }
    // In order, every pair closes.
    begin_frame();
    // The true gives the window the menu bar that BeginMenuBar needs. Without one the call returns
    // false and its End must be left out, hence the Lua if.
    EXPECT_EQ(
        run("Imgui.BeginMainMenuBar() Imgui.EndMainMenuBar() Imgui.Begin('w', true) "
            "if Imgui.BeginMenuBar() then Imgui.EndMenuBar() end Imgui.BeginChild('c') Imgui.TreePush('t') "
            "Imgui.TreePop() Imgui.EndChild() Imgui.BeginToolTip() Imgui.EndToolTip() Imgui.End()"),
        "");
    end_frame();
}

// What a script leaves open is closed at the frame's end with an error naming the call; the next
// frame starts with nothing open.
TEST_F(ImguiModuleTest, WhatIsLeftOpenAtTheFrameEndIsClosedWithAnError) {
    begin_frame();
    // Opened from the outside in and closed from the inside out, which gives the order of the
    // errors below: tree, child, window.
    ASSERT_EQ(run("Imgui.Begin('w') Imgui.BeginChild('c') Imgui.TreePush('t')"), "");
    end_frame();
    EXPECT_EQ(
        lines("Lua", true),
        (std::vector<std::string>{
            "error: Imgui.TreeNode or TreePush was left open at the end of the frame: closed as "
            "Imgui.TreePop would",
            "error: Imgui.BeginChild was left open at the end of the frame: closed as Imgui.EndChild would",
            "error: Imgui.Begin was left open at the end of the frame: closed as Imgui.End would"}));
    begin_frame();
    EXPECT_THAT(run("Imgui.End()"), HasSubstr("Imgui.End without an open Imgui.Begin"));
    EXPECT_EQ(run("Imgui.Begin('w') Imgui.End()"), "");
    end_frame();
}

TEST_F(ImguiModuleTest, TheSwitchAndTheInputMask) {
    EXPECT_EQ(eval("return Imgui.imgui_active()"), "false");
    EXPECT_EQ(eval("Imgui.open_imgui() return Imgui.imgui_active()"), "true");
    EXPECT_EQ(eval("Imgui.close_imgui() return Imgui.imgui_active()"), "false");
    ASSERT_EQ(run("Imgui.disable_imgui_input_system(Imgui.MOUSE + Imgui.KEYBOARD)"), "");
    // Mouse and keyboard together are the bits of 3, so 255 loses these two and becomes 252.
    EXPECT_EQ(debug_gui::input_mask, 255u & ~3u);
    // Disabling clears bits and enabling sets them, so after 255 nothing is left and enabling 7
    // gives exactly 7.
    ASSERT_EQ(run("Imgui.disable_imgui_input_system(255) Imgui.enable_imgui_input_system(7)"), "");
    EXPECT_EQ(debug_gui::input_mask, 7u);
}

} // namespace
} // namespace tarrowen::test
