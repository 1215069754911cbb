// Statistics, achievements and store tokens over the stand-in's files.
#include "foundation/config/make_const_config.h"
#include "steam/steam_core_impl.h"
#include "steam/steam_leaderboards.h"
#include "steam/steam_script.h"
#include "steam/steam_stats.h"
#include "support/captured_log.h"
#include "support/script_world.h"
#include "support/steam/steam_world.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

// Drives the statistics and leaderboard services through their script modules. A test calls
// start() first, except the one that withholds the interface: it builds its core by hand, leaves
// stats and boards null, and the destructor hands those nulls to the destroy calls.
class SteamStatsTest : public ScriptWorldTest {
protected:
    void start(bool schema = true) {
        // The process id keeps test programs that run side by side out of each other's folder.
        root = std::filesystem::temp_directory_path() / ("steam_stats_" + std::to_string(getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "5" / "userdata");
        if (schema)
            std::ofstream(root / "stats_schema")
                << "int kills\nfloat distance\nachievement A\nachievement B\nleaderboard best\n";
        user = &steam.add_user("ana", 5, 480, (root / "5" / "userdata").c_str());
        scope = std::make_unique<ScopedSteamUser>(*user);
        ConfigValue config(memory_globals::default_allocator());
        block = make_const_config(memory_globals::default_allocator(), config).pointer;
        core = std::make_unique<steam::SteamCoreImpl>();
        ASSERT_TRUE(core->early_init(ConstConfigItem::root(block)));
        stats = steam::create_stats(core.get());
        steam::load_stats_api(*env, stats);
        if (stats) boards = steam::create_leaderboards(core.get(), stats);
        steam::load_leaderboards_api(*env, boards);
        // all() turns the results of a call into one string: select('#') counts nil results too,
        // the extra parentheses cut select to a single value, and a call without results gives "".
        // prog() shows a progress table as done,error, so "true,nil" is finished without an error.
        ASSERT_EQ(run("A = trw.Achievement S = trw.Stats\n"
                      "function all(...) local t = {} for i = 1, select('#', ...) do t[i] = "
                      "tostring((select(i, ...))) end\n"
                      "  return table.concat(t, ' | ') end\n"
                      "function prog(t) return tostring(t.done) .. ',' .. tostring(t.error) end\n"
                      "L = trw.Leaderboard"),
                  "");
    }
    ~SteamStatsTest() override {
        // Taken down against the order of creation: boards were made from stats and core, stats
        // from core, and the core was started on the configuration in block, which is freed after
        // it.
        steam::destroy_leaderboards(boards);
        steam::destroy_stats(stats);
        core.reset();
        if (block) memory_globals::default_allocator().deallocate(block);
        std::filesystem::remove_all(root);
    }
    void expect_evals(const std::vector<std::pair<const char *, std::string>> &snippets) {
        // The snippets share one script environment and run in order, so each sees the stats and
        // tokens the earlier ones left behind.
        for (const auto &s : snippets)
            EXPECT_EQ(eval(s.first), s.second) << s.first;
    }

    CapturedLog log;
    SteamWorld steam;
    std::filesystem::path root;
    steamlo::UserContext *user = nullptr;
    std::unique_ptr<ScopedSteamUser> scope;
    void *block = nullptr;
    std::unique_ptr<steam::SteamCoreImpl> core;
    steam::SteamStats *stats = nullptr;
    steam::SteamLeaderboards *boards = nullptr;
};

} // namespace

