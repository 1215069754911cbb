#include "steam/steam_stats.h"

#include "foundation/memory/arena_allocator.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/log.h"
#include "steam/steam_core.h"
#include "steamlo/steam_entry_points.h"

#include <cstdio>

namespace tarrowen::steam {

namespace {

const char *const STATS_CHANNEL = "SteamStats";

void log_info(const char *line) {
    logging::log(LOG_INFO, STATS_CHANNEL, line);
}

} // namespace

ISteamUserStats *user_stats() {
    return static_cast<ISteamUserStats *>(steamlo::find_interface("STEAMUSERSTATS_INTERFACE_VERSION011"));
}

SteamStats::SteamStats(SteamCore *core)
    : core(core), received_callback(this, &SteamStats::on_received),
      stored_callback(this, &SteamStats::on_stored), achievement_callback(this, &SteamStats::on_achievement) {
}

SteamStats::~SteamStats() {
    received_callback.unregister();
    stored_callback.unregister();
    achievement_callback.unregister();
}

u32 SteamStats::store_stats() {
    if (ISteamUserStats *s = user_stats()) s->StoreStats();
    const u32 token = requested++;
    results[token % RESULT_RING] = 1;
    return token;
}

u32 SteamStats::reset_stats(bool achievements_too) {
    if (ISteamUserStats *s = user_stats()) s->ResetAllStats(achievements_too);
    const u32 token = requested++;
    results[token % RESULT_RING] = 1;
    return token;
}

u32 SteamStats::status(u32 token) {
    if (token >= completed) return PENDING;
    if (requested - token > RESULT_RING) return EXPIRED;
    return results[token % RESULT_RING] ? SUCCEEDED : FAILED;
}

void SteamStats::on_received(UserStatsReceived_t *r) {
    if (r->game_id != core->game_id()) return;
    char line[64];
    snprintf(line, sizeof line, "RequestCurrentStats success: %s", r->result == 1 ? "true" : "false");
    log_info(line);
}

void SteamStats::on_stored(UserStatsStored_t *r) {
    if (r->game_id != core->game_id()) return;
    if (completed < requested) {
        if (requested - completed <= RESULT_RING) results[completed % RESULT_RING] = r->result == 1;
        ++completed;
    }
    char line[64];
    snprintf(line, sizeof line, "UserStatsStored success: %s", r->result == 1 ? "true" : "false");
    log_info(line);
}

void SteamStats::on_achievement(UserAchievementStored_t *r) {
    if (r->game_id != core->game_id()) return;
    char line[256];
    snprintf(line, sizeof line, "UserAchievement %.*s, current progress: %d, max progress: %d",
             int(sizeof r->achievement_name), r->achievement_name, int(r->current_progress),
             int(r->max_progress));
    log_info(line);
}

SteamStats *create_stats(SteamCore *core) {
    Allocator &a = memory_globals::application_static_allocator();
    SteamStats *stats = nullptr;
    bool started = false;
    {
        memory_globals::NewDeleteTrapOff trap_off;
        stats = make_new<SteamStats>(a, core);
        if (ISteamUserStats *s = user_stats()) started = s->RequestCurrentStats();
    }
    if (!started) {
        log_info("Steam statistics failed, will be disabled.");
        destroy_stats(stats);
        return nullptr;
    }
    return stats;
}

void destroy_stats(SteamStats *stats) {
    if (stats) make_delete(memory_globals::application_static_allocator(), stats);
}

} // namespace tarrowen::steam
