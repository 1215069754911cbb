/*
 * Feeds input to the devices of a real InputManager and reads it back through the Lua device
 * modules. Pads are fed through virtual SDL pads, the others by calls on their objects or by
 * writes to their fields; where the input needs an update, frame() runs the manager before the
 * script asks. load_input_api binds the modules to the manager that the application points at, so
 * the constructor sets that pointer first. Edges such as pressed and connected last one update, so
 * a test has to read them before the next frame().
 */
#include "engine/input/input_manager.h"
#include "engine/input/keyboard.h"
#include "engine/input/touch_panel.h"
#include "engine/input/virtual_pad.h"
#include "engine/input/win32_keyboard.h"
#include "engine/input/win32_mouse.h"
#include "engine/input/xbox_controller.h"
#include "support/script_world.h"

#include <gmock/gmock.h>

// The device modules over the application's input manager: its keyboard, mouse and touch panels
// driven directly, its first pad by an SDL virtual pad.
namespace tarrowen::test {
namespace {

using testing::HasSubstr;

const u16 XBOX_VENDOR = 0x045E, XBOX_PRODUCT = 0x028E;

class InputModuleTest : public ScriptWorldTest {
protected:
    InputModuleTest() {
        virtual_pad = std::make_unique<VirtualPad>(XBOX_VENDOR, XBOX_PRODUCT);
        manager = std::make_unique<InputManager>(allocator, ConstConfigItem{});
        application.input_manager = manager.get();
        load_input_api(*env, &application, script_allocator);
        EXPECT_EQ(run("Keyboard = tarrowen.Keyboard Mouse = tarrowen.Mouse Pad1 = tarrowen.Pad1 "
                      "TouchPanel = tarrowen.TouchPanel"),
                  "");
    }
    // The application only borrows the manager, which is destroyed after this body; the pointer is
    // cleared so that the base class does not meet a dead one.
    ~InputModuleTest() override { application.input_manager = nullptr; }

    void frame() {
        // Thirty of these steps make one second, which the rumble test counts on.
        manager->update(1.0f / 30.0f);
        env->clear_temp_variables();
    }
    XboxController &pad() { return *manager->xbox_controllers[0]; }

