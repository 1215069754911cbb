// A store of rules made of criteria, and the matching of a query against it. Criteria live in
// arrays sorted by key hash, so a query touches only the criteria of the keys it holds.
#pragma once

#include "pod_array.h"
#include "rule_index.h"
#include "rule_types.h"

#include <cstdint>

namespace maximledger_plugin {

struct Database {
    int32_t capacity; // as `initialize` was given it; not consulted
    int32_t debug_level;
    PodArray<StringCriterion> string_criteria;
    PodArray<NumberCriterion> number_criteria;
    PodArray<MemoryCriterion> memory_criteria[MEMORY_ARRAY_COUNT];
    uint8_t time_difference[MEMORY_ARRAY_COUNT]; // whether each memory array compares a time difference
    PodArray<int32_t> criteria_counts;           // one per rule, in rule order
    // Query keys that no string or number criterion has: dropped from the plain context tables
    // before matching. Sorted, without repeats; emptied when a rule is added.
    PodArray<uint32_t> keys_without_criteria;
    int32_t total_criteria; // every criterion handed to `add_rule`, dropped ones included
    bool sorted;            // no rule added since `sort_rules`: matching may search within keys
    RuleIndex index;        // made by `sort_rules`
};

// A query's entries by kind, within the MAX_*_ENTRIES limits; the memory entries sorted by key
// hash.
struct Query {
    const QueryEntry *strings;
    uint32_t string_count;
    const QueryEntry *numbers;
    uint32_t number_count;
    const QueryEntry *memory;
    uint32_t memory_count;
    double game_time;
};

Database *create_database(int32_t capacity, int32_t debug_level);
void destroy_database(Database *database);

// Adds a rule of `count` (at most RULE_MAX_NUM_CRITERIA) criteria and returns its index; a rule
// beyond the limits of the tables is refused with a logged error and -1.
int32_t add_rule(Database &database, const Criterion *criteria, uint32_t count, const char *name);
// Sorts the criteria by key; runs after the last rule is added and before queries.
void sort_rules(Database &database);
// The index of a rule chosen at random among those whose criteria the query all satisfies, or -1.
int32_t match(Database &database, const Query &query);

bool is_key_without_criteria(const Database &database, uint32_t key_hash);

} // namespace maximledger_plugin
