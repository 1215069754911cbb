#pragma once

#include "foundation/collection/dynamic_string.h"
#include "steamlo/steam_matchmaking.h"

namespace tarrowen {

// A game server's rules (key/value texts) from its last completed query, sorted by key in byte
// order. A running query collects into `incoming`; the current list stays until it completes.
class SteamServerData : public ISteamMatchmakingRulesResponse {
public:
    struct Rule {
        explicit Rule(Allocator &a) : key(a), value(a) {}
        DynamicString key;
        DynamicString value;
    };

    explicit SteamServerData(Allocator &a);
    ~SteamServerData();
    SteamServerData(const SteamServerData &) = delete;
    SteamServerData &operator=(const SteamServerData &) = delete;

    // Starts a rules query unless one is pending.
    void request(u32 address, u16 query_port);
    void cancel();
    // Null when the current list has no such key.
    const char *find(const char *key) const;

    void RuleResponded(const char *key, const char *value) override;
    void RulesFailedToRespond() override;
    void RulesRefreshComplete() override;

    Allocator *allocator;
    u8 pending;
    HServerQuery query;
    Array<Rule *> incoming;
    Array<Rule *> current;

private:
    void clear(Array<Rule *> &rules);
};

} // namespace tarrowen
