/*
 * Queries a game server's rules and keeps them as two sorted lists of owned pointers. Answers are
 * inserted into the incoming list one by one; completion replaces the current list with it, while
 * failure or cancelling throws it away. Lookups search only the current list, so they never see a
 * half-received answer.
 */
#include "steam/network/steam_server_data.h"

#include "foundation/utility/log.h"
#include "steamlo/steam_entry_points.h"

#include <cstring>

namespace tarrowen {

SteamServerData::SteamServerData(Allocator &a)
    : allocator(&a), pending(0), query(HSERVERQUERY_INVALID), incoming(a), current(a) {}

SteamServerData::~SteamServerData() {
    cancel();
    clear(incoming);
    clear(current);
}

void SteamServerData::clear(Array<Rule *> &rules) {
    for (Rule *r : rules)
        make_delete(*allocator, r);
    rules.clear();
}

void SteamServerData::request(u32 address, u16 query_port) {
    if (pending) return;
    ISteamMatchmakingServers *servers = SteamMatchmakingServers();
    if (!servers) return;
    query = servers->ServerRules(address, query_port, this);
    pending = 1;
}

void SteamServerData::cancel() {
    if (!pending) return;
    if (ISteamMatchmakingServers *servers = SteamMatchmakingServers()) servers->CancelServerQuery(query);
    pending = 0;
    clear(incoming);
}

namespace {
// The first rule whose key is not below `key`.
u32 lower_bound(const Array<SteamServerData::Rule *> &rules, const char *key) {
    // Keys before `low` are below the wanted one and keys from `high` on are not. When the two
    // meet, that is the answer, or the size if every key is below.
    u32 low = 0, high = rules.size();
    while (low < high) {
        const u32 mid = (low + high) / 2;
        if (strcmp(rules[mid]->key.c_str(), key) < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}
} // namespace

const char *SteamServerData::find(const char *key) const {
    const u32 i = lower_bound(current, key);
    return i < current.size() && strcmp(current[i]->key.c_str(), key) == 0 ? current[i]->value.c_str()
                                                                           : nullptr;
}

void SteamServerData::RuleResponded(const char *key, const char *value) {
    Rule *rule = make_new<Rule>(*allocator, *allocator);
    rule->key = key;
    rule->value = value;
    // Searched before the push, because the search needs a sorted list and the new rule first
    // lands at the end.
    const u32 at = lower_bound(incoming, key);
    incoming.push_back(rule);
    for (u32 i = incoming.size() - 1; i > at; --i)
        incoming[i] = incoming[i - 1];
    incoming[at] = rule;
}

void SteamServerData::RulesFailedToRespond() {
    logging::log_error("SteamGameServerLobby", "Server rules failed to respond.");
    pending = 0;
    clear(incoming);
}

void SteamServerData::RulesRefreshComplete() {
    // Frees the old rules; any text that find returned from them is invalid from here on.
    clear(current);
    for (Rule *r : incoming)
        current.push_back(r);
    // Empties only the array: the rules themselves now belong to `current`.
    incoming.clear();
    pending = 0;
}

} // namespace tarrowen
