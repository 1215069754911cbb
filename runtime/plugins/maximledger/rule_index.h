// Each rule's criteria gathered per rule, so that a query tests only the rules that can still
// hold: a rule with an equality string criterion is looked at only when the query gives that key
// its value, and the remaining criteria of a rule are tested until the first that fails.
#pragma once

#include "pod_array.h"
#include "rule_types.h"

#include <cstdint>

namespace maximledger_plugin {

struct Database;
struct Query;

enum RuleCriterionKind : uint8_t { RULE_STRING_EQUAL, RULE_STRING_NOT_EQUAL, RULE_NUMBER, RULE_MEMORY };

struct RuleCriterion {
    uint32_t key_hash;
    uint8_t kind;
    uint8_t op;
    uint8_t memory_array; // RULE_MEMORY: which of the database's memory arrays
    uint8_t unused;
    union {
        double number;
        uint32_t hash; // string criteria: the value's hash
    } value;
};

// The rule whose equality string criterion of (key, value) rejects it for any other value.
struct RuleAnchor {
    uint32_t key_hash;
    uint32_t value_hash;
    uint32_t rule;
};

enum : uint32_t { KEY_TAKEN = 1, KEY_OF_STRINGS = 2, KEY_OF_NUMBERS = 4 };
struct RuleKey {
    uint32_t key_hash;
    uint32_t flags;
};

struct RuleIndex {
    PodArray<RuleCriterion> criteria; // by rule
    PodArray<uint32_t> first;         // per rule, where its criteria begin; one more at the end
    PodArray<RuleAnchor> anchors;     // sorted by key, value and rule
    // The keys of string and of number criteria, open-addressed: KEY_* flags per key.
    PodArray<RuleKey> keys;
    uint64_t unanchored[MAX_RULES / 64]; // rules that can hold but have no anchor
    // Whether matching may use the index: built since the last rule was added, and no criterion
    // draws random numbers, whose draws the counting matcher makes in its own order.
    bool usable;
};

// Builds the index from the sorted criteria arrays.
void build_rule_index(Database &database);
void free_rule_index(RuleIndex &index);

// The rules whose every criterion the query satisfies, in index order, at most MAX_CANDIDATES,
// exactly as counting criteria per rule finds them; notes the query's keys without criteria as the
// counting matcher does. Only when `usable`.
uint32_t indexed_candidates(Database &database, const Query &query, int32_t *candidates);

} // namespace maximledger_plugin
