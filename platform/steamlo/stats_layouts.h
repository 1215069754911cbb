#pragma once
// The statistics', achievements' and leaderboards' requests and replies (fields.h): ISteamUserStats
// (user_stats_interface.cpp) writes them and the core (core_stats.cpp) reads them.
#include "steamlo/fields.h"
#include "steamlo/ops.h"
#include "steamlo/steam_user_stats.h"

namespace steamlo {

using RequestStatsRequest = BareRequest<OP_REQUEST_STATS>; // -> nothing (1101 follows)

// A stat or achievement by name: its form (StatForm; the achievement ops ignore it) and the bits
// a set writes -> StatReply.
template <u16 OP> struct StatRequest {
    static constexpr u16 op = OP;
    Text<STAT_NAME_LIMIT> name;
    u8 form = 0;
    u32 bits = 0;
    template <typename F> void fields(F &&f) { f(name), f(form), f(bits); }
};
using GetStatRequest = StatRequest<OP_GET_STAT>;
using SetStatRequest = StatRequest<OP_SET_STAT>;
using GetAchievementRequest = StatRequest<OP_GET_ACHIEVEMENT>;
using SetAchievementRequest = StatRequest<OP_SET_ACHIEVEMENT>;

// Whether the op could run; the value a get read (0 otherwise).
struct StatReply {
    u8 ok = 0;
    u32 bits = 0;
    template <typename F> void fields(F &&f) { f(ok), f(bits); }
};

using StoreStatsRequest =
    BareRequest<OP_STORE_STATS>; // -> StatReply (1102 follows, then 1103 per new achievement)
struct ResetStatsRequest {       // -> StatReply (stored at once: 1102 follows)
    static constexpr u16 op = OP_RESET_STATS;
    u8 achievements_too = 0;
    template <typename F> void fields(F &&f) { f(achievements_too); }
};

struct FindLeaderboardRequest { // -> CallReply (1104)
    static constexpr u16 op = OP_FIND_LEADERBOARD;
    Text<STAT_NAME_LIMIT> name;
    template <typename F> void fields(F &&f) { f(name); }
};

struct UploadScoreRequest { // -> CallReply (1106)
    static constexpr u16 op = OP_UPLOAD_SCORE;
    u64 board = 0;
    u32 method = 0; // UploadMethod
    i32 score = 0;
    List<i32, MAX_BOARD_DETAILS> details;
    template <typename F> void fields(F &&f) { f(board), f(method), f(score), f(details); }
};

struct DownloadEntriesRequest { // -> CallReply (1105)
    static constexpr u16 op = OP_DOWNLOAD_ENTRIES;
    u64 board = 0;
    u32 request = 0; // BoardRequest
    i32 start = 0, end = 0;
    template <typename F> void fields(F &&f) { f(board), f(request), f(start), f(end); }
};

struct DownloadedEntryRequest { // -> DownloadedEntryReply
    static constexpr u16 op = OP_DOWNLOADED_ENTRY;
    u64 entries = 0;
    i32 index = 0;
    template <typename F> void fields(F &&f) { f(entries), f(index); }
};
struct DownloadedEntryReply {
    u8 ok = 0;
    u64 user = 0;
    i32 rank = 0, score = 0;
    List<i32, MAX_BOARD_DETAILS> details;
    template <typename F> void fields(F &&f) { f(ok), f(user), f(rank), f(score), f(details); }
};

struct BoardEntryCountRequest { // -> ValueReply<i32>
    static constexpr u16 op = OP_BOARD_ENTRY_COUNT;
    u64 board = 0;
    template <typename F> void fields(F &&f) { f(board); }
};

} // namespace steamlo