// Tokens count up from 0, one for each call that stores: the first set gives 0, unlock('B') 1,
// unlock() 2, and reset takes 3, which shows in the later set giving 4. Calls that fail use up no
// number.
TEST_F(SteamStatsTest, SetGetUnlockAndFollowTheTokens) {
    start();
    SteamAPI_RunCallbacks();
    EXPECT_TRUE(log.contains("RequestCurrentStats success: true"));
    // A failing call keeps what it did before the bad name: kills becomes 1 although 'nothing'
    // fails, and A is unlocked although 'C' does not exist. kills is an int stat, so 3.7 reads
    // back as 3. reset() zeroes kills but leaves A unlocked.
    expect_evals({
        {"return all(S.set('kills', 3.7, 'distance', 2.5))", "0"},
        {"return prog(S.progress(0))", "nil,nil"},
        {"return all(S.get('kills'), S.get('distance'))", "3 | 2.5"},
        {"return all(S.set('kills', 1, 'nothing', 2))", "nil | Failed setting stat nothing"},
        {"return all(S.get('kills'))", "1"},
        {"return all(S.get('nothing'))", "nil | Failed getting stat nothing"},
        {"return (select(2, pcall(S.set, 'distance', -math.huge)):find('Invalid float in get_float.', 1, "
         "true)) ~= nil",
         "true"},
        {"return all(A.unlock('A', 'C'))", "nil | Failed setting achivement C"},
        {"return all(A.unlocked('A'), A.unlocked('B'))", "true | false"},
        {"return all(A.unlocked('C'))", "nil | Cannot get state of achievement C"},
        {"return all(A.unlock('B'))", "1"},
        {"return all(A.unlock())", "2"},
        {"return all(A.close(5))", ""},
        {"S.reset() return all(S.get('kills'), A.unlocked('A'))", "0 | true"},
        {"return prog(A.progress(99))", "nil,nil"},
    });
    // The hook fails the next store only, so it is set right before the set that gets token 4.
    steamlo::hooks::fail_next_store(user->id, 2);
    EXPECT_EQ(eval("return all(S.set('kills', 9))"), "4");
    SteamAPI_RunCallbacks();
    // A failed store still counts as done: token 4 gives true,failed while 0, 1 and 3 give
    // true,nil. Both modules read the same tokens, as 3 came from S.reset and is read through
    // A.progress.
    expect_evals({
        {"return prog(S.progress(0)), prog(A.progress(1))", "true,nil"},
        {"return prog(A.progress(1)) .. ' ' .. prog(A.progress(3)) .. ' ' .. prog(S.progress(4))",
         "true,nil true,nil true,failed"},
    });
    EXPECT_TRUE(log.contains("UserStatsStored success: false"));
    EXPECT_TRUE(log.contains("UserAchievement A, current progress: 0, max progress: 0"));
    EXPECT_TRUE(log.contains("UserAchievement B, current progress: 0, max progress: 0"));
}

TEST_F(SteamStatsTest, TokensExpireAfterTheRingAndOtherGamesChangeNothing) {
    start();
    // The stores give tokens 0 to 199. The handler is then called directly, so the test picks each
    // result. An answer carries no token and is matched by order: the one with i = 10 belongs to
    // token 10.
    for (int i = 0; i < 200; ++i)
        stats->store_stats();
    for (u32 i = 0; i < 150; ++i) {
        UserStatsStored_t r = {core->game_id(), i == 10 || i == 100 ? 2 : 1};
        stats->on_stored(&r);
    }
    const std::string before = log.text;
    UserStatsStored_t other = {core->game_id() + 1, 1};
    stats->on_stored(&other);
    UserAchievementStored_t other_achievement = {core->game_id() + 1, 0, "X", 1, 2};
    stats->on_achievement(&other_achievement);
    EXPECT_EQ(log.text, before) << "another game's callbacks log nothing";
    EXPECT_EQ(stats->completed, 150u);
    // With 150 answers in, token 100 lies 50 back and its failure is still known, while token 10
    // lies 140 back and is forgotten. A script sees an expired token as done without an error,
    // even though the store of token 10 failed.
    EXPECT_EQ(stats->status(10), steam::SteamStats::EXPIRED);
    EXPECT_EQ(stats->status(100), steam::SteamStats::FAILED);
    EXPECT_EQ(stats->status(101), steam::SteamStats::SUCCEEDED);
    EXPECT_EQ(stats->status(160), steam::SteamStats::PENDING);
    EXPECT_EQ(eval("return prog(S.progress(10)) .. ' ' .. prog(S.progress(160))"), "true,nil nil,nil");
}

TEST_F(SteamStatsTest, WithoutTheInterfaceThereIsNoService) {
    // Withheld before the service starts: no service, and the modules are not registered.
    root = std::filesystem::temp_directory_path() / ("steam_stats_none_" + std::to_string(getpid()));
    user = &steam.add_user("bo", 6, 480);
    // start() does not fit here, since the interface has to be withheld between adding the user
    // and creating the service.
    steamlo::hooks::withhold(*user, steamlo::INTERFACE_USER_STATS);
    scope = std::make_unique<ScopedSteamUser>(*user);
    ConfigValue config(memory_globals::default_allocator());
    block = make_const_config(memory_globals::default_allocator(), config).pointer;
    core = std::make_unique<steam::SteamCoreImpl>();
    ASSERT_TRUE(core->early_init(ConstConfigItem::root(block)));
    EXPECT_EQ(steam::create_stats(core.get()), nullptr);
    EXPECT_TRUE(log.contains("Steam statistics failed, will be disabled."));
    steam::load_stats_api(*env, nullptr);
    EXPECT_EQ(eval("return tostring(trw.Achievement) .. tostring(trw.Stats)"), "nilnil");
}

