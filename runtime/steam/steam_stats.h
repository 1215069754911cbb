#pragma once

#include "foundation/types.h"
#include "steamlo/steam_callbacks.h"
#include "steamlo/steam_user_stats.h"

namespace tarrowen::steam {

class SteamCore;

// The user's statistics and achievements, and tokens by which scripts follow their stores. Steam
// answers stores in request order, so each stored callback completes the oldest open request.
class SteamStats {
public:
    enum Status : u32 { PENDING = 0, SUCCEEDED = 1, FAILED = 2, EXPIRED = 3 };
    enum : u32 { RESULT_RING = 128 };

    explicit SteamStats(SteamCore *core);
    virtual ~SteamStats();
    SteamStats(const SteamStats &) = delete;
    SteamStats &operator=(const SteamStats &) = delete;

    virtual u32 store_stats();
    virtual u32 reset_stats(bool achievements_too);
    virtual u32 status(u32 token);

    void on_received(UserStatsReceived_t *r);
    void on_stored(UserStatsStored_t *r);
    void on_achievement(UserAchievementStored_t *r);

    SteamCore *core;
    u32 requested = 0;
    u32 completed = 0;
    u8 results[RESULT_RING] = {};
    SteamCallback<SteamStats, UserStatsReceived_t> received_callback;
    SteamCallback<SteamStats, UserStatsStored_t> stored_callback;
    SteamCallback<SteamStats, UserAchievementStored_t> achievement_callback;
};

// Started (stats requested) or null, after "Steam statistics failed, will be disabled.".
SteamStats *create_stats(SteamCore *core);
void destroy_stats(SteamStats *stats);

// The user-statistics interface; null when Steam does not give it.
ISteamUserStats *user_stats();

} // namespace tarrowen::steam
