#pragma once

#include "foundation/collection/dynamic_string.h"
#include "steamlo/steam_matchmaking.h"

namespace tarrowen {

// The rules (the "data") of one listed server, sorted by key in byte order. A failed query keeps
// the pairs it had.
class ServerDataQuery final : public ISteamMatchmakingRulesResponse {
public:
    struct Rule {
        DynamicString key, value;
    };
    explicit ServerDataQuery(Allocator &a) : rules(a) {}
    ~ServerDataQuery();
    ServerDataQuery(const ServerDataQuery &) = delete;
    ServerDataQuery &operator=(const ServerDataQuery &) = delete;

    void start(u32 server_address, u16 query_port);
    void cancel();
    // Null when the key has no value.
    const char *find(const char *key) const;

    void RuleResponded(const char *key, const char *value) override;
    void RulesFailedToRespond() override;
    void RulesRefreshComplete() override;

    u32 address = 0;
    u8 pending = 0;
    u8 ok = 1;
    HServerQuery query = HSERVERQUERY_INVALID;
    Array<Rule *> rules;
};

// The players of one listed server in the order they were reported; a failed query leaves none.
class ServerPlayersQuery final : public ISteamMatchmakingPlayersResponse {
public:
    struct Player {
        DynamicString name;
        i32 score;
        float time_played;
    };
    explicit ServerPlayersQuery(Allocator &a) : players(a) {}
    ~ServerPlayersQuery();
    ServerPlayersQuery(const ServerPlayersQuery &) = delete;
    ServerPlayersQuery &operator=(const ServerPlayersQuery &) = delete;

    void start(u32 server_address, u16 query_port);
    void cancel();
    void clear();

    void PlayerAdded(const char *name, int32_t score, float seconds_played) override;
    void PlayersFailedToRespond() override;
    void PlayersRefreshComplete() override;

    u32 address = 0;
    u8 pending = 0;
    u8 ok = 1;
    HServerQuery query = HSERVERQUERY_INVALID;
    Array<Player *> players;
};

} // namespace tarrowen
