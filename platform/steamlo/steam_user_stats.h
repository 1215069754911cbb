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
};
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

private:
    steamlo::UserContext *context;
};
