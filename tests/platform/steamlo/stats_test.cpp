// Statistics and achievements over the files of one root: the app's schema and each user's values.
#include "steamlo/hooks.h"
#include "support/steam/steam_world.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarrowen::test;
using namespace steamlo;

namespace {

struct StatsRoot {
    std::string root;
    StatsRoot() {
        char t[] = "/tmp/steamlo_stats_XXXXXX";
        root = mkdtemp(t);
        mkdir((root + "/7").c_str(), 0700);
        mkdir((root + "/7/userdata").c_str(), 0700);
    }
    ~StatsRoot() {
        unlink((root + "/stats_schema").c_str());
        unlink((root + "/7/stats").c_str());
        rmdir((root + "/7/userdata").c_str());
        rmdir((root + "/7").c_str());
        rmdir(root.c_str());
    }
    void write(const std::string &name, const std::string &text) { std::ofstream(root + "/" + name) << text; }
    std::string read(const std::string &name) {
        std::ostringstream s;
        s << std::ifstream(root + "/" + name).rdbuf();
        return s.str();
    }
};

} // namespace

TEST(SteamloStats, SchemaFormsStoreAndReadBack) {
    StatsRoot files;
    files.write("stats_schema", "int kills\nfloat distance\nachievement FIRST\nachievement SECOND\n"
                                "leaderboard best\nbogus line\nint bad name\n");
    files.write("7/stats", "kills 3\nunknown 4\nFIRST x\n");
    SteamWorld world;
    UserContext &ana = world.add_user("ana", 7, 480, (files.root + "/7/userdata").c_str());
    CallbackLog<UserStatsReceived_t> received(ana);
    CallbackLog<UserStatsStored_t> stored(ana);
    CallbackLog<UserAchievementStored_t> achieved(ana);
    ScopedSteamUser scope(ana);
    ISteamUserStats *stats = SteamUserStats();
    ASSERT_NE(stats, nullptr);
    int32_t i = 0;
    float f = 0;
    bool a = true;
    EXPECT_FALSE(stats->GetStat("kills", &i)) << "nothing before the request";
    ASSERT_TRUE(stats->RequestCurrentStats());
    SteamAPI_RunCallbacks();
    ASSERT_EQ(received.seen.size(), 1u);
    EXPECT_EQ(received.seen[0].game_id, 480u);
    EXPECT_EQ(received.seen[0].result, 1);
    EXPECT_TRUE(stats->GetStat("kills", &i));
    EXPECT_EQ(i, 3);
    EXPECT_FALSE(stats->GetStat("kills", &f)) << "the other form";
    EXPECT_FALSE(stats->GetStat("distance", &i));
    EXPECT_FALSE(stats->GetStat("unknown", &i));
    EXPECT_FALSE(stats->GetStat("best", &i)) << "a board is no stat";
    EXPECT_FALSE(stats->SetStat("bogus", 1));
    EXPECT_TRUE(stats->SetStat("kills", 12));
    EXPECT_TRUE(stats->SetStat("distance", 2.5f));
    EXPECT_FALSE(stats->SetStat("distance", 2));
    EXPECT_TRUE(stats->GetAchievement("FIRST", &a));
    EXPECT_FALSE(a) << "the damaged value line was refused";
    EXPECT_FALSE(stats->GetAchievement("kills", &a));
    EXPECT_TRUE(stats->SetAchievement("FIRST"));
    EXPECT_FALSE(stats->SetAchievement("THIRD"));
    ASSERT_TRUE(stats->StoreStats());
    ASSERT_TRUE(stats->StoreStats());
    SteamAPI_RunCallbacks();
    ASSERT_EQ(stored.seen.size(), 2u);
    EXPECT_EQ(stored.seen[0].result, 1);
    ASSERT_EQ(achieved.seen.size(), 1u) << "an unlock is announced once";
    EXPECT_STREQ(achieved.seen[0].achievement_name, "FIRST");
    EXPECT_EQ(files.read("7/stats"), "kills 12\ndistance 2.5\nFIRST 1\nSECOND 0\n");

    // A new request reads the stored values back.
    ASSERT_TRUE(stats->RequestCurrentStats());
    EXPECT_TRUE(stats->GetStat("distance", &f));
    EXPECT_EQ(f, 2.5f);
    EXPECT_TRUE(stats->GetAchievement("FIRST", &a));
    EXPECT_TRUE(a);

    // A failing store is answered; a reset keeps achievements unless asked.
    ASSERT_TRUE(hooks::fail_next_store(ana.id, 2));
    ASSERT_TRUE(stats->ResetAllStats(false));
    SteamAPI_RunCallbacks();
    EXPECT_EQ(stored.seen.back().result, 2);
    EXPECT_TRUE(stats->GetStat("kills", &i));
    EXPECT_EQ(i, 0);
    EXPECT_TRUE(stats->GetAchievement("FIRST", &a));
    EXPECT_TRUE(a);
    ASSERT_TRUE(stats->ResetAllStats(true));
    SteamAPI_RunCallbacks();
    EXPECT_EQ(stored.seen.back().result, 1);
    EXPECT_EQ(files.read("7/stats"), "kills 0\ndistance 0\nFIRST 0\nSECOND 0\n");

    hooks::withhold(ana, INTERFACE_USER_STATS);
    EXPECT_EQ(SteamUserStats(), nullptr);
    EXPECT_EQ(find_interface("STEAMUSERSTATS_INTERFACE_VERSION011"), nullptr);
}
