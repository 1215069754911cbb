#pragma once
// Lobbies, lobby lists and favorite servers of a user, and queries of one game server by address and query
// port. The response objects hear their answers inside SteamAPI_RunCallbacks; cancelling a query silences it.
#include "steamlo/steam_server_details.h"

namespace steamlo {
struct UserContext;
}

class ISteamMatchmaking {
public:
    explicit ISteamMatchmaking(steamlo::UserContext &context) : context(&context) {}
    // The favorite's index; -1 when the list is full.
    int32_t AddFavoriteGame(AppId_t app_id, uint32_t ip, uint16_t connection_port, uint16_t query_port,
                            uint32_t flags, uint32_t time_last_played);
    bool RemoveFavoriteGame(AppId_t app_id, uint32_t ip, uint16_t connection_port, uint16_t query_port,
                            uint32_t flags);
    int32_t GetFavoriteGameCount();
    bool GetFavoriteGame(int32_t index, AppId_t *app_id, uint32_t *ip, uint16_t *connection_port,
                         uint16_t *query_port, uint32_t *flags, uint32_t *time_last_played);

    // Lobbies. The answers (513, 504, 510) are call results; data changes reach members and those
    // who asked for the lobby's data as 505. Returned texts stay valid for the next 15 reads of
    // lobby texts by this user.
    SteamAPICall_t CreateLobby(int32_t lobby_type, int32_t max_members);
    SteamAPICall_t JoinLobby(uint64_t lobby);
    void LeaveLobby(uint64_t lobby);
    int32_t GetNumLobbyMembers(uint64_t lobby);
    uint64_t GetLobbyMemberByIndex(uint64_t lobby, int32_t index);
    uint64_t GetLobbyOwner(uint64_t lobby);
    bool SetLobbyData(uint64_t lobby, const char *key, const char *value);
    const char *GetLobbyData(uint64_t lobby, const char *key);
    int32_t GetLobbyDataCount(uint64_t lobby);
    bool GetLobbyDataByIndex(uint64_t lobby, int32_t index, char *key, int32_t key_size, char *value,
                             int32_t value_size);
    void SetLobbyMemberData(uint64_t lobby, const char *key, const char *value);
    const char *GetLobbyMemberData(uint64_t lobby, uint64_t member, const char *key);
    bool SetLobbyMemberLimit(uint64_t lobby, int32_t max_members);
    void SetLobbyGameServer(uint64_t lobby, uint32_t ip, uint16_t port, uint64_t server);
    bool GetLobbyGameServer(uint64_t lobby, uint32_t *ip, uint16_t *port, uint64_t *server);
    bool RequestLobbyData(uint64_t lobby);

    // Filters of the next RequestLobbyList, which clears them.
    void AddRequestLobbyListStringFilter(const char *key, const char *value, int32_t comparison);
    void AddRequestLobbyListNumericalFilter(const char *key, int32_t value, int32_t comparison);
    void AddRequestLobbyListNearValueFilter(const char *key, int32_t value);
    void AddRequestLobbyListFilterSlotsAvailable(int32_t slots);
    void AddRequestLobbyListDistanceFilter(int32_t distance);
    void AddRequestLobbyListResultCountFilter(int32_t count);
    SteamAPICall_t RequestLobbyList();
    uint64_t GetLobbyByIndex(int32_t index);

private:
    steamlo::UserContext *context;
};

class ISteamMatchmakingPingResponse {
public:
    virtual void ServerResponded(SteamServerDetails &server) = 0;
    virtual void ServerFailedToRespond() = 0;

protected:
    ~ISteamMatchmakingPingResponse() = default;
};

class ISteamMatchmakingRulesResponse {
public:
    virtual void RuleResponded(const char *key, const char *value) = 0;
    virtual void RulesFailedToRespond() = 0;
    virtual void RulesRefreshComplete() = 0;

protected:
    ~ISteamMatchmakingRulesResponse() = default;
};

class ISteamMatchmakingPlayersResponse {
public:
    virtual void PlayerAdded(const char *name, int32_t score, float seconds_played) = 0;
    virtual void PlayersFailedToRespond() = 0;
    virtual void PlayersRefreshComplete() = 0;

protected:
    ~ISteamMatchmakingPlayersResponse() = default;
};

struct MatchMakingKeyValuePair_t {
    char key[256];
    char value[256];
};

class ISteamMatchmakingServerListResponse {
public:
    virtual void ServerResponded(HServerListRequest request, int32_t server) = 0;
    virtual void ServerFailedToRespond(HServerListRequest request, int32_t server) = 0;
    virtual void RefreshComplete(HServerListRequest request, int32_t response) = 0;

protected:
    ~ISteamMatchmakingServerListResponse() = default;
};

class ISteamMatchmakingServers {
public:
    explicit ISteamMatchmakingServers(steamlo::UserContext &context) : context(&context) {}
    // Server lists: the game servers of the core by kind; the response hears each server by its
    // index in the request, then RefreshComplete. A request lives until ReleaseRequest.
    HServerListRequest RequestInternetServerList(AppId_t app, MatchMakingKeyValuePair_t **filters,
                                                 uint32_t count,
                                                 ISteamMatchmakingServerListResponse *response);
    HServerListRequest RequestLANServerList(AppId_t app, ISteamMatchmakingServerListResponse *response);
    HServerListRequest RequestFriendsServerList(AppId_t app, MatchMakingKeyValuePair_t **filters,
                                                uint32_t count,
                                                ISteamMatchmakingServerListResponse *response);
    HServerListRequest RequestFavoritesServerList(AppId_t app, MatchMakingKeyValuePair_t **filters,
                                                  uint32_t count,
                                                  ISteamMatchmakingServerListResponse *response);
    HServerListRequest RequestHistoryServerList(AppId_t app, MatchMakingKeyValuePair_t **filters,
                                                uint32_t count,
                                                ISteamMatchmakingServerListResponse *response);
    void ReleaseRequest(HServerListRequest request);
    // Valid until 15 more details are read by this user; null for an index the list lacks.
    SteamServerDetails *GetServerDetails(HServerListRequest request, int32_t server);
    void CancelQuery(HServerListRequest request);
    void RefreshServer(HServerListRequest request, int32_t server);

    HServerQuery PingServer(uint32_t ip, uint16_t query_port, ISteamMatchmakingPingResponse *response);
    HServerQuery ServerRules(uint32_t ip, uint16_t query_port, ISteamMatchmakingRulesResponse *response);
    HServerQuery PlayerDetails(uint32_t ip, uint16_t query_port, ISteamMatchmakingPlayersResponse *response);
    void CancelServerQuery(HServerQuery query);

private:
    steamlo::UserContext *context;
};
