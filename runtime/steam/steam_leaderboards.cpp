/*
 * Runs leaderboard lookups, score uploads and downloads as transactions that the caller polls by
 * token. A public call creates a transaction, new_work adds its works, and commit starts them and
 * returns the token. A work without a cached board handle first asks Steam for one and issues its
 * real request from on_found; Steam's answers end in work_done, which updates the status and
 * copies downloaded entries. The caller reads the outcome through `progress` and must finish with
 * `close`, which frees the transaction and everything its record points to.
 */
#include "steam/steam_leaderboards.h"

#include "foundation/memory/arena_allocator.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/log.h"
#include "steam/steam_core.h"
#include "steam/steam_stats.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace tarrowen::steam {

namespace {

const char *const BOARDS_CHANNEL = "SteamLeaderboards";
enum : u32 { MAX_ENTRY_DETAILS = 64 }; // detail integers of one entry

void board_error(const char *format, const char *name) {
    char line[256];
    snprintf(line, sizeof line, format, name);
    logging::log_error(BOARDS_CHANNEL, line);
}

} // namespace

LeaderboardTransaction::LeaderboardTransaction(SteamLeaderboards &service, u32 kind)
    : service(&service), kind(kind), works(service.allocator), entries(service.allocator) {
    // The record points at this object's own status fields, so a caller holding it sees each
    // change at once. The transaction must therefore stay at one address until it is closed.
    record.code = 200 + kind;
    record.transaction_status = &transaction_status;
    record.work_status = &work_status;
}

LeaderboardTransaction::~LeaderboardTransaction() {
    for (LeaderboardWork *w : works)
        make_delete(service->allocator, w);
    for (LeaderboardEntry &e : entries) {
        // The entries are plain structs that own their buffers: each has a name, even an empty
        // one, but details may be null.
        service->allocator.deallocate(e.name);
        if (e.details) service->allocator.deallocate(e.details);
    }
}

// Called once for each started work; the last one makes the transaction done. A failure sticks: if
// the second of three works fails, the third still sets LB_DONE, but work_status stays LB_FAILED.
// What `result` points to depends on the kind: a board handle for FIND, Steam's own struct for a
// download.
void LeaderboardTransaction::work_done(LeaderboardWork &work, u32 status, const void *result) {
    if (++finished_works == works.size()) transaction_status = LB_DONE;
    if (status == LB_FAILED) work_status = LB_FAILED;
    if (finished_works == works.size() && work_status != LB_FAILED) work_status = LB_SUCCEEDED;
    if (kind == LeaderboardWork::FIND) {
        const u64 handle = result ? *static_cast<const u64 *>(result) : 0;
        if (status == LB_SUCCEEDED && handle)
            service->cache(work.name, handle);
        else
            board_error("Failed to acquire handle for leaderboard `%s`.", work.name);
        return;
    }
    if (kind != LeaderboardWork::DOWNLOAD || status != LB_SUCCEEDED) return;
    const auto *r = static_cast<const LeaderboardScoresDownloaded_t *>(result);
    ISteamUserStats *s = user_stats();
    const u32 count = r->count > 0 ? u32(r->count) : 0;
    // The cap limits only the memory reserved up front; a longer list still grows past 4096.
    entries.reserve(count < 4096 ? count : 4096);
    for (u32 i = 0; s && i < count; ++i) {
        LeaderboardEntry_t e;
        i32 details[MAX_ENTRY_DETAILS] = {};
        // An entry that Steam cannot deliver is skipped, so entry_count may be lower than the
        // count Steam reported.
        if (!s->GetDownloadedLeaderboardEntry(r->entries, i32(i), &e, details, MAX_ENTRY_DETAILS)) continue;
        LeaderboardEntry entry = {};
        entry.steam_id = e.user;
        const char *name = service->core->user_name(e.user);
        const size_t n = name ? strlen(name) : 0;
        entry.name = static_cast<char *>(service->allocator.allocate(n + 1, 4).pointer);
        if (n) memcpy(entry.name, name, n);
        entry.name[n] = 0;
        entry.global_rank = e.global_rank;
        entry.score = e.score;
        // Never more details than the buffer holds, whatever count the entry reports.
        const u32 detail_count =
            e.details > 0 ? (u32(e.details) < MAX_ENTRY_DETAILS ? u32(e.details) : 64u) : 0;
        if (detail_count) {
            entry.details_size = detail_count * 4;
            entry.details = static_cast<u8 *>(service->allocator.allocate(entry.details_size, 4).pointer);
            memcpy(entry.details, details, entry.details_size);
        }
        entries.push_back(entry);
    }
    // Set after the last push_back, because growing the array may move its data. The count on the
    // last line is the size of the whole board, not of the downloaded range.
    record.entry_count = entries.size();
    record.entries = entries.data();
    record.leaderboard_entry_count = s ? u32(s->GetLeaderboardEntryCount(r->board)) : 0;
}

