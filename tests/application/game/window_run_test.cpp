// The built engine on copies of the sample whose boot script opens and steers windows, steps the
// game in fixed steps, builds a debug GUI window of every widget kind and reads typed commands.
#include "engine_run_support.h"
#include "support/pseudo_terminal.h"
#include "support/xdotool.h"
#include "support/xvfb_server.h"

namespace tarrowen::test {
namespace {

// Every widget kind, balanced, once a frame; `imgui_frame` ends the run's 30th frame with a line.
const char *const EVERY_WIDGET = R"(
local I = trw.Imgui
local widget_frames = 0
function imgui_frame()
    I.Begin('Every widget', true)
    if I.BeginMenuBar() then
        if I.BeginMenu('File') then I.MenuItem('Open') I.EndMenu() end
        I.EndMenuBar()
    end
    I.Text('100%') I.TextColored('red', 255, 0, 0, 255) I.Button('b') I.Button('sized', 40, 20)
    I.SmallButton('s') I.Checkbox('c', true) I.RadioButton('r', false) I.ProgressBar(0.5)
    I.Combo('combo', 0, {'a', 'b'}) I.ListBox('list', 0, {'a', 'b'}, 2)
    I.InputFloat('f', 1) I.InputFloat2('f2', 1, 2) I.InputFloat3('f3', 1, 2, 3) I.InputFloat4('f4', 1, 2, 3, 4)
    I.InputInt('i', 1) I.InputInt2('i2', 1, 2) I.InputInt3('i3', 1, 2, 3) I.InputInt4('i4', 1, 2, 3, 4)
    I.DragFloat('d', 1) I.DragFloat2('d2', 1, 2) I.DragFloat3('d3', 1, 2, 3) I.DragFloat4('d4', 1, 2, 3, 4)
    I.SliderFloat('sl', 1, 0, 2, 2) I.SliderFloat2('sl2', 1, 1, 0, 2) I.SliderFloat3('sl3', 1, 1, 1, 0, 2)
    I.SliderFloat4('sl4', 1, 1, 1, 1, 0, 2)
    I.InputText('t', 'text') I.InputTextMultiline('m', 'more\ntext')
    I.ColorPicker3('p3', 1, 0, 0) I.ColorPicker4('p4', 1, 0, 0, 1) I.ColorEdit3('e3', 0, 1, 0)
    I.ColorEdit4('e4', 0, 1, 0, 1) I.PlotLines('lines', {1, 3, 2}) I.PlotHistogram('bars', {1, 3, 2})
    if I.TreeNode('node', true) then I.Text('inside') I.TreePop() end
    I.TreePush('pushed') I.TreePop()
    I.Image('no_texture', 64, 32) I.ImageButton('no_texture', 16, 16)
    I.BeginChild('child') I.Text('child') I.EndChild()
    I.Separator() I.SameLine() I.Spacing() I.Dummy(4, 4) I.Indent() I.Unindent()
    if I.IsItemHovered() then I.BeginToolTip() I.Text('tip') I.EndToolTip() end
    I.OpenPopupOnItemClick('popup')
    if widget_frames == 0 then I.OpenPopup('popup') end
    if I.IsPopupOpen('popup') and I.BeginPopup('popup') then I.Text('popup') I.CloseCurrentPopup() I.EndPopup() end
    I.End()
    if I.BeginMainMenuBar() then I.EndMainMenuBar() end
    widget_frames = widget_frames + 1
    if widget_frames == 30 then print('every widget for 30 frames') end
    return widget_frames
end
)";

// The sample with the boot script replaced, compiled into the folder; `win32_extra` goes into the
// settings' win32 block.
void write_game(TempDirectory &folder, const std::string &win32_extra, const std::string &boot) {
    // The sample is copied first, so the edits below never reach the original.
    const fs::path source = fs::path(folder.path) / "source";
    fs::copy(ULM_SAMPLE_FOLDER, source, fs::copy_options::recursive);
    if (!win32_extra.empty()) {
        // Only the settings text is edited; an empty `win32_extra` leaves the sample's settings as
        // they are.
        std::string settings = read_whole_file(source / "settings.ini");
        // The sample's own window settings give way to the test's.
        for (const char *key : {"    window_name = ", "    renderer = "}) {
            // The key's leading spaces and " = " are part of the search, so a longer name that
            // merely ends in it does not match. The erase takes the line with its newline: a line
            // at 40 whose newline is at 65 loses 26 characters. Without a newline, npos + 1 wraps
            // to 0 and the count becomes huge, which erase cuts off at the text's end. A setting
            // has to fit on one line for this to remove it whole.
            const size_t line = settings.find(key);
            if (line != std::string::npos) settings.erase(line, settings.find('\n', line) + 1 - line);
        }
        const std::string log = "local_console_log = \"sample_game.log\"";
        // The log setting marks a place inside the win32 block, so text put straight after it
        // belongs to that block too.
        const size_t at = settings.find(log);
        ASSERT_NE(at, std::string::npos) << settings;
        settings.insert(at + log.size(), "\n" + win32_extra);
        // The temporary stream closes at the end of the statement, so the file is complete on disk
        // before the data is compiled below.
        std::ofstream(source / "settings.ini", std::ios::trunc) << settings;
    }
    // Both texts form one Lua script, the widgets first, so `imgui_frame` is defined by the time
    // the test's `update` calls it.
    std::ofstream(source / "scripts" / "boot.lua", std::ios::trunc) << EVERY_WIDGET << boot;
    ASSERT_EQ(write_game_data(source, folder.path), 0);
}

// The script judges itself and the test reads its verdict from the log. With a step of 1/30, dt *
// 30 must be a whole number: dt = 0.0667 gives about 2 and passes, dt = 0.05 gives 1.5 and is
// counted as a bad step. The size asked for after opening, 400 x 300, replaces the 320 x 200 of
// the open call. `pcall` catches the error about the closed window, so its text can be printed and
// the script goes on.
TEST(WindowRunTest, ASecondWindowAndFixedStepsOnTheDummyDriver) {
    TempDirectory folder;
    write_game(folder, "", R"(
local W, A = trw.Window, trw.Application
local frames, bad_steps, last_time = 0, 0, -1
function init()
    A.set_time_step_policy('fixed', 30, 'throttle', 30)
    trw.Imgui.open_imgui()
    local w = W.open{ title = 'Second', width = 320, height = 200 }
    W.set_resolution(w, 400, 300)
    local x, y = W.size(w)
    print('second window ' .. x .. ' x ' .. y .. ', closing ' .. tostring(W.is_closing(w)))
    W.close(w)
    print('after close: ' .. select(2, pcall(W.size, w)))
    local rx, ry = A.resolution()
    print('main resolution ' .. rx .. ' x ' .. ry)
end
function update(dt)
    frames = frames + 1
    local n = dt * 30
    if math.abs(n - math.floor(n + 0.5)) > 1e-3 then bad_steps = bad_steps + 1 end
    local t = A.time_since_launch()
    if t <= last_time then print('time since launch went back') end
    last_time = t
    if imgui_frame() == 30 then
        print('steps off the 1/30 grid: ' .. bad_steps)
        A.quit()
    end
end
function render() end
function shutdown() end
)");
    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    expect_in_order(run.log, {"[Lua] second window 400 x 300, closing false",
                              "[Lua] after close: Accessing a closed window.", "[Lua] main resolution",
                              "[Lua] every widget for 30 frames", "[Lua] steps off the 1/30 grid: 0"});
    EXPECT_EQ(run.log.find("time since launch went back"), std::string::npos) << run.log;
    // The error caught by `pcall` is logged as plain script output, so it does not trip this
    // check.
    EXPECT_EQ(run.log.find("error:"), std::string::npos) << run.log;
}

} // namespace
} // namespace tarrowen::test

