// The built engine on one copy of the sample game, run twice over one stand-in root: the first run
// sets stats, unlocks an achievement, registers a score with packed details and follows the
// tokens; the second reads them back, the score's details unpacked by the same templates. The root
// starts fresh, with the app's schema alone.
#include "engine_run_support.h"

namespace tarrowen::test {
namespace {

// Both runs use this one script, and whether FIRST is unlocked decides which half runs. Locked,
// init starts three requests and update waits until all are done; unlocked, init asks for the
// ranking, and update takes its first branch because tokens.ranking is set. The templates in T
// pair by position with the packed values: true, -7, "hello", 0.5. Past 100 frames either half
// logs a failure and quits, so a request that never finishes does not keep the game running.
const char *const STATS_BOOT = R"(
local A, S, L = trw.Achievement, trw.Stats, trw.Leaderboard
local T = {L.BOOL, L.INT(12), L.STRING(5), L.NUMBER}
local function log(format, ...)
    print("Stats run: " .. string.format(format, ...))
end

local tokens, frames = {}, 0

function init()
    if A.unlocked("FIRST") then
        log("kills = %s, distance = %s", tostring(S.get("kills")), tostring(S.get("distance")))
        log("FIRST unlocked = %s", tostring(A.unlocked("FIRST")))
        tokens.ranking = L.ranking_range("best", 1, 10, T)
        return
    end
    tokens.stats = S.set("kills", 12, "distance", 2.5)
    tokens.achievement = A.unlock("FIRST")
    tokens.score = L.register_score("best", 4321, L.KEEP_BEST, T, {true, -7, "hello", 0.5})
    log("tokens %s %s", tostring(tokens.stats), tostring(tokens.achievement))
end

function update(dt)
    frames = frames + 1
    if tokens.ranking then
        local p = L.progress(tokens.ranking)
        if p.transaction_status == "done" then
            log("ranking %s, %d of %d", p.work_status, p.total_scores, p.leaderboard_entry_count)
            for _, e in ipairs(p.scores) do
                log("rank %d: %s %d data %s %d %s %s", e.global_rank, e.name, e.score, tostring(e.data[1]),
                    e.data[2], e.data[3], tostring(e.data[4]))
            end
            L.close(tokens.ranking)
            tokens.ranking = nil
            trw.Application.quit()
        elseif frames > 100 then
            log("no ranking after 100 frames")
            trw.Application.quit()
        end
        return
    end
    if not tokens.stats then return end
    local stats, achievement = S.progress(tokens.stats), A.progress(tokens.achievement)
    local score = L.progress(tokens.score)
    if stats.done and achievement.done and score.transaction_status == "done" then
        log("stored: %s %s, score %s", tostring(stats.error), tostring(achievement.error), score.work_status)
        tokens.stats = nil
        trw.Application.quit()
    elseif frames > 100 then
        log("not stored after 100 frames")
        trw.Application.quit()
    end
end

function render()
end

function shutdown()
end
)";

TEST(SteamStatsRunTest, StatsAndAnAchievementAreStoredAndReadBack) {
    TempDirectory folder;
    const fs::path overlay = fs::path(folder.path) / "overlay";
    fs::create_directories(overlay / "scripts");
    // The stream is a temporary, closed at the end of this statement, so the script is fully on
    // disk before the overlay is applied. The folder must exist first, as ofstream makes none.
    std::ofstream(overlay / "scripts" / "boot.lua") << STATS_BOOT;
    const fs::path source = sample_with_overlay(folder.path, ULM_SAMPLE_FOLDER, overlay);
    // This has to come before write_game_data, which reads the source folder; remove_all does not
    // fail if the folder is absent.
    fs::remove_all(source / "session");
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    // A fresh root: the app's schema and no account folder yet, which the first store makes.
    const fs::path root = fs::path(folder.path) / "steam";
    fs::create_directories(root);
    // One entry a line, its kind and then its name. The names are the ones the script passes:
    // kills, distance, FIRST and best.
    std::ofstream(root / "stats_schema")
        << "int kills\nfloat distance\nachievement FIRST\nleaderboard best\n";
    // Both runs get the same root, which is how the second finds what the first stored.
    const std::vector<std::pair<std::string, std::string>> environment = {{"STEAMLO", "local"},
                                                                          {"STEAMLO_ROOT", root.string()}};
    const std::string engine = copy_engine(folder.path);

    const EngineRun first = finish_in(folder.path, start_in(folder.path, {engine}, false, environment));
    EXPECT_EQ(first.status, 0) << first.errors << first.log;
    // The tokens count up from 0 in the order of the requests: the stats get 0, the achievement 1.
    // The two nils are the error fields of their progress, so neither request failed.
    expect_in_order(first.errors + first.log,
                    {"[Lua] Stats run: tokens 0 1", "[SteamStats] RequestCurrentStats success: true",
                     "[SteamStats] UserStatsStored success: true", "[SteamStats] UserAchievement FIRST",
                     "[Lua] Stats run: stored: nil nil, score succeeded"});
    // The whole file is compared, so the order of the lines and the number format count as well:
    // 2.5 is written without trailing zeros, and the unlocked achievement as 1.
    EXPECT_EQ(read_whole_file(root / "1" / "stats"), "kills 12\ndistance 2.5\nFIRST 1\n");

    // A new process on the same game data: the values it logs can come only from the root on disk.
    // The script logs the lines expected below only in the branch where FIRST is already unlocked,
    // so they also show that this run did not set the stats again.
    const EngineRun second = finish_in(folder.path, start_in(folder.path, {engine}, false, environment));
    EXPECT_EQ(second.status, 0) << second.errors << second.log;
    expect_in_order(second.errors + second.log, {"[Lua] Stats run: kills = 12, distance = 2.5",
                                                 "[Lua] Stats run: FIRST unlocked = true"});
}

} // namespace
} // namespace tarrowen::test
