/*
 * Runs one server list request at a time and turns the platform's answers into entries with
 * bounded texts. A refresh drops the previous request, entries and queries, then starts a request
 * with this object as the receiver; ServerResponded adds or updates an entry for each server, and
 * RefreshComplete ends the refresh. The update call ends one that takes too long. Data and player
 * queries are owned here, keyed by the server's steam id, and are looked up through an entry's
 * position in the list. Favorites are read at the start of a refresh to mark the matching entries.
 */
#include "steam/network/steam_server_browser.h"

#include "foundation/utility/format_bounded_utf8.h"
#include "foundation/utility/log.h"
#include "steam/network/steam_log.h"
#include "steamlo/steam_entry_points.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace tarrowen {

namespace {

const char *const CHANNEL = "SteamServerBrowser";

u32 app_id() {
    ISteamUtils *utils = SteamUtils();
    return utils ? utils->GetAppID() : 0;
}

// A text of the platform into a fixed field: read no further than the source field reaches and
// cut on a character boundary.
template <u32 N, u32 M> void copy_field(char (&to)[N], const char (&from)[M]) {
    // The source may fill its field without a terminator, so the copy's last byte is forced to
    // zero before it is read as a string.
    char bounded[M];
    memcpy(bounded, from, M);
    bounded[M - 1] = 0;
    format_bounded_utf8(to, N, "%s", bounded);
}

// The address is in host order with the first part in the highest byte: 0x7F000001 gives
// 127.0.0.1.
void address_text(char *out, u32 n, u32 address) {
    snprintf(out, n, "%u.%u.%u.%u", address >> 24, (address >> 16) & 0xFF, (address >> 8) & 0xFF,
             address & 0xFF);
}

} // namespace

SteamServerBrowser::SteamServerBrowser(Allocator &backing)
    : allocator("steam_server_browser", backing), servers(allocator), favorites(allocator),
      data_queries(allocator), player_queries(allocator), refreshing(0), refresh_time(0), request(0),
      filters(), filter_count(0) {}

SteamServerBrowser::~SteamServerBrowser() {
    free_queries();
    if (request)
        if (ISteamMatchmakingServers *s = SteamMatchmakingServers()) s->ReleaseRequest(request);
}

void SteamServerBrowser::free_queries() {
    // Deleting a query runs its destructor, which cancels it if it is still running, so the
    // platform isn't left with a receiver that is gone.
    for (DataEntry &e : data_queries)
        make_delete(allocator, e.query);
    for (PlayersEntry &e : player_queries)
        make_delete(allocator, e.query);
    data_queries.clear();
    player_queries.clear();
}

void SteamServerBrowser::read_favorites() {
    favorites.clear();
    ISteamMatchmaking *mm = SteamMatchmaking();
    if (!mm) return;
    const u32 app = app_id();
    const i32 n = mm->GetFavoriteGameCount();
    for (i32 i = 0; i < n; ++i) {
        AppId_t favorite_app = 0;
        u32 ip = 0, flags = 0, time_played = 0;
        u16 connection_port = 0, query_port = 0;
        if (!mm->GetFavoriteGame(i, &favorite_app, &ip, &connection_port, &query_port, &flags, &time_played))
            continue;
        // A favorite stored with application 0 counts as one of this application's too.
        if ((flags & FAVORITE_FLAG) && (favorite_app == 0 || favorite_app == app))
            favorites.push_back({ip, connection_port, query_port});
    }
}