namespace tarrowen::test {
namespace {

// The script's window functions as the X server shows them: the title, the second window's size,
// the pointer; and Alt+F4 taken from the system. The run ends when the test leaves "stop" in the
// working folder, 30 frames later.
TEST(WindowRunTest, TitleSizePointerAndAltF4UnderX) {
    XvfbServer &x = XvfbServer::shared();
    ASSERT_TRUE(x.running()) << x.error();
    TempDirectory folder;
    write_game(folder, "window_name = \"Window run\" renderer = { screen_resolution = [400, 300] }",
               R"(
local W, A = trw.Window, trw.Application
local stop_frames = nil
function init()
    W.set_title('Titled by script')
    W.open{ title = 'Second', width = 320, height = 200, x = 500, y = 50 }
    W.set_keystroke_enabled(W.KEYSTROKE_ALT_F4, false)
    W.set_show_cursor(true)
    trw.Imgui.open_imgui()
end
function update(dt)
    W.set_cursor_position(trw.Vector3(0.5, 0.5, 0))
    imgui_frame()
    if not stop_frames and io.open('stop') then stop_frames = 0 print('asked to stop') end
    if stop_frames then
        stop_frames = stop_frames + 1
        if stop_frames == 30 then A.quit() end
    end
end
function render() end
function shutdown() print('window run shut down') end
)");
    // The engine runs beside the test from here on, with SDL told to use X11 on the test's own
    // display, so the test can act on its windows from outside.
    const pid_t engine = start_in(folder.path, {copy_engine(folder.path)}, false,
                                  {{"DISPLAY", x.display()}, {"SDL_VIDEODRIVER", "x11"}});
    std::string main_id, second_id, geometry, second_geometry, pointer;
    // `--sync` waits until a window matches, which covers the engine's start. The anchored pattern
    // needs the whole title, so finding the main window already shows that `set_title` worked.
    const bool found = xdotool(x.display(), "search --sync --name '^Titled by script$'", &main_id) &&
                       xdotool(x.display(), "search --sync --name '^Second$'", &second_id);
    // A failed search is not asserted here: the test must still write "stop" and collect the
    // engine, and only then reports it.
    if (found) {
        EXPECT_TRUE(xdotool(x.display(), "getwindowgeometry --shell " + second_id, &second_geometry));
        EXPECT_NE(second_geometry.find("WIDTH=320\nHEIGHT=200"), std::string::npos) << second_geometry;
        EXPECT_TRUE(xdotool(x.display(), "getwindowgeometry --shell " + main_id, &geometry));
        // The pointer starts at -1, so a reply that cannot be parsed does not look like a hit at
        // the origin.
        int gx = 0, gy = 0, gw = 0, gh = 0, px = -1, py = -1;
        // The text is cut at "X=" because the reply names the window before its position.
        sscanf(geometry.substr(geometry.find("X=")).c_str(), "X=%d\nY=%d\nWIDTH=%d\nHEIGHT=%d", &gx, &gy, &gw,
               &gh);
        // The script moves the pointer every frame; the first frames may come after this look.
        for (int attempt = 0; attempt < 100; ++attempt) {
            // Polls for up to about five seconds of sleep. The script's (0.5, 0.5) is the window's
            // middle: for a window 400 x 300 at (gx, gy) that is (gx + 200, gy + 150).
            xdotool(x.display(), "getmouselocation --shell", &pointer);
            sscanf(pointer.c_str(), "X=%d\nY=%d", &px, &py);
            if (px == gx + gw / 2 && py == gy + gh / 2) break;
            usleep(50000);
        }
        EXPECT_EQ(px, gx + gw / 2) << geometry << "\n" << pointer;
        EXPECT_EQ(py, gy + gh / 2) << geometry << "\n" << pointer;
        // The key press goes to the window with the focus, so the main window must have it before
        // Alt+F4 is sent.
        EXPECT_TRUE(xdotool(x.display(), "windowfocus --sync " + main_id));
        EXPECT_TRUE(xdotool(x.display(), "key alt+F4"));
    }
    // The script still runs 30 frames after seeing this file, which gives the key press time to
    // arrive and do harm if it were not disabled.
    folder.write("stop", "");
    const EngineRun run = finish_in(folder.path, engine, 60);
    ASSERT_TRUE(found) << main_id << "\n" << run.errors;
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    expect_in_order(run.log, {"[Lua] asked to stop", "[Application] Lua signals application exit.",
                              "[Lua] window run shut down"});
    // An exit caused by Alt+F4 would be signalled by the window; the only exit wanted is the
    // script's own.
    EXPECT_EQ(run.log.find("Window signals application exit."), std::string::npos) << run.log;
}

// The engine on a pseudo terminal: the script opens the command window, and a typed line reaches
// `read_line`.
TEST(WindowRunTest, ATypedLineReachesTheScriptOnATerminal) {
    TempDirectory folder;
    write_game(folder, "", R"(
local C, A = trw.CommandWindow, trw.Application
function init()
    C.open('Commands')
    C.print('ready', 1)
end
function update(dt)
    imgui_frame()
    C.update()
    local line = C.read_line()
    if line then print('typed: ' .. line) A.quit() end
end
function render() end
function shutdown() end
)");
    PseudoTerminal pty;
    ASSERT_TRUE(pty.open());
    // The last argument makes the pseudo terminal the engine's terminal, whose other end the test
    // reads and types on.
    const pid_t engine = start_in(folder.path, {copy_engine(folder.path)}, false, {}, pty.terminal);
    std::string shown;
    // Typing waits until the script's "ready" is shown, so the command window is open by then.
    // `C.print` puts a tab between its values.
    for (int attempt = 0; attempt < 300 && shown.find("ready\t1") == std::string::npos; ++attempt)
        shown += pty.drain();
    // Opening the command window sets the terminal's title through this escape sequence.
    EXPECT_NE(shown.find("\033]0;Commands\a"), std::string::npos) << shown;
    // 0x7F is the backspace key: it removes the "o", so the script gets "hell engine". The
    // carriage return ends the line.
    EXPECT_TRUE(pty.type("hello\x7f engine\r"));
    // The engine writes to the terminal until it ends: keep reading so that it never blocks.
    int status = 0;
    // `waitpid` gives 0 while the engine runs. The call that finds it ended also reaps it and
    // fills `status`, which ends the loop.
    for (int attempt = 0; attempt < 600 && waitpid(engine, &status, WNOHANG) == 0; ++attempt)
        shown += pty.drain();
    // After a normal end the child is already reaped, so this call gives -1 and leaves `status`
    // alone. A result of 0 means the engine is still running: it is killed and reaped, and the
    // exit check below then fails on the signal.
    if (waitpid(engine, &status, WNOHANG) == 0) {
        kill(engine, SIGKILL);
        waitpid(engine, &status, 0);
    }
    pty.close();
    const std::string log = read_whole_file(fs::path(folder.path) / "sample_game.log");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << log;
    expect_in_order(log, {"[Lua] typed: hell engine", "[Application] Lua signals application exit."});
}

} // namespace
} // namespace tarrowen::test
