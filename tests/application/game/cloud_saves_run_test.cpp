// The built engine on the stand-in (STEAMLO=local) saving to its cloud storage and loading back,
// across runs; a run killed while it saves leaves a whole file. The first run also logs in to a
// remote console the test serves and logs a command's reply.
#include "engine_run_support.h"
#include "support/fake_rcon_server.h"

#include <csignal>
#include <regex>

namespace tarrowen::test {
namespace {

// The mode is the persona name, so one compiled game plays every run over the same storage.
const char *const CLOUD_BOOT = R"(
local C = trw.Cloud
local R = trw.RConClient
local rcon
local mode = trw.Steam.user_name()
local token, phase, counter
local frames = 0

local function log(format, ...)
    print("Cloud run: " .. string.format(format, ...))
end

local function describe(t)
    local keys = {}
    for k in pairs(t) do keys[#keys + 1] = k end
    table.sort(keys)
    local parts = {}
    for _, k in ipairs(keys) do parts[#parts + 1] = k .. "=" .. tostring(t[k]) end
    return table.concat(parts, ",")
end

function init()
    log("mode %s enabled %s", mode, tostring(C.enabled()))
    if mode == "save" then
        token, phase = C.auto_save("table.sav", {name = "harbour", level = 3, alive = true}), "saving"
    elseif mode == "load" then
        token, phase = C.auto_load("table.sav"), "loading"
    elseif mode == "count" then
        counter = 1
        token, phase = C.auto_save("counter.sav", {n = counter}), "counting"
    else
        token, phase = C.auto_load("counter.sav"), "checking"
    end
end

local console = {
    rcon_accepted = function(self, id)
        log("rcon accepted")
        R.command(id, "status")
    end,
    rcon_denied = function(self, id)
        log("rcon denied")
        trw.Application.quit()
    end,
    rcon_reply = function(self, id, request, text)
        log("rcon reply %s", text)
        R.close(id)
        trw.Application.quit()
    end,
    rcon_disconnect = function(self, id)
        log("rcon disconnect")
        trw.Application.quit()
    end,
}

function update(dt)
    frames = frames + 1
    if phase == "console" then
        R.update(dt, console)
        return
    end
    local p = C.progress(token)
    if mode ~= "count" and frames > 5000 then
        log("no answer")
        trw.Application.quit()
        return
    end
    if not p or not p.done then return end
    C.close(token)
    if phase == "saving" then
        log("saved %s", tostring(p.error))
        token, phase = C.auto_load("table.sav"), "loading"
    elseif phase == "loading" then
        log("loaded %s %s", tostring(p.error), p.data and describe(p.data) or "-")
        if mode == "save" then
            rcon = R.connect("127.0.0.1", RCON_PORT, "harbour-key")
            phase = "console"
        else
            trw.Application.quit()
        end
    elseif phase == "counting" then
        -- Long lines, so the log file's buffer reaches the disk while the run goes on.
        log("done %d %s %s", counter, tostring(p.error), string.rep(".", 200))
        counter = counter + 1
        token = C.auto_save("counter.sav", {n = counter, pad = string.rep("x", counter % 3000)})
    else
        log("checked %s %s", tostring(p.error), tostring(p.data and p.data.n))
        trw.Application.quit()
    end
end

function render()
end

function shutdown()
end
)";

// Each test compiles the game once into its own folder, and its runs differ only in the mode
// passed to start. They share the storage under "steam", which is how one run finds what an
// earlier one saved.
class CloudSavesRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path overlay = fs::path(folder.path) / "overlay";
        fs::create_directories(overlay / "scripts");
        std::string boot = CLOUD_BOOT;
        // The console picks its port when it is constructed, before SetUp, so the number has to be
        // put into the script before the game data is written. The 9 is the length of "RCON_PORT";
        // if the script lost that word, replace would throw std::out_of_range.
        boot.replace(boot.find("RCON_PORT"), 9, std::to_string(console.port));
        folder.write("overlay/scripts/boot.lua", boot);
        const fs::path source = sample_with_overlay(folder.path, ULM_SAMPLE_FOLDER, overlay);
        fs::create_directories(fs::path(folder.path) / "steam" / "1" / "userdata");
        ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
        engine = copy_engine(folder.path);
    }
    pid_t start(const char *mode) {
        return start_in(folder.path, {engine}, false,
                        {{"STEAMLO", "local"},
                         {"STEAMLO_USER", mode},
                         {"STEAMLO_ROOT", (fs::path(folder.path) / "steam").string()}});
    }
    EngineRun run(const char *mode) { return finish_in(folder.path, start(mode), 300); }