// The script calls return tokens that progress() looks up. transaction_status tells whether the
// work is finished and work_status how it went, so a board that does not exist ends as
// done/failed.
TEST_F(SteamStatsTest, LeaderboardTransactionsUploadAndDownloadWithTemplates) {
    start();
    SteamAPI_RunCallbacks();
    ASSERT_EQ(run("t = {L.init_leaderboards({'best', 'best'})}"), "");
    SteamAPI_RunCallbacks();
    // t[4] gives a template without data, t[6] takes its score from the stat kills, and t[7] names
    // a stat that does not exist, which leaves progress() nothing to find.
    ASSERT_EQ(run("t[2] = L.register_score('best', 100)\n"
                  "T = {L.BOOL, L.INT(5), L.STRING(3)}\n"
                  "t[3] = L.register_score('best', 100, L.FORCE_UPDATE, T, {true, -3, 'ab'})\n"
                  "t[4] = L.register_score('best', 90, {L.BOOL})\n"
                  "t[5] = L.register_score('missing', 1)\n"
                  "t[6] = L.register_score('best', 'kills')\n"
                  "t[7] = L.register_score('best', 'nothing')\n"
                  "function st(k) local p = L.progress(t[k]) return p and p.transaction_status .. '/' .. "
                  "p.work_status end"),
              "");
    expect_evals({
        {"return st(1) .. ' ' .. st(2) .. ' ' .. st(3)",
         "done/succeeded commited/commited commited/commited"},
        {"return pcall(L.register_score, 'best', 1, T, 5)", "false"},
    });
    EXPECT_FALSE(log.contains("Status for transaction not found!"));
    EXPECT_EQ(eval("return st(7)"), "nil");
    EXPECT_TRUE(log.contains("Failed to get score from stat `nothing`"));
    EXPECT_TRUE(log.contains("Status for transaction not found!"));
    SteamAPI_RunCallbacks();
    SteamAPI_RunCallbacks();
    expect_evals({
        {"return st(1) .. ' ' .. st(2) .. ' ' .. st(3) .. ' ' .. st(4)",
         "done/succeeded done/succeeded done/succeeded done/succeeded"},
        {"return st(5) .. ' ' .. st(6)", "done/failed done/succeeded"},
    });
    EXPECT_TRUE(log.contains("Failed to acquire handle for leaderboard") == false);
    ASSERT_EQ(run("d = {L.ranking_range('best', 1, 10, T), L.ranking_around_self('best', 2, 3),\n"
                  "  L.ranking_for_friends('best'), L.ranking_range('best', 1, 10)}"),
              "");
    SteamAPI_RunCallbacks();
    // The entry comes from t[3]: the forced upload put 100 with its data on the board, and neither
    // the later 90 of t[4] nor the 0 from kills replaced it. d[4] asked without a template, so its
    // entry has an empty data table.
    expect_evals({
        {"local p = L.progress(d[1]) local e = p.scores[1]\n"
         "return p.work_status .. ' ' .. p.total_scores .. ' ' .. p.leaderboard_entry_count .. ' ' .. e.name "
         ".. ' ' ..\n"
         "  e.global_rank .. ' ' .. e.score .. ' ' .. table.concat({tostring(e.data[1]), e.data[2], "
         "e.data[3]}, ',')",
         "succeeded 1 1 ana 1 100 true,-3,ab"},
        {"return next(L.progress(d[4]).scores[1].data)", "nil"},
        {"L.close(d[1]) return L.progress(d[1])", "nil"},
    });
    // I/O failures of an upload and of a download show in the statuses only.
    steamlo::hooks::fail_next_board_call(user->id);
    ASSERT_EQ(run("f = {L.register_score('best', 1)}"), "");
    SteamAPI_RunCallbacks();
    // The hook fails one call, so it is set again for the download. A failed download still has a
    // scores table, but an empty one.
    steamlo::hooks::fail_next_board_call(user->id);
    ASSERT_EQ(run("f[2] = L.ranking_for_friends('best')"), "");
    SteamAPI_RunCallbacks();
    expect_evals({
        {"local a, b = L.progress(f[1]), L.progress(f[2])\n"
         "return a.transaction_status .. '/' .. a.work_status .. ' ' .. b.transaction_status .. '/' .. "
         "b.work_status ..\n"
         "  ' ' .. #b.scores .. ' ' .. b.total_scores",
         "done/failed done/failed 0 0"},
    });
    const auto lines = SteamWorld::recorded(*user);
    auto has = [&](const char *line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("FindLeaderboard best")), 1)
        << "cached after one";
    // The numbers are method, score and detail count. Method 1 keeps the best score and 2 forces
    // the update. Only t[3] sent data, packed into 2 words; the bare template of t[4] sends none.
    EXPECT_TRUE(has("UploadLeaderboardScore best 1 100 0"));
    EXPECT_TRUE(has("UploadLeaderboardScore best 2 100 2"));
    EXPECT_TRUE(has("UploadLeaderboardScore best 1 90 0"));
    // The numbers are request kind, start and end. The script's range 1 to 10 is asked for with
    // end 11, 2 above and 3 below the player become -2 and 3, and friends are asked for as 1 to
    // 1000.
    EXPECT_TRUE(has("DownloadLeaderboardEntries best 0 1 11"));
    EXPECT_TRUE(has("DownloadLeaderboardEntries best 1 -2 3"));
    EXPECT_TRUE(has("DownloadLeaderboardEntries best 2 1 1000"));
}