    // Members are built in this order and destroyed in reverse, so the layer outlasts the pad and
    // the pad outlasts the manager.
    PadLayer layer;
    std::unique_ptr<VirtualPad> virtual_pad; // Pad1, plugged in before the manager starts
    std::unique_ptr<InputManager> manager;
};

TEST_F(InputModuleTest, RegistersEveryDeviceUnderItsName) {
    EXPECT_EQ(
        eval("local names = {} for _, n in ipairs({'TouchPanel1', 'TouchPanel', 'SimulatedTouchPanel', "
             "'SimulatedTouchPanel1', 'Mouse', 'Keyboard', 'Pad1', 'Pad4', 'Tablet', 'PS4Pad1', "
             "'PS4Pad4'}) do names[#names + 1] = tarrowen[n].type() end return table.concat(names, ' ')"),
        "generic_touch_panel generic_touch_panel virtual_touch_panel virtual_touch_panel win32_mouse "
        "win32_keyboard xbox_controller xbox_controller win32_tablet windows_ps4_controller "
        "windows_ps4_controller");
    EXPECT_EQ(eval("return tostring(tarrowen.Pad5) .. tostring(tarrowen.TouchPanel2)"), "nilnil");
    EXPECT_EQ(eval("return Mouse.category() .. Keyboard.category() .. Pad1.category()"),
              "mousekeyboardgamepad");
    EXPECT_EQ(eval("return Keyboard.BACKSPACE + Keyboard.ESCAPE + Pad1.RAW"), "37");
    EXPECT_EQ(eval("return TouchPanel.category"), "nil");
}

TEST_F(InputModuleTest, PressedShowsInOneFrameWhileTheButtonStaysDown) {
    ASSERT_EQ(run("a = Pad1.button_id('a')"), "");
    virtual_pad->button(SDL_CONTROLLER_BUTTON_A, true);
    std::vector<std::string> seen;
    for (int i = 0; i < 3; ++i) {
        frame();
        // any_pressed gives the button's id or no value at all. The Lua or sees the missing value
        // as nil and goes on to select, which counts 0; a returned nil would count as 1.
        seen.push_back(eval("return Pad1.button(a) .. ' ' .. tostring(Pad1.pressed(a)) .. ' ' .. "
                            "(Pad1.any_pressed() or select('#', Pad1.any_pressed()))"));
    }
    virtual_pad->button(SDL_CONTROLLER_BUTTON_A, false);
    frame();
    seen.push_back(eval("return Pad1.button(a) .. ' ' .. tostring(Pad1.released(a)) .. ' ' .. "
                        "(Pad1.any_released() or select('#', Pad1.any_released()))"));
    const std::string a = eval("return a");
    EXPECT_THAT(seen, testing::ElementsAre("1 true " + a, "1 false 0", "1 false 0", "0 true " + a));

    manager->win32_mouse->button_event(0, true);
    manager->win32_keyboard->key_down('A', 1, 0x1E, false, false);
    frame();
    EXPECT_EQ(
        eval("return tostring(Mouse.pressed(0)) .. tostring(Keyboard.pressed(Keyboard.button_id('a')))"),
        "truetrue");
}

TEST_F(InputModuleTest, ANewPadIsConnectedForOneFrame) {
    ASSERT_EQ(eval("return tostring(tarrowen.Pad2.active())"), "false");
    VirtualPad second(XBOX_VENDOR, XBOX_PRODUCT);
    // An absent pad is polled only now and then.
    int frames = 0;
    // Asked before each step, so the loop stops in the very frame in which the pad appears, and
    // connected can still be read as true below. At most 300 frames, ten seconds of game time, are
    // run.
    while (eval("return tostring(tarrowen.Pad2.active())") == "false" && frames++ < 300)
        frame();
    EXPECT_EQ(eval("local p = tarrowen.Pad2 "
                   "return tostring(p.active()) .. tostring(p.connected()) .. tostring(p.disconnected())"),
              "truetruefalse");
    frame();
    EXPECT_EQ(eval("return tostring(tarrowen.Pad2.active()) .. tostring(tarrowen.Pad2.connected())"),
              "truefalse");
}

TEST_F(InputModuleTest, DownThresholdIsClamped) {
    // Values are clamped to the range 0 to 1, so 1.7 gives 1 and -3 gives 0, but an infinite one
    // is an error and not clamped.
    EXPECT_EQ(eval("Pad1.set_down_threshold(1.7) local high = Pad1.down_threshold() "
                   "Pad1.set_down_threshold(-3) return high .. ' ' .. Pad1.down_threshold()"),
              "1 0");
    EXPECT_THAT(run("Pad1.set_down_threshold(-math.huge)"), HasSubstr("Invalid float in get_float."));
}

TEST_F(InputModuleTest, AxisAppliesTheStoredOrTheGivenDeadZone) {
    // 8000 of 32767 is about 0.24: inside the stored dead zone of 0.9 and outside the 0.1 given
    // later, so the test can tell which of them was applied.
    virtual_pad->axis(SDL_CONTROLLER_AXIS_LEFTX, 8000);
    frame();
    ASSERT_EQ(run("left = Pad1.axis_id('left') Pad1.set_dead_zone(left, Pad1.CIRCULAR, 0.9)"), "");
    const float raw = pad().axis_values[0].v[0];
    ASSERT_GT(raw, 0.2f);
    EXPECT_EQ(eval("return Pad1.axis(left).x"), "0");
    // RAW reads no size: a string there is not an error.
    EXPECT_EQ(std::stof(eval("return Pad1.axis(left, Pad1.RAW, 'no size').x")), raw);
    // 0.9 is stored as a float and comes back as the nearest one; the mode set as CIRCULAR reads
    // as 0.
    EXPECT_EQ(eval("local m, s = Pad1.dead_zone(left) return m .. ' ' .. s"), "0 0.89999997615814");
    EXPECT_EQ(eval("return Pad1.axis(left, Pad1.INDEPENDENT, 0.1).x > 0"), "true");
}

TEST_F(InputModuleTest, RumbleEffectsTakeThePeriodOverTheFrequencyAndEnd) {
    struct Case {
        const char *table;
        // A period wins over a frequency: 1 / 0.5 = 2 even where 3 is given as well.
        float frequency;
    } cases[] = {{"{sustain = 1, period = 0.5}", 2.0f},
                 {"{sustain = 1, frequency = 3, period = 0.5}", 2.0f},
                 {"{sustain = 1, frequency = 3}", 3.0f}};
    for (const Case &c : cases) {
        ASSERT_EQ(run(std::string("id = Pad1.rumble_effect(0, ") + c.table + ", 'ignored')"), "") << c.table;
        ASSERT_EQ(pad().rumble_motors[0].effects.size(), 1u);
        EXPECT_FLOAT_EQ(pad().rumble_motors[0].effects[0].frequency, c.frequency) << c.table;
        // A sustain of 1 lasts 30 steps of 1/30. After 29 it still plays; two more are run, one
        // beyond the full second, since steps added as floats may fall just short of 1.
        for (int i = 0; i < 29; ++i)
            frame();
        EXPECT_EQ(eval("return tostring(Pad1.is_rumble_effect_playing(0, id))"), "true") << c.table;
        frame();
        frame();
        EXPECT_EQ(eval("return tostring(Pad1.is_rumble_effect_playing(0, id))"), "false") << c.table;
    }
    // No durations: gone at the next update, never heard.
    ASSERT_EQ(run("id = Pad1.rumble_effect(0, {})"), "");
    frame();
    EXPECT_EQ(eval("return tostring(Pad1.is_rumble_effect_playing(0, id))"), "false");
    EXPECT_EQ(pad().rumble_motors[0].value, 0.0f);
    // Ids go on counting after an effect has ended: the next effect gets a new id, not the old
    // one.
    EXPECT_EQ(eval("return Pad1.rumble_effect(0, {sustain = 1}) - id"), "1");
}

TEST_F(InputModuleTest, IndicesOutsideTheDeviceAreRangeErrors) {
    // The counts are read from the pad, so the cases built from them hit the first index that is
    // too large, whatever the device has.
    const u32 buttons = pad().button_count(), axes = pad().axis_values.size(),
              motors = pad().rumble_motors.size();
    const std::string last_button = std::to_string(buttons - 1);
    struct Case {
        std::string code, error;
    } cases[] = {
        {"Pad1.button_name(" + std::to_string(buttons) + ")",
         "button id out of range => index " + std::to_string(buttons) +
             " is greater than maximal index value " + last_button},
        {"Pad1.button(-1)", "button id out of range => index -1 is less than minimal index value 0"},
        {"Pad1.pressed(" + std::to_string(buttons) + ")", "button id out of range"},
        {"Pad1.released(999)", "button id out of range"},
        {"Pad1.axis(" + std::to_string(axes) + ")", "axis id out of range"},
        {"Pad1.dead_zone(-1)", "axis id out of range"},
        {"Pad1.set_dead_zone(99, 0, 0.1)", "axis id out of range"},
        {"Pad1.axis_name(99)", "axis id out of range"},
        {"Pad1.set_rumble(" + std::to_string(motors) + ", 1)", "rumble_motor id out of range"},
        {"Pad1.rumble_effect(-1, {})", "rumble_motor id out of range"},
        {"Pad1.stop_rumble_effect(9, 1)", "rumble_motor id out of range"},
        {"Pad1.is_rumble_effect_playing(9, 1)", "rumble_motor id out of range"},
        {"Pad1.stop_all_rumble_effects(9)", "rumble_motor id out of range"},
        {"TouchPanel.location(3)", "unknown contact id 3"},
        {"TouchPanel.pressure(64)", "unknown contact id 64"},
    };
    for (const Case &c : cases)
        EXPECT_THAT(run(c.code), HasSubstr(c.error)) << c.code;
    EXPECT_EQ(eval("return tostring(TouchPanel.has_contact(64))"), "false");
}

// Keyboard buttons without a name (many scan codes have none) give nil from both name functions,
// never an empty text.
TEST_F(InputModuleTest, NamelessButtonsGiveNil) {
    EXPECT_EQ(eval("return Keyboard.button_name(Keyboard.BACKSPACE)"), "backspace");
    for (const char *function : {"button_name", "button_locale_name"}) {
        // The snippet counts nil and empty names apart over all the buttons; the expected true 0
        // means that some are nil and none is empty.
        const std::string code = std::string("local nameless, empty = 0, 0 "
                                             "for i = 0, Keyboard.num_buttons() - 1 do local n = Keyboard.") +
                                 function +
                                 "(i) if n == nil then nameless = nameless + 1 elseif n == '' then "
                                 "empty = empty + 1 end end return tostring(nameless > 0) .. ' ' .. empty";
        EXPECT_EQ(eval(code), "true 0") << function;
    }
}

TEST_F(InputModuleTest, ContactsComeInIncreasingOrder) {
    TouchPanel &panel = *manager->touch_panels[0];
    for (u32 id : {5u, 2u, 9u})
        panel.has_contact[id] = 1;
    // Contact 5 has no edge and gives no value, which select counts as 0. The text 30LEFT below is
    // thus 3 contacts, 0 values for contact 5 and LEFT for contact 9.
    panel.edge[9] = TOUCH_EDGE_LEFT;
    panel.location[5][0] = 0.25f;
    EXPECT_EQ(eval("return table.concat({TouchPanel.contacts()}, ' ')"), "2 5 9");
    EXPECT_EQ(
        eval("return TouchPanel.num_contacts() .. select('#', TouchPanel.edge(5)) .. TouchPanel.edge(9)"),
        "30LEFT");
    EXPECT_EQ(eval("return TouchPanel.location(5).x"), "0.25");
    // An edge value that is none of the known flags is a fatal error and not a Lua error, so it is
    // caught with fatal_of.
    panel.edge[2] = 3;
    const CrashCapture::Report report = fatal_of("TouchPanel.edge(2)");
    EXPECT_EQ(report.message, "Invalid edge flag!");
    EXPECT_THAT(report.details, HasSubstr("tarrowen::script_input_controller::edge"));
}

TEST_F(InputModuleTest, KeystrokesKeepControlCodesAsNumbersAndTenPerFrame) {
    auto &keyboard = static_cast<Keyboard &>(*manager->keyboard);
    // 8 is a control code and stays a number. 233 becomes a text of two UTF-8 bytes, 195 and 169,
    // so its length in Lua is 2.
    keyboard.add_keystroke(8);
    keyboard.add_keystroke(233);
    frame();
    EXPECT_EQ(eval("local k = Keyboard.keystrokes() return #k .. ' ' .. type(k[1]) .. k[1] .. ' ' .. #k[2] "
                   ".. ' ' .. tostring(k[2] == '\\195\\169')"),
              "2 number8 2 true");
    // The eleventh, 'k', is dropped and not put off: the frame after shows none.
    for (u32 i = 0; i < 11; ++i)
        keyboard.add_keystroke('a' + i);
    frame();
    EXPECT_EQ(eval("return table.concat(Keyboard.keystrokes())"), "abcdefghij");
    frame();
    EXPECT_EQ(eval("return #Keyboard.keystrokes()"), "0");
}

TEST_F(InputModuleTest, AModuleWithoutItsDeviceNamesItself) {
    InputController *tablet = manager->tablet;
    // The modules are loaded again while the tablet is null, so the Lua module is built without a
    // device. The manager gets its pointer back right after loading, yet the module already loaded
    // goes on raising its error.
    manager->tablet = nullptr;
    load_input_api(*env, &application, script_allocator);
    manager->tablet = tablet;
    EXPECT_THAT(run("tarrowen.Tablet.button(0)"), HasSubstr("Tablet"));
    EXPECT_THAT(run("tarrowen.Tablet.name()"), HasSubstr("Tablet"));
}

} // namespace
} // namespace tarrowen::test
