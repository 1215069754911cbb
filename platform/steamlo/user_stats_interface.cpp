// ISteamUserStats: every method one request of the calling user.
#include "steamlo/client.h"
#include "steamlo/ops.h"

#include <cstring>

using namespace steamlo;

namespace {

bool named_call(UserContext *context, u16 op, const char *name, Reply &reply, u8 form = 0, u32 bits = 0) {
    if (!name || strnlen(name, STAT_NAME_LIMIT) >= STAT_NAME_LIMIT) return false;
    Request r(op);
    r.text(name, STAT_NAME_LIMIT);
    r.u8_(form);
    r.u32_(bits);
    return context->call(r, reply);
}

bool answered(Reply &reply, u32 *bits) {
    const u8 ok = reply.fields.u8_();
    const u32 value = reply.fields.u32_();
    if (!reply.fields.done() || !ok) return false;
    if (bits) *bits = value;
    return true;
}

} // namespace

bool ISteamUserStats::RequestCurrentStats() {
    Reply reply;
    Request r(OP_REQUEST_STATS);
    return context->call(r, reply);
}

bool ISteamUserStats::GetStat(const char *name, int32_t *value) {
    Reply reply;
    u32 bits;
    if (!value || !named_call(context, OP_GET_STAT, name, reply, STAT_FORM_INT) || !answered(reply, &bits))
        return false;
    *value = int32_t(bits);
    return true;
}

bool ISteamUserStats::GetStat(const char *name, float *value) {
    Reply reply;
    u32 bits;
    if (!value || !named_call(context, OP_GET_STAT, name, reply, STAT_FORM_FLOAT) || !answered(reply, &bits))
        return false;
    memcpy(value, &bits, sizeof bits);
    return true;
}

bool ISteamUserStats::SetStat(const char *name, int32_t value) {
    Reply reply;
    return named_call(context, OP_SET_STAT, name, reply, STAT_FORM_INT, u32(value)) &&
           answered(reply, nullptr);
}

bool ISteamUserStats::SetStat(const char *name, float value) {
    Reply reply;
    u32 bits;
    memcpy(&bits, &value, sizeof bits);
    return named_call(context, OP_SET_STAT, name, reply, STAT_FORM_FLOAT, bits) && answered(reply, nullptr);
}

bool ISteamUserStats::GetAchievement(const char *name, bool *achieved) {
    Reply reply;
    u32 bits;
    if (!achieved || !named_call(context, OP_GET_ACHIEVEMENT, name, reply) || !answered(reply, &bits))
        return false;
    *achieved = bits != 0;
    return true;
}

bool ISteamUserStats::SetAchievement(const char *name) {
    Reply reply;
    return named_call(context, OP_SET_ACHIEVEMENT, name, reply) && answered(reply, nullptr);
}

bool ISteamUserStats::StoreStats() {
    Reply reply;
    Request r(OP_STORE_STATS);
    return context->call(r, reply) && answered(reply, nullptr);
}

bool ISteamUserStats::ResetAllStats(bool achievements_too) {
    Reply reply;
    Request r(OP_RESET_STATS);
    r.u8_(achievements_too);
    return context->call(r, reply) && answered(reply, nullptr);
}

SteamAPICall_t ISteamUserStats::FindLeaderboard(const char *name) {
    if (!name || strnlen(name, STAT_NAME_LIMIT) >= STAT_NAME_LIMIT) return 0;
    Reply reply;
    Request r(OP_FIND_LEADERBOARD);
    r.text(name, STAT_NAME_LIMIT);
    if (!context->call(r, reply)) return 0;
    const u64 call = reply.fields.u64_();
    return reply.fields.done() ? call : 0;
}

SteamAPICall_t ISteamUserStats::UploadLeaderboardScore(uint64_t board, uint32_t method, int32_t score,
                                                       const int32_t *details, int32_t count) {
    if (count < 0 || u32(count) > MAX_BOARD_DETAILS || (count && !details)) return 0;
    Reply reply;
    Request r(OP_UPLOAD_SCORE);
    r.u64_(board);
    r.u32_(method);
    r.i32_(score);
    r.u32_(u32(count));
    for (int32_t i = 0; i < count; ++i)
        r.i32_(details[i]);
    if (!context->call(r, reply)) return 0;
    const u64 call = reply.fields.u64_();
    return reply.fields.done() ? call : 0;
}

SteamAPICall_t ISteamUserStats::DownloadLeaderboardEntries(uint64_t board, uint32_t request, int32_t start,
                                                           int32_t end) {
    Reply reply;
    Request r(OP_DOWNLOAD_ENTRIES);
    r.u64_(board);
    r.u32_(request);
    r.i32_(start);
    r.i32_(end);
    if (!context->call(r, reply)) return 0;
    const u64 call = reply.fields.u64_();
    return reply.fields.done() ? call : 0;
}

bool ISteamUserStats::GetDownloadedLeaderboardEntry(uint64_t entries, int32_t index,
                                                    LeaderboardEntry_t *entry, int32_t *details,
                                                    int32_t max) {
    if (!entry) return false;
    Reply reply;
    Request r(OP_DOWNLOADED_ENTRY);
    r.u64_(entries);
    r.i32_(index);
    if (!context->call(r, reply)) return false;
    WireReader &in = reply.fields;
    const u8 ok = in.u8_();
    LeaderboardEntry_t e = {};
    e.user = in.u64_();
    e.global_rank = in.i32_();
    e.score = in.i32_();
    const u32 n = in.u32_();
    if (n > MAX_BOARD_DETAILS) return false;
    i32 got[MAX_BOARD_DETAILS];
    for (u32 i = 0; i < n; ++i)
        got[i] = in.i32_();
    if (!in.done() || !ok) return false;
    // The count tells what the entry holds; only what fits is written.
    e.details = i32(n);
    const u32 room = details && max > 0 ? (u32(max) < n ? u32(max) : n) : 0;
    if (room) memcpy(details, got, room * sizeof(i32));
    *entry = e;
    return true;
}

int32_t ISteamUserStats::GetLeaderboardEntryCount(uint64_t board) {
    Reply reply;
    Request r(OP_BOARD_ENTRY_COUNT);
    r.u64_(board);
    if (!context->call(r, reply)) return 0;
    const i32 n = reply.fields.i32_();
    return reply.fields.done() ? n : 0;
}
