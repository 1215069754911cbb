// Statistics, achievements and store tokens over the stand-in's files.
#include "foundation/config/make_const_config.h"
#include "steam/steam_core_impl.h"
#include "steam/steam_script.h"
#include "steam/steam_stats.h"
#include "support/captured_log.h"
#include "support/script_world.h"
#include "support/steam/steam_world.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

class SteamStatsTest : public ScriptWorldTest {
protected:
    void start(bool schema = true) {
        root = std::filesystem::temp_directory_path() / ("steam_stats_" + std::to_string(getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "5" / "userdata");
        if (schema)
            std::ofstream(root / "stats_schema")
                << "int kills\nfloat distance\nachievement A\nachievement B\n";
        user = &steam.add_user("ana", 5, 480, (root / "5" / "userdata").c_str());
        scope = std::make_unique<ScopedSteamUser>(*user);
        ConfigValue config(memory_globals::default_allocator());
        block = make_const_config(memory_globals::default_allocator(), config).pointer;
        core = std::make_unique<steam::SteamCoreImpl>();
        ASSERT_TRUE(core->early_init(ConstConfigItem::root(block)));
        stats = steam::create_stats(core.get());
        steam::load_stats_api(*env, stats);
        ASSERT_EQ(run("A = trw.Achievement S = trw.Stats\n"
                      "function all(...) local t = {} for i = 1, select('#', ...) do t[i] = "
                      "tostring((select(i, ...))) end\n"
                      "  return table.concat(t, ' | ') end\n"
                      "function prog(t) return tostring(t.done) .. ',' .. tostring(t.error) end"),
                  "");
    }
    ~SteamStatsTest() override {
        steam::destroy_stats(stats);
        core.reset();
        if (block) memory_globals::default_allocator().deallocate(block);
        std::filesystem::remove_all(root);
    }
    void expect_evals(const std::vector<std::pair<const char *, std::string>> &snippets) {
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
};

} // namespace

TEST_F(SteamStatsTest, SetGetUnlockAndFollowTheTokens) {
    start();
    SteamAPI_RunCallbacks();
    EXPECT_TRUE(log.contains("RequestCurrentStats success: true"));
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
    steamlo::hooks::fail_next_store(user->id, 2);
    EXPECT_EQ(eval("return all(S.set('kills', 9))"), "4");
    SteamAPI_RunCallbacks();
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