bool LeaderboardWork::start() {
    if (kind == FIND) {
        ISteamUserStats *s = user_stats();
        // Steam answers 0 when it could not begin the call. No callback will follow then, so false
        // tells commit to drop the work. A FIND asks Steam even if the handle is cached.
        const SteamAPICall_t call = s ? s->FindLeaderboard(name) : 0;
        find_result.set(call, this, &LeaderboardWork::on_found);
        return call != 0;
    }
    // Only the upload's Steam calls run with the new/delete trap lifted.
    if (kind == UPLOAD) {
        memory_globals::NewDeleteTrapOff trap_off;
        return start_with_handle();
    }
    return start_with_handle();
}

bool LeaderboardWork::start_with_handle() {
    // With a cached handle the request goes out at once; otherwise on_found receives the handle
    // later and calls `issue` itself.
    if (const u64 handle = owner->service->cached(name)) return issue(handle);
    ISteamUserStats *s = user_stats();
    const SteamAPICall_t call = s ? s->FindLeaderboard(name) : 0;
    find_result.set(call, this, &LeaderboardWork::on_found);
    return call != 0;
}

bool LeaderboardWork::issue(u64 handle) {
    ISteamUserStats *s = user_stats();
    if (!s) return false;
    if (kind == UPLOAD) {
        i32 ints[MAX_ENTRY_DETAILS] = {};
        // Steam takes details as whole integers, so the byte count is rounded up: 5 bytes make (5
        // + 3) / 4 = 2 integers, the last one padded with zeros.
        const u32 count = (details_size + 3) / 4;
        memcpy(ints, details, details_size);
        const SteamAPICall_t call =
            s->UploadLeaderboardScore(handle, method, score, count ? ints : nullptr, i32(count));
        upload_result.set(call, this, &LeaderboardWork::on_uploaded);
        return call != 0;
    }
    const SteamAPICall_t call = s->DownloadLeaderboardEntries(handle, request, range_start, range_end);
    download_result.set(call, this, &LeaderboardWork::on_downloaded);
    return call != 0;
}

void LeaderboardWork::on_found(LeaderboardFindResult_t *r, bool io_failure) {
    // The I/O flag is tested first, so the result is not read after a failed call.
    const bool found = !io_failure && r->found;
    if (kind == FIND) {
        owner->work_done(*this, found ? LB_SUCCEEDED : LB_FAILED, found ? &r->board : nullptr);
        return;
    }
    if (found) {
        owner->service->cache(name, r->board);
        // Once issued, the work is reported by its second callback. If issuing fails, the code
        // falls through and reports the failure here, or the transaction would never be done.
        if (issue(r->board)) return;
    }
    owner->work_done(*this, LB_FAILED, nullptr);
}

void LeaderboardWork::on_uploaded(LeaderboardScoreUploaded_t *r, bool io_failure) {
    owner->work_done(*this, !io_failure && r->success == 1 ? LB_SUCCEEDED : LB_FAILED, r);
}

void LeaderboardWork::on_downloaded(LeaderboardScoresDownloaded_t *r, bool io_failure) {
    owner->work_done(*this, io_failure ? LB_FAILED : LB_SUCCEEDED, r);
}

SteamLeaderboards::SteamLeaderboards(SteamCore *core, SteamStats *)
    : core(core), allocator(memory_globals::default_allocator()), transactions(allocator),
      handles(allocator) {}

SteamLeaderboards::~SteamLeaderboards() {
    // `close` removes the pair and moves the rest down, so the next one is always at index 0.
    while (transactions.size())
        close(transactions[0].token);
    handles.set_capacity(0);
    transactions.set_capacity(0);
}

u64 SteamLeaderboards::cached(const char *name) const {
    for (const LeaderboardHandle &h : handles)
        if (strcmp(h.name, name) == 0) return h.handle;
    return 0;
}

void SteamLeaderboards::cache(const char *name, u64 handle) {
    // The zeroed struct guarantees a terminator when the name is cut to fit. Names are stored in
    // lower case, so caching "Best" and then "best" updates a single entry.
    LeaderboardHandle h = {};
    for (u32 i = 0; name[i] && i + 1 < sizeof h.name; ++i)
        h.name[i] = char(tolower(static_cast<unsigned char>(name[i])));
    h.handle = handle;
    for (LeaderboardHandle &e : handles)
        if (strcmp(e.name, h.name) == 0) {
            e.handle = handle;
            return;
        }
    handles.push_back(h);
}

LeaderboardWork *SteamLeaderboards::new_work(LeaderboardTransaction &t, u32 kind, const char *name) {
    // Works are kept in ascending key order without duplicates: a name already present returns
    // null. With keys 10 and 30, a new 20 finds slot 1, is appended, and moves there after 30
    // shifts up.
    const u64 key = IdString64(name).id();
    u32 at = 0;
    while (at < t.works.size() && t.works[at]->key < key)
        ++at;
    if (at < t.works.size() && t.works[at]->key == key) return nullptr;
    LeaderboardWork *w = make_new<LeaderboardWork>(allocator);
    w->owner = &t;
    w->kind = kind;
    w->key = key;
    snprintf(w->name, sizeof w->name, "%s", name);
    t.works.push_back(w);
    for (u32 i = t.works.size() - 1; i > at; --i)
        t.works[i] = t.works[i - 1];
    t.works[at] = w;
    return w;
}

