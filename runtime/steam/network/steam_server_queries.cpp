/*
 * Fetches a server's rules or its player list, each through a query object that the platform calls
 * back. Starting stores the query handle and sets the pending flag, the callbacks fill the list,
 * and a final callback clears the flag and sets the outcome. The destructors cancel first and then
 * free the items, so a running query can't reach a destroyed receiver.
 */
#include "steam/network/steam_server_queries.h"

#include "steamlo/steam_entry_points.h"

#include <cstring>

namespace tarrowen {

namespace {

// Works on a query that never started or has already ended: nothing is sent then, and both fields
// are simply reset.
void cancel_query(HServerQuery &query, u8 &pending) {
    if (pending && query != HSERVERQUERY_INVALID)
        if (ISteamMatchmakingServers *servers = SteamMatchmakingServers()) servers->CancelServerQuery(query);
    query = HSERVERQUERY_INVALID;
    pending = 0;
}

} // namespace

ServerDataQuery::~ServerDataQuery() {
    cancel();
    for (Rule *r : rules)
        make_delete(rules.allocator(), r);
}

void ServerDataQuery::start(u32 server_address, u16 query_port) {
    address = server_address;
    ISteamMatchmakingServers *servers = SteamMatchmakingServers();
    query = servers ? servers->ServerRules(server_address, query_port, this) : HSERVERQUERY_INVALID;
    pending = query != HSERVERQUERY_INVALID;
    // Reads 1 while the query runs; it tells the outcome once a final callback has cleared
    // `pending`.
    ok = pending;
}

void ServerDataQuery::cancel() {
    cancel_query(query, pending);
}

const char *ServerDataQuery::find(const char *key) const {
    for (const Rule *r : rules)
        if (strcmp(r->key.c_str(), key) == 0) return r->value.c_str();
    return nullptr;
}

void ServerDataQuery::RuleResponded(const char *key, const char *value) {
    for (Rule *r : rules)
        if (strcmp(r->key.c_str(), key) == 0) {
            // A repeated key replaces the value, so querying again doesn't list a rule twice.
            r->value = value;
            return;
        }
    Allocator &a = rules.allocator();
    Rule *rule = make_new<Rule>(a, Rule{DynamicString(a, key), DynamicString(a, value)});
    // Kept sorted by key: insert before the first greater key.
    u32 at = rules.size();
    while (at > 0 && strcmp(rules[at - 1]->key.c_str(), key) > 0)
        --at;
    // The push only makes room; the tail then moves up by one. With three rules and `at` 1, the
    // size is now 4 and two pointers move.
    rules.push_back(rule);
    memmove(&rules[at + 1], &rules[at], (rules.size() - 1 - at) * sizeof(Rule *));
    rules[at] = rule;
}

void ServerDataQuery::RulesFailedToRespond() {
    pending = 0;
    ok = 0;
    query = HSERVERQUERY_INVALID;
}

void ServerDataQuery::RulesRefreshComplete() {
    pending = 0;
    ok = 1;
    query = HSERVERQUERY_INVALID;
}

ServerPlayersQuery::~ServerPlayersQuery() {
    cancel();
    clear();
}

void ServerPlayersQuery::clear() {
    for (Player *p : players)
        make_delete(players.allocator(), p);
    players.clear();
}

void ServerPlayersQuery::start(u32 server_address, u16 query_port) {
    // PlayerAdded only appends, so without this a second query would list the players twice.
    clear();
    address = server_address;
    ISteamMatchmakingServers *servers = SteamMatchmakingServers();
    query = servers ? servers->PlayerDetails(server_address, query_port, this) : HSERVERQUERY_INVALID;
    pending = query != HSERVERQUERY_INVALID;
    ok = pending;
}

void ServerPlayersQuery::cancel() {
    cancel_query(query, pending);
}

void ServerPlayersQuery::PlayerAdded(const char *name, int32_t score, float seconds_played) {
    Allocator &a = players.allocator();
    players.push_back(make_new<Player>(a, Player{DynamicString(a, name), score, seconds_played}));
}

void ServerPlayersQuery::PlayersFailedToRespond() {
    pending = 0;
    ok = 0;
    query = HSERVERQUERY_INVALID;
    // Players received before the failure are dropped, so a failed query leaves no partial list.
    clear();
}

void ServerPlayersQuery::PlayersRefreshComplete() {
    pending = 0;
    ok = 1;
    query = HSERVERQUERY_INVALID;
}

} // namespace tarrowen