bool SteamServerBrowser::refresh(u32 type) {
    if (type > HISTORY) return false;
    steam_logf(LOG_INFO, CHANNEL, "Starting refresh of type %d.", int(type));
    ISteamMatchmakingServers *s = SteamMatchmakingServers();
    // The old request is released before its handle is overwritten, since the handle is the only
    // way to reach it.
    if (request && s) s->ReleaseRequest(request);
    request = 0;
    // Read before any server answers, because fill_entry marks entries against this copy. A
    // favorite added later shows on entries filled after the next refresh.
    read_favorites();
    servers.clear();
    free_queries();
    // Set ahead of the request, so that a completion reported from within the request call would
    // not be overwritten.
    refreshing = 1;
    refresh_time = 0;
    // Without the interface the refresh still counts as started; it finds nothing, and update ends
    // it at the time limit.
    if (!s) return true;
    // The platform takes an array of pointers to filters, built here over the member array. The
    // LAN request takes no filters.
    MatchMakingKeyValuePair_t *list[MAX_FILTERS];
    for (u32 i = 0; i < filter_count; ++i)
        list[i] = &filters[i];
    const u32 app = app_id();
    switch (type) {
    case INTERNET:
        request = s->RequestInternetServerList(app, list, filter_count, this);
        break;
    case LAN:
        request = s->RequestLANServerList(app, this);
        break;
    case FRIENDS:
        request = s->RequestFriendsServerList(app, list, filter_count, this);
        break;
    case FAVORITES:
        request = s->RequestFavoritesServerList(app, list, filter_count, this);
        break;
    // Only HISTORY gets here, as larger types were turned away at the top.
    default:
        request = s->RequestHistoryServerList(app, list, filter_count, this);
        break;
    }
    return true;
}

// Entries that have already arrived stay listed. The request handle is kept as well, and is
// released by the next refresh or the destructor.
void SteamServerBrowser::abort_refresh() {
    if (request)
        if (ISteamMatchmakingServers *s = SteamMatchmakingServers()) s->CancelQuery(request);
    refreshing = 0;
}

void SteamServerBrowser::refresh_server(u32 index) {
    if (ISteamMatchmakingServers *s = SteamMatchmakingServers())
        s->RefreshServer(request, i32(servers[index].index));
    refreshing = 1;
}

void SteamServerBrowser::update(float dt) {
    if (!refreshing) return;
    refresh_time += dt;
    // Time adds up per call and the limit itself is still allowed: with steps of 4 seconds the
    // totals are 4, 8 and 12, and the third call aborts.
    if (refresh_time <= REFRESH_LIMIT) return;
    steam_logf(LOG_WARNING, CHANNEL, "Aborting refresh after %f seconds.", double(REFRESH_LIMIT));
    abort_refresh();
}

void SteamServerBrowser::add_filter(const char *key, const char *value) {
    if (filter_count >= MAX_FILTERS) return;
    MatchMakingKeyValuePair_t &f = filters[filter_count++];
    format_bounded_utf8(f.key, sizeof f.key, "%s", key);
    format_bounded_utf8(f.value, sizeof f.value, "%s", value);
}

// Keeps one query per server. Each query is allocated on its own, so its address, which the
// platform holds as the receiver, stays the same when the array of entries grows.
template <typename Entry, typename Query>
Query *find_or_add(Array<Entry> &entries, Allocator &allocator, u64 server) {
    for (Entry &e : entries)
        if (e.server == server) return e.query;
    Query *q = make_new<Query>(allocator, allocator);
    entries.push_back({server, q});
    return q;
}

void SteamServerBrowser::request_data(u32 index) {
    const ServerEntry &e = servers[index];
    ServerDataQuery *q = find_or_add<DataEntry, ServerDataQuery>(data_queries, allocator, e.steam_id);
    // A query still running is left alone; a finished one is started again in the same object, so
    // pointers given out earlier stay valid.
    if (!q->pending) q->start(e.address, e.query_port);
}

void SteamServerBrowser::request_players(u32 index) {
    const ServerEntry &e = servers[index];
    ServerPlayersQuery *q =
        find_or_add<PlayersEntry, ServerPlayersQuery>(player_queries, allocator, e.steam_id);
    if (!q->pending) q->start(e.address, e.query_port);
}

ServerDataQuery *SteamServerBrowser::data_query(u32 index) const {
    // Matched by steam id rather than by position, since the query arrays fill in the order of
    // requests, not in the order of the list.
    for (const DataEntry &e : data_queries)
        if (e.server == servers[index].steam_id) return e.query;
    return nullptr;
}

ServerPlayersQuery *SteamServerBrowser::players_query(u32 index) const {
    for (const PlayersEntry &e : player_queries)
        if (e.server == servers[index].steam_id) return e.query;
    return nullptr;
}

void SteamServerBrowser::add_favorite(u32 address, u16 connection_port, u16 query_port) {
    if (ISteamMatchmaking *mm = SteamMatchmaking())
        mm->AddFavoriteGame(app_id(), address, connection_port, query_port, FAVORITE_FLAG,
                            u32(time(nullptr)));
}

