#pragma once

#include "foundation/collection/array.h"
#include "foundation/memory/proxy_allocator.h"
#include "foundation/types.h"
#include "steamlo/steam_callbacks.h"
#include "steamlo/steam_user_stats.h"

namespace tarrowen::steam {

class SteamCore;
class SteamStats;
class SteamLeaderboards;
struct LeaderboardTransaction;

enum LeaderboardStatus : u32 {
    LB_NONE = 0xFFFFFFFFu,
    LB_UNCOMMITED = 0,
    LB_COMMITED = 1,
    LB_DONE = 2,
    LB_FAILED = 3,
    LB_SUCCEEDED = 4,
};

struct LeaderboardEntry {
    u64 steam_id;
    char *name;
    i32 global_rank;
    i32 score;
    u32 details_size;
    u8 *details;
};

// What `progress` hands out; the download fields only for code 202.
struct LeaderboardProgress {
    u32 code; // 200 lookup, 201 registration, 202 download
    u32 *transaction_status;
    u32 *work_status;
    u32 entry_count;
    LeaderboardEntry *entries;
    u32 leaderboard_entry_count;
};

// One Steam call result, looking the board's handle up first when it is not cached.
struct LeaderboardWork {
    enum Kind : u32 { FIND = 0, UPLOAD = 1, DOWNLOAD = 2 };
    LeaderboardTransaction *owner;
    u32 kind;
    u64 key; // the name's id
    char name[128];
    i32 score;
    u32 method;
    u32 details_size;
    u8 details[256];
    u32 request;
    i32 range_start, range_end;
    SteamCallResult<LeaderboardWork, LeaderboardFindResult_t> find_result;
    SteamCallResult<LeaderboardWork, LeaderboardScoreUploaded_t> upload_result;
    SteamCallResult<LeaderboardWork, LeaderboardScoresDownloaded_t> download_result;

    bool start();
    bool start_with_handle();
    bool issue(u64 handle);
    void on_found(LeaderboardFindResult_t *r, bool io_failure);
    void on_uploaded(LeaderboardScoreUploaded_t *r, bool io_failure);
    void on_downloaded(LeaderboardScoresDownloaded_t *r, bool io_failure);
};

struct LeaderboardTransaction {
    explicit LeaderboardTransaction(SteamLeaderboards &service, u32 kind);
    ~LeaderboardTransaction();
    SteamLeaderboards *service;
    u32 kind;
    u32 transaction_status = LB_UNCOMMITED;
    u32 work_status = LB_UNCOMMITED;
    Array<LeaderboardWork *> works; // in key order
    u32 finished_works = 0;
    LeaderboardProgress record = {};
    Array<LeaderboardEntry> entries;

    void work_done(LeaderboardWork &work, u32 status, const void *result);
};

struct LeaderboardHandle {
    char name[128]; // lower case
    u64 handle;
};

class SteamLeaderboards {
public:
    SteamLeaderboards(SteamCore *core, SteamStats *stats);
    virtual ~SteamLeaderboards();
    SteamLeaderboards(const SteamLeaderboards &) = delete;
    SteamLeaderboards &operator=(const SteamLeaderboards &) = delete;

    virtual u32 init_leaderboards(const char *const *names, u32 count);
    virtual u32 register_score(const char *name, i32 score, u32 method, u32 details_size, const u8 *details);
    virtual u32 register_score_from_stat(const char *name, const char *stat, u32 method, u32 details_size,
                                         const u8 *details);
    virtual u32 download(const char *name, u32 request, i32 range_start, i32 range_end);
    virtual LeaderboardProgress *progress(u32 token);
    virtual void close(u32 token);

    // The cached handle of the name as written; 0 when none.
    u64 cached(const char *name) const;
    void cache(const char *name, u64 handle);

    struct Pair {
        u32 token;
        LeaderboardTransaction *transaction;
    };
    SteamCore *core;
    ProxyAllocator allocator;
    Array<Pair> transactions; // by token, ascending
    u32 last_token = 0;
    Array<LeaderboardHandle> handles;

private:
    LeaderboardWork *new_work(LeaderboardTransaction &t, u32 kind, const char *name);
    u32 commit(LeaderboardTransaction *t);
    Pair *find(u32 token);
};

SteamLeaderboards *create_leaderboards(SteamCore *core, SteamStats *stats);
void destroy_leaderboards(SteamLeaderboards *leaderboards);

} // namespace tarrowen::steam
