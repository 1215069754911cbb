#pragma once
// Statistics and achievements over files: ROOT/stats_schema names the app's stats ("int NAME",
// "float NAME", "achievement NAME", "leaderboard NAME"); ROOT/<account>/stats keeps a user's values.
#include "steamlo/steam_types.h"

namespace steamlo {
struct UserContext;

enum : uint32_t {
    STAT_NAME_LIMIT = 128, // terminator included
    MAX_STATS = 256,       // schema entries; further lines are refused
    MAX_STATS_FILE = 64 * 1024,
    MAX_BOARD_DETAILS = 64,
    MAX_BOARD_ROWS = 256, // entries kept per leaderboard; the lowest scores go
};
enum UploadMethod : uint32_t { UPLOAD_KEEP_BEST = 1, UPLOAD_FORCE = 2 };
enum BoardRequest : uint32_t { BOARD_GLOBAL = 0, BOARD_AROUND_USER = 1, BOARD_FRIENDS = 2 };
enum StatForm : uint8_t {
    STAT_FORM_INT = 0,
    STAT_FORM_FLOAT = 1,
    STAT_FORM_ACHIEVEMENT = 2,
    STAT_FORM_BOARD = 3
};
} // namespace steamlo

struct UserStatsReceived_t {
    static constexpr int32_t callback_id = 1101;
    uint64_t game_id;
    int32_t result; // 1: ok
    uint64_t user;
};
struct UserStatsStored_t {
    static constexpr int32_t callback_id = 1102;
    uint64_t game_id;
    int32_t result; // 1: ok; 2 fail
};
struct UserAchievementStored_t {
    static constexpr int32_t callback_id = 1103;
    uint64_t game_id;
    uint8_t group_achievement;
    char achievement_name[128];
    uint32_t current_progress;
    uint32_t max_progress;
};

struct LeaderboardFindResult_t {
    static constexpr int32_t callback_id = 1104;
    uint64_t board; // 0 when not found
    uint8_t found;
};
struct LeaderboardScoresDownloaded_t {
    static constexpr int32_t callback_id = 1105;
    uint64_t board;
    uint64_t entries;
    int32_t count;
};
struct LeaderboardScoreUploaded_t {
    static constexpr int32_t callback_id = 1106;
    uint8_t success;
    uint64_t board;
    int32_t score;
    uint8_t score_changed;
    int32_t rank_new;
    int32_t rank_previous;
};
struct LeaderboardEntry_t {
    uint64_t user;
    int32_t global_rank;
    int32_t score;
    int32_t details;
    uint64_t ugc;
};

class ISteamUserStats {
public:
    explicit ISteamUserStats(steamlo::UserContext &context) : context(&context) {}
    // Loads the user's values; 1101 follows.
    bool RequestCurrentStats();
    // Names outside the schema, or of the other form, fail.
    bool GetStat(const char *name, int32_t *value);
    bool GetStat(const char *name, float *value);
    bool SetStat(const char *name, int32_t value);
    bool SetStat(const char *name, float value);
    bool GetAchievement(const char *name, bool *achieved);
    bool SetAchievement(const char *name);
    // Writes the values; 1102 follows, then 1103 per achievement set since the last store.
    bool StoreStats();
    bool ResetAllStats(bool achievements_too);

    // Leaderboards of the schema, shared by the app's users (ROOT/leaderboards/NAME).
    SteamAPICall_t FindLeaderboard(const char *name);
    SteamAPICall_t UploadLeaderboardScore(uint64_t board, uint32_t method, int32_t score,
                                          const int32_t *details, int32_t count);
    SteamAPICall_t DownloadLeaderboardEntries(uint64_t board, uint32_t request, int32_t start, int32_t end);
    // Never more than `max` (and 64) details are written.
    bool GetDownloadedLeaderboardEntry(uint64_t entries, int32_t index, LeaderboardEntry_t *entry,
                                       int32_t *details, int32_t max);
    int32_t GetLeaderboardEntryCount(uint64_t board);

private:
    steamlo::UserContext *context;
};
