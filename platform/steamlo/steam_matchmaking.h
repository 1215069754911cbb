#pragma once
// Favorite servers of a user, and queries of one game server by address and query port. The
// response objects hear their answers inside SteamAPI_RunCallbacks; cancelling a query silences it.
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

class ISteamMatchmakingServers {
public:
    explicit ISteamMatchmakingServers(steamlo::UserContext &context) : context(&context) {}
    HServerQuery PingServer(uint32_t ip, uint16_t query_port, ISteamMatchmakingPingResponse *response);
    HServerQuery ServerRules(uint32_t ip, uint16_t query_port, ISteamMatchmakingRulesResponse *response);
    HServerQuery PlayerDetails(uint32_t ip, uint16_t query_port, ISteamMatchmakingPlayersResponse *response);
    void CancelServerQuery(HServerQuery query);

private:
    steamlo::UserContext *context;
};
