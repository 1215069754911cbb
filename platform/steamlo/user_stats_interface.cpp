// ISteamUserStats: every method one request of the calling user.
#include "steamlo/op_calls.h"
#include "steamlo/stats_layouts.h"

#include <cstring>

using namespace steamlo;

namespace {

bool name_fits(const char *name) {
    return name && strnlen(name, STAT_NAME_LIMIT) < STAT_NAME_LIMIT;
}

// The stat op's answer: true when it ran, with the bits it read.
template <typename Op>
bool stat_call(UserContext *context, const char *name, u32 *bits, u8 form = 0, u32 value = 0) {
    StatReply answer;
    if (!name_fits(name) || !ask_op(*context, Op{{name}, form, value}, answer) || !answer.ok) return false;
    if (bits) *bits = answer.bits;
    return true;
}

template <typename Op> bool stat_store(UserContext *context, const Op &op) {
    StatReply answer;
    return ask_op(*context, op, answer) && answer.ok;
}

} // namespace

bool ISteamUserStats::RequestCurrentStats() {
    Reply reply;
    return call_op(*context, RequestStatsRequest{}, reply);
}

bool ISteamUserStats::GetStat(const char *name, int32_t *value) {
    u32 bits;
    if (!value || !stat_call<GetStatRequest>(context, name, &bits, STAT_FORM_INT)) return false;
    *value = int32_t(bits);
    return true;
}

bool ISteamUserStats::GetStat(const char *name, float *value) {
    u32 bits;
    if (!value || !stat_call<GetStatRequest>(context, name, &bits, STAT_FORM_FLOAT)) return false;
    memcpy(value, &bits, sizeof bits);
    return true;
}

bool ISteamUserStats::SetStat(const char *name, int32_t value) {
    return stat_call<SetStatRequest>(context, name, nullptr, STAT_FORM_INT, u32(value));
}

bool ISteamUserStats::SetStat(const char *name, float value) {
    u32 bits;
    memcpy(&bits, &value, sizeof bits);
    return stat_call<SetStatRequest>(context, name, nullptr, STAT_FORM_FLOAT, bits);
}

bool ISteamUserStats::GetAchievement(const char *name, bool *achieved) {
    u32 bits;
    if (!achieved || !stat_call<GetAchievementRequest>(context, name, &bits)) return false;
    *achieved = bits != 0;
    return true;
}

bool ISteamUserStats::SetAchievement(const char *name) {
    return stat_call<SetAchievementRequest>(context, name, nullptr);
}

bool ISteamUserStats::StoreStats() {
    return stat_store(context, StoreStatsRequest{});
}

bool ISteamUserStats::ResetAllStats(bool achievements_too) {
    return stat_store(context, ResetStatsRequest{achievements_too});
}

SteamAPICall_t ISteamUserStats::FindLeaderboard(const char *name) {
    if (!name_fits(name)) return 0;
    return reply_value<u64>(*context, FindLeaderboardRequest{{name}});
}

SteamAPICall_t ISteamUserStats::UploadLeaderboardScore(uint64_t board, uint32_t method, int32_t score,
                                                       const int32_t *details, int32_t count) {
    if (count < 0 || u32(count) > MAX_BOARD_DETAILS || (count && !details)) return 0;
    UploadScoreRequest r{board, method, score, {}};
    r.details.count = u32(count);
    if (count) memcpy(r.details.items, details, u32(count) * sizeof(i32));
    return reply_value<u64>(*context, r);
}

SteamAPICall_t ISteamUserStats::DownloadLeaderboardEntries(uint64_t board, uint32_t request, int32_t start,
                                                           int32_t end) {
    return reply_value<u64>(*context, DownloadEntriesRequest{board, request, start, end});
}

bool ISteamUserStats::GetDownloadedLeaderboardEntry(uint64_t entries, int32_t index,
                                                    LeaderboardEntry_t *entry, int32_t *details,
                                                    int32_t max) {
    if (!entry) return false;
    DownloadedEntryReply answer;
    if (!ask_op(*context, DownloadedEntryRequest{entries, index}, answer) || !answer.ok) return false;
    LeaderboardEntry_t e = {};
    e.user = answer.user;
    e.global_rank = answer.rank;
    e.score = answer.score;
    // The count tells what the entry holds; only what fits is written.
    const u32 n = answer.details.count;
    e.details = i32(n);
    const u32 room = details && max > 0 ? (u32(max) < n ? u32(max) : n) : 0;
    if (room) memcpy(details, answer.details.items, room * sizeof(i32));
    *entry = e;
    return true;
}

int32_t ISteamUserStats::GetLeaderboardEntryCount(uint64_t board) {
    return reply_value<i32>(*context, BoardEntryCountRequest{board});
}
