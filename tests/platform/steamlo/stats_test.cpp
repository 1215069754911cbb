// Statistics and achievements over the files of one root: the app's schema and each user's values.
#include "steamlo/hooks.h"
#include "support/steam/steam_world.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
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
    ~StatsRoot() { std::filesystem::remove_all(root); }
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

namespace {

// The last result of one kind of call.
template <typename Param> struct LastResult {
    SteamCallResult<LastResult, Param> result;
    Param seen = {};
    int count = 0;
    void wait(SteamAPICall_t call) {
        ASSERT_NE(call, 0u);
        result.set(call, this, &LastResult::on);
        SteamAPI_RunCallbacks();
        ASSERT_EQ(count, 1);
        count = 0;
    }
    void on(Param *p, bool) {
        seen = *p;
        ++count;
    }
};

} // namespace

TEST(SteamloStats, LeaderboardsAreSharedKeepTheBestAndDownloadByRequestType) {
    StatsRoot files;
    mkdir((files.root + "/8").c_str(), 0700);
    mkdir((files.root + "/8/userdata").c_str(), 0700);
    mkdir((files.root + "/leaderboards").c_str(), 0700);
    files.write("stats_schema", "leaderboard best\nint kills\n");
    files.write("leaderboards/best", "99 50 1 2\nbogus\n98 70\n");
    SteamWorld world;
    UserContext &ana = world.add_user("ana", 7, 480, (files.root + "/7/userdata").c_str());
    UserContext &ben = world.add_user("ben", 8, 480, (files.root + "/8/userdata").c_str());
    LastResult<LeaderboardFindResult_t> found;
    LastResult<LeaderboardScoreUploaded_t> uploaded;
    LastResult<LeaderboardScoresDownloaded_t> downloaded;
    u64 board = 0;
    for (UserContext *u : {&ana, &ben}) {
        ScopedSteamUser scope(*u);
        ISteamUserStats *s = SteamUserStats();
        ASSERT_TRUE(s->RequestCurrentStats());
        found.wait(s->FindLeaderboard("kills"));
        EXPECT_EQ(found.seen.found, 0) << "a stat is no board";
        found.wait(s->FindLeaderboard("best"));
        ASSERT_EQ(found.seen.found, 1);
        board = found.seen.board;
        const int32_t details[2] = {7, -8};
        uploaded.wait(s->UploadLeaderboardScore(board, UPLOAD_KEEP_BEST, u == &ana ? 60 : 80, details, 2));
        EXPECT_EQ(uploaded.seen.success, 1);
        EXPECT_EQ(uploaded.seen.score_changed, 1);
    }
    ScopedSteamUser scope(ana);
    ISteamUserStats *s = SteamUserStats();
    uploaded.wait(s->UploadLeaderboardScore(board, UPLOAD_KEEP_BEST, 10, nullptr, 0));
    EXPECT_EQ(uploaded.seen.score_changed, 0) << "keep-best keeps 60";
    EXPECT_EQ(uploaded.seen.rank_new, 3);
    EXPECT_EQ(s->UploadLeaderboardScore(board, UPLOAD_FORCE, 1, nullptr, 65), 0u) << "more than 64 details";
    EXPECT_EQ(s->GetLeaderboardEntryCount(board), 4);

    struct Case {
        uint32_t request;
        int32_t start, end;
        std::vector<int32_t> scores;
    } cases[] = {
        {BOARD_GLOBAL, 1, 2, {80, 70}},
        {BOARD_GLOBAL, 2, 10, {70, 60, 50}},
        {BOARD_AROUND_USER, -1, 1, {70, 60, 50}},
        {BOARD_FRIENDS, 1, 1000, {60}},
        {9, 1, 10, {}},
    };
    for (const Case &c : cases) {
        downloaded.wait(s->DownloadLeaderboardEntries(board, c.request, c.start, c.end));
        std::vector<int32_t> scores;
        for (int32_t i = 0; i < downloaded.seen.count; ++i) {
            LeaderboardEntry_t e;
            int32_t details[1] = {};
            ASSERT_TRUE(s->GetDownloadedLeaderboardEntry(downloaded.seen.entries, i, &e, details, 1));
            scores.push_back(e.score);
            if (e.score == 60) {
                EXPECT_EQ(e.user, ana.id);
                EXPECT_EQ(e.details, 2);
                EXPECT_EQ(details[0], 7) << "no more than the room given";
            }
        }
        EXPECT_EQ(scores, c.scores) << c.request << " " << c.start;
        LeaderboardEntry_t e;
        EXPECT_FALSE(
            s->GetDownloadedLeaderboardEntry(downloaded.seen.entries, downloaded.seen.count, &e, nullptr, 0));
    }
    const auto lines = SteamWorld::recorded(ana);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "DownloadLeaderboardEntries best 1 -1 1"), lines.end());
    uploaded.wait(s->UploadLeaderboardScore(board, UPLOAD_FORCE, 5, nullptr, 0));
    EXPECT_EQ(uploaded.seen.rank_new, 4) << "force replaces a better score";
}
