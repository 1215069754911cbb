// The records of rules and queries, and the limits of the fixed tables that hold them.
#pragma once

#include <cstdint>

namespace maximledger_plugin {

enum Operator : uint32_t {
    OPERATOR_EQUAL = 0,
    OPERATOR_LT = 1,
    OPERATOR_GT = 2,
    OPERATOR_NOT = 3,
    OPERATOR_LTEQ = 4,
    OPERATOR_GTEQ = 5,
    OPERATOR_NOT_EQUAL = 6,
    OPERATOR_RAND = 7,
    OPERATOR_COUNT = 8,
};

// Context indices; also the position, from 0, of a context table in a query.
enum Context : uint32_t {
    GLOBAL_CONTEXT = 0,
    QUERY_CONTEXT = 1,
    USER_CONTEXT = 2,
    USER_MEMORY = 3,
    FACTION_MEMORY = 4,
    UNKNOWN_CONTEXT = 5, // a criterion's context named none of the above; treated as plain
};

// The names of the contexts, by index up to FACTION_MEMORY.
extern const char *const CONTEXT_NAMES[UNKNOWN_CONTEXT];

inline bool is_memory_context(uint32_t context) {
    return context == USER_MEMORY || context == FACTION_MEMORY;
}

// Query numbers arrive as single floats; criterion values are narrowed the same way so that a
// value compares equal to itself.
inline double narrow(double value) {
    return double(float(value));
}

// The memory criterion arrays of a database, in their order.
enum MemoryArray : uint32_t {
    MEMORY_FACTION_NUMBER = 0,
    MEMORY_FACTION_TIMEDIFF = 1,
    MEMORY_USER_NUMBER = 2,
    MEMORY_USER_TIMEDIFF = 3,
    MEMORY_ARRAY_COUNT = 4,
};

enum : uint32_t {
    RULE_MAX_NUM_CRITERIA = 12,
    MAX_RULES = 4096,
    MAX_TEXTS = 4096,
    MAX_TEXT_LENGTH = 128, // names, keys and string values stay under it
    MAX_STRING_ENTRIES = 64,
    MAX_NUMBER_ENTRIES = 64,
    MAX_MEMORY_ENTRIES = 128,
    MAX_CANDIDATES = 64,
    NO_CRITERIA_COUNT = 255, // the count of a rule added without criteria: never matched
};

// The packed word of a criterion as the script hands it in.
enum : uint32_t {
    CRITERION_OPERATOR_MASK = 0x3FFFFFFFu,
    CRITERION_TIME_DIFFERENCE = 1u << 30,
    CRITERION_STRING_VALUE = 1u << 31,
};

// A criterion as read from the script; the texts live only during `add_rule`.
struct Criterion {
    const char *context;
    const char *key;
    uint32_t packed;
    const char *value;
};

// One value of a query's context tables. `context_word` is 2 × the context position, plus 1 for
// a string value.
struct QueryEntry {
    uint32_t key_hash;
    uint32_t zero;
    union {
        double number; // numbers and booleans
        uint64_t hash; // the string value's hash, zero-extended
    } value;
    uint64_t context_word;
};

inline uint32_t context_position(const QueryEntry &e) {
    return uint32_t(e.context_word >> 1);
}
inline bool is_string(const QueryEntry &e) {
    return (e.context_word & 1) != 0;
}

enum : uint32_t { STRING_RULE_EQUAL = 1u << 31, STRING_RULE_INDEX_MASK = 0x7FFFFFFFu };

struct StringCriterion {
    uint32_t context;
    uint32_t key_hash;
    uint32_t rule_word; // STRING_RULE_EQUAL for OPERATOR_EQUAL, clear for OPERATOR_NOT_EQUAL; the rule index
    uint32_t value_hash;
};

struct NumberCriterion {
    uint32_t context;
    uint32_t key_hash;
    uint16_t rule;
    uint16_t op;
    double value;
};

struct MemoryCriterion {
    uint32_t key_hash;
    uint16_t rule;
    uint8_t op;
    uint8_t context;
    double value;
};

} // namespace maximledger_plugin
