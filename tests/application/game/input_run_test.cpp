// The input modules in a running game on a private X server: a key tap, typed text with a
// non-ASCII letter, a mouse move and a left click reach the script, each once and in order. The
// pointer enters the window first: the display's first motion event there carries no relative motion.
#include "engine_run_support.h"
#include "support/xdotool.h"
#include "support/xvfb_server.h"

namespace tarrowen::test {
namespace {

// Logs each frame's input events; quits some frames after the left button came up.
const char *const INPUT_SCRIPT = R"(
local K, M = trw.Keyboard, trw.Mouse
local q, left, motion, cursor = K.button_id('q'), M.button_id('left'), M.axis_id('mouse'), M.axis_id('cursor')
local cursor_at, cursor_moved
local frames, quit_at = 0, nil
function init()
  for i = 1, 4 do
    for _, name in ipairs({'Pad' .. i, 'PS4Pad' .. i}) do
      local pad = trw[name]
      print(name .. ' ' .. (pad and pad.type() .. ' active ' .. tostring(pad.active()) or 'missing'))
    end
  end
  print('input game ready')
end
function render() end
function shutdown() end
function update(dt)
  frames = frames + 1
  if K.pressed(q) then print('key q pressed') end
  if K.released(q) then print('key q released') end
  for _, k in ipairs(K.keystrokes()) do print('keystroke ' .. tostring(k)) end
  local move = M.axis(motion)
  if move.x ~= 0 or move.y ~= 0 then print(string.format('mouse movement axis %d %d', move.x, move.y)) end
  -- The cursor axis: its first change after the first frame.
  local c = M.axis(cursor, M.RAW)
  if not cursor_at then cursor_at = c.x .. ' ' .. c.y
  elseif not cursor_moved and c.x .. ' ' .. c.y ~= cursor_at then print('cursor moved') cursor_moved = true end
  if M.pressed(left) then print('mouse left pressed') end
  if M.released(left) then print('mouse left released') quit_at = frames + 5 end
  if quit_at and frames >= quit_at then trw.Application.quit() end
end
)";

TEST(InputRunTest, KeysTextAndTheMouseReachTheScriptOnceEachInOrder) {
    XvfbServer &x = XvfbServer::shared();
    ASSERT_TRUE(x.running()) << x.error();
    TempDirectory folder;
    const std::string settings =
        "boot_package = \"boot\"\nboot_script = \"scripts/boot\"\nrender_config = \"boot\"\n"
        "win32 = { local_console_log = \"sample_game.log\","
        " window_name = \"Input run test\","
        " renderer = { screen_resolution = [400, 300] } }\n";
    ASSERT_EQ(write_boot_game(folder, settings, INPUT_SCRIPT), 0);
    const pid_t engine = start_in(folder.path, {copy_engine(folder.path)}, false,
                                  {{"DISPLAY", x.display()}, {"SDL_VIDEODRIVER", "x11"}});
    std::string id;
    const bool found = xdotool(x.display(), "search --sync --name '^Input run test$'", &id);
    // Each step waits until the game has logged the one before (the log is written every frame), so
    // a slow frame never merges two steps; the bound only keeps a broken run from hanging the test.
    const fs::path log = fs::path(folder.path) / "sample_game.log";
    const auto logged = [&](const char *text) {
        for (int waited_ms = 0; waited_ms < 60000; waited_ms += 20) {
            if (read_whole_file(log).find(text) != std::string::npos) return true;
            usleep(20000);
        }
        ADD_FAILURE() << "never logged: " << text;
        return false;
    };
    if (found && xdotool(x.display(), "windowfocus --sync " + id) && logged("input game ready") &&
        xdotool(x.display(), "keydown q") && logged("key q pressed") && xdotool(x.display(), "keyup q") &&
        logged("key q released") && xdotool(x.display(), "type --delay 100 'x\xc3\xa9'") &&
        logged("keystroke \xc3\xa9") && xdotool(x.display(), "mousemove --window " + id + " 100 100") &&
        logged("cursor moved") && xdotool(x.display(), "mousemove_relative 20 10") &&
        logged("mouse movement axis 20 10") && xdotool(x.display(), "mousedown 1") &&
        logged("mouse left pressed"))
        EXPECT_TRUE(xdotool(x.display(), "mouseup 1"));
    const EngineRun run = finish_in(folder.path, engine, 60);
    ASSERT_TRUE(found) << id << "\n" << run.errors;
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    for (int i = 1; i <= 4; ++i)
        expect_in_order(run.log, {"Pad" + std::to_string(i) + " xbox_controller active false",
                                  "PS4Pad" + std::to_string(i) + " windows_ps4_controller active false"});
    const size_t ready = run.log.find("input game ready");
    ASSERT_NE(ready, std::string::npos) << run.log;
    const std::string events = run.log.substr(ready);
    expect_in_order(events, {"key q pressed", "keystroke q", "key q released", "keystroke x",
                             "keystroke \xc3\xa9", "cursor moved", "mouse movement axis 20 10",
                             "mouse left pressed", "mouse left released"});
    for (const char *once :
         {"key q pressed", "keystroke q", "key q released", "keystroke x", "keystroke \xc3\xa9",
          "mouse movement axis 20 10", "mouse left pressed", "mouse left released"}) {
        const size_t first = events.find(once);
        EXPECT_EQ(events.find(once, first + 1), std::string::npos) << once << " more than once\n" << events;
    }
}

} // namespace
} // namespace tarrowen::test