// Takes over the transaction and always returns a token, even if nothing could start; such a
// transaction is already done and failed, and still has to be closed. Works that do not start are
// removed, because work_done compares its counter with the number of works.
u32 SteamLeaderboards::commit(LeaderboardTransaction *t) {
    t->transaction_status = LB_COMMITED;
    for (u32 i = 0; i < t->works.size();) {
        if (t->works[i]->start()) {
            ++i;
            continue;
        }
        make_delete(allocator, t->works[i]);
        for (u32 k = i; k + 1 < t->works.size(); ++k)
            t->works[k] = t->works[k + 1];
        t->works.pop_back();
    }
    if (t->works.size()) {
        t->work_status = LB_COMMITED;
    } else {
        t->transaction_status = LB_DONE;
        t->work_status = LB_FAILED;
    }
    const u32 token = ++last_token;
    transactions.push_back({token, t});
    return token;
}

u32 SteamLeaderboards::init_leaderboards(const char *const *names, u32 count) {
    LeaderboardTransaction *t =
        make_new<LeaderboardTransaction>(allocator, *this, u32(LeaderboardWork::FIND));
    for (u32 i = 0; i < count; ++i)
        new_work(*t, LeaderboardWork::FIND, names[i]);
    return commit(t);
}

u32 SteamLeaderboards::register_score(const char *name, i32 score, u32 method, u32 details_size,
                                      const u8 *details) {
    LeaderboardTransaction *t =
        make_new<LeaderboardTransaction>(allocator, *this, u32(LeaderboardWork::UPLOAD));
    // Cannot be null here: the transaction is new, so there is no duplicate name.
    LeaderboardWork *w = new_work(*t, LeaderboardWork::UPLOAD, name);
    w->score = score;
    w->method = method;
    // Details that are too large are left out entirely, not cut.
    w->details_size = details && details_size <= sizeof w->details ? details_size : 0;
    if (w->details_size) memcpy(w->details, details, w->details_size);
    return commit(t);
}

u32 SteamLeaderboards::register_score_from_stat(const char *name, const char *stat, u32 method,
                                                u32 details_size, const u8 *details) {
    int32_t value = -1;
    if (ISteamUserStats *s = user_stats()) s->GetStat(stat, &value);
    // -1 counts as "no value", which is also what remains without a Steam interface. The 0
    // returned then means that no transaction was made.
    if (value == -1) {
        board_error("Failed to get score from stat `%s`", stat);
        return 0;
    }
    return register_score(name, value, method, details_size, details);
}

u32 SteamLeaderboards::download(const char *name, u32 request, i32 range_start, i32 range_end) {
    LeaderboardTransaction *t =
        make_new<LeaderboardTransaction>(allocator, *this, u32(LeaderboardWork::DOWNLOAD));
    LeaderboardWork *w = new_work(*t, LeaderboardWork::DOWNLOAD, name);
    w->request = request;
    w->range_start = range_start;
    w->range_end = range_end;
    return commit(t);
}

// Tokens are handed out in rising order and appended, so a binary search works. With tokens 2, 5
// and 9, looking for 5 narrows the range to index 1. The pointer leads into the array, so a later
// commit or `close` can invalidate it.
SteamLeaderboards::Pair *SteamLeaderboards::find(u32 token) {
    u32 lo = 0, hi = transactions.size();
    while (lo < hi) {
        const u32 mid = (lo + hi) / 2;
        if (transactions[mid].token < token)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < transactions.size() && transactions[lo].token == token ? &transactions[lo] : nullptr;
}

LeaderboardProgress *SteamLeaderboards::progress(u32 token) {
    Pair *p = find(token);
    if (!p) {
        logging::log_error(BOARDS_CHANNEL, "Status for transaction not found!");
        return nullptr;
    }
    // Valid until `close` is called with this token.
    return &p->transaction->record;
}

void SteamLeaderboards::close(u32 token) {
    Pair *p = find(token);
    if (!p) return;
    make_delete(allocator, p->transaction);
    // `p` still points into the array, as only the transaction was deleted. Moving the later pairs
    // down one by one keeps the token order that `find` relies on.
    const u32 at = u32(p - transactions.data());
    for (u32 i = at; i + 1 < transactions.size(); ++i)
        transactions[i] = transactions[i + 1];
    transactions.pop_back();
}

SteamLeaderboards *create_leaderboards(SteamCore *core, SteamStats *stats) {
    return make_new<SteamLeaderboards>(memory_globals::application_static_allocator(), core, stats);
}

void destroy_leaderboards(SteamLeaderboards *leaderboards) {
    // Must use the same allocator as create_leaderboards; null is accepted because the service may
    // not have been created.
    if (leaderboards) make_delete(memory_globals::application_static_allocator(), leaderboards);
}

} // namespace tarrowen::steam