    FakeRConServer console;
    TempDirectory folder;
    std::string engine;
};

TEST_F(CloudSavesRunTest, ATableSavedIsLoadedInTheNextRun) {
    // The console: a challenge for the opening message, the login for the right answer, a reply.
    const pid_t pid = start("save");
    const std::string salt = "harbour salt", data = "0123456789abcdef0123456789abcdef";
    size_t handled = 0;
    int status = 0;
    // The console answers only when the test polls it, and the engine waits for those answers
    // before it quits. WNOHANG therefore returns 0 at once while the engine runs, where a blocking
    // wait would leave both sides waiting.
    for (int poll = 0; poll < 30000 && waitpid(pid, &status, WNOHANG) == 0; ++poll) {
        console.poll();
        // The list of frames keeps growing, and handled lives outside the polling loop, so each
        // frame is answered once.
        for (; handled < console.frames.size(); ++handled) {
            const Frame &f = console.frames[handled];
            // Whatever arrives first is taken as the opening message. The 1000, the data and the
            // salt sent here are the same values the expected answer is computed from below.
            if (handled == 0) console.send_raw(frame(0, 10, "1000 " + hex(data) + " " + hex(salt)));
            // The reply's id carries the verdict: 0xFFFFFFFF is -1, the RCON protocol's mark for a
            // refused login.
            if (f.type == 11)
                console.send_raw(frame(
                    f.body == expected_answer("harbour-key", salt, 1000, data) ? 1 : 0xFFFFFFFF, 2, ""));
            if (f.type == 2 && f.body == "status") console.send_raw(frame(f.id, 0, "harbour is calm"));
        }
        usleep(10000);
    }
    const EngineRun first = finish_in(folder.path, pid, 60);
    EXPECT_EQ(first.status, 0) << first.errors + first.log;
    // The nil after "saved" and "loaded" is the error, so nil means success. The table's keys
    // appear in alphabetical order because the script sorts them; pairs has no fixed order.
    expect_in_order(first.log, {
                                   "Cloud run: mode save enabled true",
                                   "Cloud run: saved nil",
                                   "Cloud run: loaded nil alive=true,level=3,name=harbour",
                                   "Cloud run: rcon accepted",
                                   "Cloud run: rcon reply harbour is calm",
                                   "Lua signals application exit.",
                               });
    EXPECT_EQ((first.errors + first.log).find("harbour-key"), std::string::npos)
        << "the password is logged nowhere";
    EXPECT_TRUE(fs::exists(fs::path(folder.path) / "steam/1/remote/table.sav"));
    // A new process has nothing in memory, so the table must come from storage. In this mode the
    // script quits after loading and never connects to the console, so nothing has to be polled.
    const EngineRun second = run("load");
    EXPECT_EQ(second.status, 0) << second.errors + second.log;
    expect_in_order(second.log, {"Cloud run: mode load enabled true",
                                 "Cloud run: loaded nil alive=true,level=3,name=harbour"});
}

TEST_F(CloudSavesRunTest, ARunKilledWhileSavingLeavesAWholeFile) {
    // In this mode the script never quits by itself: it saves 1, 2, 3 and so on, starting each
    // save only after logging "done" for the one before, and it is exempt from the limit of 5000
    // frames.
    const pid_t pid = start("count");
    const fs::path log_path = fs::path(folder.path) / "sample_game.log";
    // The nil is part of the pattern, so a save that reported an error does not count as done.
    const std::regex done("Cloud run: done (\\d+) nil");
    // Bounded by polls, not by a duration that the test relies on.
    int last_done = 0;
    for (int poll = 0; poll < 30000 && last_done < 30; ++poll) {
        const std::string log = read_whole_file(log_path);
        for (std::sregex_iterator it(log.begin(), log.end(), done), end; it != end; ++it)
            last_done = std::max(last_done, std::stoi((*it)[1]));
        usleep(10000);
    }
    // SIGKILL cannot be caught, so the engine gets no chance to finish or tidy up a save that is
    // under way.
    kill(pid, SIGKILL);
    const EngineRun killed = finish_in(folder.path, pid);
    // 128 plus the signal number shows that the kill met a live run; an engine that had already
    // ended would give its own status.
    EXPECT_EQ(killed.status, 128 + SIGKILL);
    // The loop aims for 30 saves, but a slow machine passes with 3.
    ASSERT_GE(last_done, 3) << killed.errors + killed.log;

    const EngineRun check = run("check");
    EXPECT_EQ(check.status, 0) << check.errors + check.log;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(check.log, m, std::regex("Cloud run: checked nil (\\d+)"))) << check.log;
    // Storage may be ahead of the log but not behind it. With "done 30" read from the log, the
    // file must hold 30, or a higher number if later saves finished before the kill; 29 would mean
    // that a save reported as done was lost.
    EXPECT_GE(std::stoi(m[1]), last_done);
    EXPECT_EQ(check.log.find("broken_file"), std::string::npos);
}

} // namespace
} // namespace tarrowen::test
