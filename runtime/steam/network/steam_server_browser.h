#pragma once

#include "foundation/collection/array.h"
#include "foundation/memory/child_allocator.h"
#include "steam/network/steam_server_queries.h"
#include "steamlo/steam_matchmaking.h"

namespace tarrowen {

// Lists this application's dedicated servers (internet with filters, LAN, friends', favorites,
// history), fetches a listed server's data and players, and manages the player's favorites.
class SteamServerBrowser : public ISteamMatchmakingServerListResponse {
public:
    enum Type : u32 { INTERNET = 0, LAN = 1, FRIENDS = 2, FAVORITES = 3, HISTORY = 4 };
    enum : u32 { MAX_FILTERS = 16, FAVORITE_FLAG = 1 };
    static constexpr float REFRESH_LIMIT = 10.0f;

    struct ServerEntry {
        u32 address;
        u16 connection_port;
        u16 query_port;
        i32 ping;
        char map[32];
        char game_description[256];
        i32 players;
        i32 max_players;
        i32 bots;
        u8 password;
        u8 secure;
        u8 favorite;
        i32 server_version;
        char server_name[64];
        char server_string[128];
        char tags[128];
        u64 steam_id;
        u32 index;
    };
    struct FavoriteServer {
        u32 address;
        u16 connection_port;
        u16 query_port;
    };
    struct DataEntry {
        u64 server;
        ServerDataQuery *query;
    };
    struct PlayersEntry {
        u64 server;
        ServerPlayersQuery *query;
    };

    explicit SteamServerBrowser(Allocator &backing);
    virtual ~SteamServerBrowser();
    SteamServerBrowser(const SteamServerBrowser &) = delete;
    SteamServerBrowser &operator=(const SteamServerBrowser &) = delete;

    // A type outside 0-4 requests nothing and gives false.
    bool refresh(u32 type);
    void abort_refresh();
    void refresh_server(u32 index);
    // The client's update: a refresh running longer than the limit is aborted.
    void update(float dt);
    void clear_filters() { filter_count = 0; }
    // Ignored past the 16th.
    void add_filter(const char *key, const char *value);
    void request_data(u32 index);
    void request_players(u32 index);
    // Null when none was requested for the entry's server.
    ServerDataQuery *data_query(u32 index) const;
    ServerPlayersQuery *players_query(u32 index) const;
    void add_favorite(u32 address, u16 connection_port, u16 query_port);
    // Every favorite of this application at that address and query port.
    void remove_favorite(u32 address, u16 query_port);

    // An entry from a server's details (outside bytes: every text is bounded by its field).
    static void fill_entry(ServerEntry &e, const SteamServerDetails &d, u32 index,
                           const Array<FavoriteServer> &favorites);

    void ServerResponded(HServerListRequest request, int32_t server) override;
    void ServerFailedToRespond(HServerListRequest request, int32_t server) override;
    void RefreshComplete(HServerListRequest request, int32_t response) override;

    ChildAllocator allocator;
    Array<ServerEntry> servers;
    Array<FavoriteServer> favorites;
    Array<DataEntry> data_queries;
    Array<PlayersEntry> player_queries;
    u8 refreshing;
    float refresh_time;
    HServerListRequest request;
    MatchMakingKeyValuePair_t filters[MAX_FILTERS];
    u32 filter_count;

private:
    void read_favorites();
    void free_queries();
};

} // namespace tarrowen