void SteamServerBrowser::remove_favorite(u32 address, u16 query_port) {
    ISteamMatchmaking *mm = SteamMatchmaking();
    if (!mm) return;
    const u32 app = app_id();
    // Removing shifts the later favorites down: walk from the end.
    for (i32 i = mm->GetFavoriteGameCount(); i-- > 0;) {
        AppId_t favorite_app = 0;
        u32 ip = 0, flags = 0, time_played = 0;
        u16 connection_port = 0, port = 0;
        if (!mm->GetFavoriteGame(i, &favorite_app, &ip, &connection_port, &port, &flags, &time_played))
            continue;
        // The connection port isn't compared. The removal passes the favorite's own application
        // and connection port, so one stored with application 0 is matched as it was stored.
        if ((flags & FAVORITE_FLAG) && (favorite_app == 0 || favorite_app == app) && ip == address &&
            port == query_port)
            mm->RemoveFavoriteGame(favorite_app, ip, connection_port, port, FAVORITE_FLAG);
    }
}

void SteamServerBrowser::fill_entry(ServerEntry &e, const SteamServerDetails &d, u32 index,
                                    const Array<FavoriteServer> &favorites) {
    // Clears what an earlier answer left, including the favorite mark, which is only ever set
    // below.
    memset(&e, 0, sizeof e);
    e.index = index;
    e.address = d.address.ip;
    e.connection_port = d.address.connection_port;
    e.query_port = d.address.query_port;
    e.ping = d.ping;
    copy_field(e.map, d.map);
    copy_field(e.game_description, d.game_description);
    e.players = d.players;
    e.max_players = d.max_players;
    e.bots = d.bots;
    e.password = d.password;
    e.secure = d.secure;
    // A server is identified here by address and query port, as in remove_favorite.
    for (const FavoriteServer &f : favorites)
        if (f.address == e.address && f.query_port == e.query_port) e.favorite = 1;
    e.server_version = d.server_version;
    char address[16];
    address_text(address, sizeof address, e.address);
    copy_field(e.server_name, d.server_name);
    if (!e.server_name[0])
        snprintf(e.server_name, sizeof e.server_name, "%s:%i", address, int(e.connection_port));
    format_bounded_utf8(e.server_string, sizeof e.server_string, "%s (%i/%i) at %s ping(%d)", e.server_name,
                        int(e.players), int(e.max_players), address, int(e.ping));
    copy_field(e.tags, d.tags);
    e.steam_id = d.steam_id;
}

void SteamServerBrowser::ServerResponded(HServerListRequest list, int32_t server) {
    steam_logf(LOG_INFO, CHANNEL, "Server %u responded", u32(server));
    ISteamMatchmakingServers *s = SteamMatchmakingServers();
    SteamServerDetails *d = s ? s->GetServerDetails(list, server) : nullptr;
    if (!d) {
        steam_logf(LOG_INFO, CHANNEL, "  No server details");
        return;
    }
    // Servers of other applications are left out of the list.
    if (d->app_id != app_id()) {
        steam_logf(LOG_INFO, CHANNEL, "  Wrong AppID %u on server that responded", d->app_id);
        return;
    }
    // A server that answers again, for instance after refresh_server, updates its entry in place
    // and keeps its position; only a new steam id adds one.
    ServerEntry *e = nullptr;
    for (ServerEntry &x : servers)
        if (x.steam_id == d->steam_id) e = &x;
    if (!e) {
        servers.push_back(ServerEntry{});
        e = &servers.back();
    }
    fill_entry(*e, *d, u32(server), favorites);
    steam_logf(LOG_INFO, CHANNEL, "  Server `%s` (%llx) responded", e->server_name, llx(e->steam_id));
}

// Only logged: an entry from an earlier answer stays as it was.
void SteamServerBrowser::ServerFailedToRespond(HServerListRequest, int32_t server) {
    steam_logf(LOG_INFO, CHANNEL, "Server %u failed to respond", u32(server));
}

void SteamServerBrowser::RefreshComplete(HServerListRequest, int32_t) {
    steam_logf(LOG_INFO, CHANNEL, "Server refresh done");
    // Stops the time limit in update. The response code isn't looked at, so an empty list ends the
    // same way.
    refreshing = 0;
}

} // namespace tarrowen
