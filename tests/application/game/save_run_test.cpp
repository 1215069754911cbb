// Saved games through a killed engine: the script saves a small table, marks the folder, then
// saves a 20 MB one; the engine is killed at several moments after the mark, and a restarted
// engine loads either table whole, never a broken one.
#include "engine_run_support.h"

#include <chrono>
#include <thread>

namespace tarrowen::test {
namespace {

const char *const SAVE_SETTINGS =
    "boot_package = \"boot\"\nboot_script = \"scripts/boot\"\nrender_config = \"boot\"\n"
    "win32 = { local_console_log = \"sample_game.log\" save_dir = \"saves\" }\n";

// With the file "load_only" the script only loads and logs what it found.
const char *const SAVE_SCRIPT = R"(
local S = trw.SaveSystem
local loading = io.open('load_only', 'r') ~= nil
local ITEMS, SIZE = 1000, 20000
local token, stage
function init()
  if loading then
    token, stage = S.auto_load('game'), 'load'
  else
    token, stage = S.auto_save('game', {which = 'first', n = 1}), 'first'
  end
end
function render() end
function shutdown() end
local function whole(d)
  if d.which == 'first' then return d.n == 1 end
  if d.which ~= 'second' or #d.items ~= ITEMS then return false end
  for i = 1, ITEMS do
    if d.items[i] ~= string.rep(string.char(97 + i % 26), SIZE) then return false end
  end
  return true
end
local mark_next = false
function update()
  -- The mark comes a frame after the first save's line, which the log has written by then.
  if mark_next then io.open('marker', 'w'):close() mark_next = false end
  local p = S.progress(token)
  if not p.done then return end
  if stage == 'load' then
    if p.error then print('loaded error ' .. p.error)
    else print('loaded ' .. tostring(p.data.which) .. ' ' .. tostring(whole(p.data))) end
    trw.Application.quit()
  elseif stage == 'first' then
    print('first saved ' .. tostring(p.error))
    S.close(token)
    local items = {}
    for i = 1, ITEMS do items[i] = string.rep(string.char(97 + i % 26), SIZE) end
    token, stage = S.auto_save('game', {which = 'second', items = items}), 'second'
    mark_next = true
  else
    print('second saved ' .. tostring(p.error))
    trw.Application.quit()
  end
end
)";

// Polls until the file exists or the engine ends. With WNOHANG waitpid returns 0 at once while the
// child still runs, so an engine that dies early ends the wait instead of using up all 6000 turns
// of 10 ms, about a minute.
bool wait_for(const fs::path &file, pid_t pid) {
    for (int i = 0; i < 6000 && !fs::exists(file) && waitpid(pid, nullptr, WNOHANG) == 0; ++i)
        usleep(10000);
    return fs::exists(file);
}

TEST(SaveRunTest, AGameKilledWhileSavingLoadsTheOldOrTheNewTableWhole) {
    TempDirectory folder;
    ASSERT_EQ(write_boot_game(folder, SAVE_SETTINGS, SAVE_SCRIPT), 0);
    const std::string engine = copy_engine(folder.path);
    const fs::path here(folder.path);
    // The script asks for the second save one update before it makes the mark, so each delay
    // counts from a save already requested.
    for (int delay_ms : {0, 5, 20, 80, 300}) {
        // A mark left from the previous round would end the wait at once and get the engine killed
        // before its first save; a leftover load_only would make the saver load instead.
        fs::remove(here / "marker");
        fs::remove(here / "load_only");
        const pid_t saver = start_in(here, {engine}, true);
        const bool marked = wait_for(here / "marker", saver);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        // SIGKILL cannot be caught, so the engine gets no chance to finish or tidy up the save.
        kill(saver, SIGKILL);
        const EngineRun saving = finish_in(here, saver);
        // Checked only after the kill, so a failed round leaves no engine running and can print
        // its log.
        ASSERT_TRUE(marked) << saving.errors << saving.log;
        // The script prints tostring(p.error), which is nil when the first save had no error.
        EXPECT_NE(saving.log.find("first saved nil"), std::string::npos) << saving.log;

        folder.write("load_only", "");
        const EngineRun loading = finish_in(here, start_in(here, {engine}), 120);
        EXPECT_EQ(loading.status, 0) << loading.errors;
        const bool first = loading.log.find("loaded first true") != std::string::npos;
        const bool second = loading.log.find("loaded second true") != std::string::npos;
        // Either table is right, since the kill may fall before or after the second save is
        // complete; a damaged one prints false or an error and matches neither.
        EXPECT_TRUE(first || second) << "killed " << delay_ms << " ms after the mark\n" << loading.log;
    }
}

} // namespace
} // namespace tarrowen::test
