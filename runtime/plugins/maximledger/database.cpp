#include "database.h"

#include "debug_output.h"
#include "engine.h"
#include "murmur_hash.h"
#include "operators.h"
#include "shared_tables.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace maximledger_plugin {

namespace {

// Per-query scratch: one counter per rule and the memory ranges the query consumed.
struct Range {
    uint32_t begin, end;
};
uint16_t satisfied[MAX_RULES];
Range consumed[MEMORY_ARRAY_COUNT][MAX_MEMORY_ENTRIES];
uint32_t consumed_count[MEMORY_ARRAY_COUNT];

// Below this many string criteria of one key, testing each beats searching.
const uint32_t SHORT_RUN = 32;

uint32_t hash_text(const char *text) {
    return murmur_hash_32(text, uint32_t(strlen(text)), 0);
}

uint32_t context_index(const char *name) {
    for (uint32_t i = 0; i < UNKNOWN_CONTEXT; ++i)
        if (strcmp(name, CONTEXT_NAMES[i]) == 0) return i;
    return UNKNOWN_CONTEXT;
}

// A criterion with what adding it needs computed once.
struct Prepared {
    uint32_t context;
    uint32_t key_hash;
    uint32_t value_hash;
    bool value_text; // a string criterion of a plain context whose value text is kept
};

Prepared prepare(const Criterion &c) {
    Prepared p = {context_index(c.context), hash_text(c.key), 0, false};
    const uint32_t op = c.packed & CRITERION_OPERATOR_MASK;
    p.value_text = !is_memory_context(p.context) && (c.packed & CRITERION_STRING_VALUE) &&
                   (op == OPERATOR_EQUAL || op == OPERATOR_NOT_EQUAL);
    if (p.value_text) p.value_hash = hash_text(c.value);
    return p;
}

// The texts the rule would add that the table does not hold yet.
uint32_t new_text_count(const Prepared *prepared, uint32_t count) {
    uint32_t seen[2 * RULE_MAX_NUM_CRITERIA], n = 0;
    auto need = [&](uint32_t hash) {
        if (find_text(hash)) return;
        for (uint32_t i = 0; i < n; ++i)
            if (seen[i] == hash) return;
        seen[n++] = hash;
    };
    for (uint32_t i = 0; i < count; ++i) {
        need(prepared[i].key_hash);
        if (prepared[i].value_text) need(prepared[i].value_hash);
    }
    return n;
}

// The fixed tables hold names, texts and rule indices only up to their limits.
bool fits_limits(const Database &db, const Criterion *criteria, const Prepared *prepared, uint32_t count,
                 const char *name) {
    if (strlen(name) >= MAX_TEXT_LENGTH) {
        log_error("Rule `%s` refused: names must be shorter than %u characters.", name, MAX_TEXT_LENGTH);
        return false;
    }
    if (db.criteria_counts.size >= MAX_RULES || rule_names_full()) {
        log_error("Rule `%s` refused: no more than %u rules can be added.", name, MAX_RULES);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const Criterion &c = criteria[i];
        if (strlen(c.key) >= MAX_TEXT_LENGTH || strlen(c.value) >= MAX_TEXT_LENGTH) {
            log_error("Rule `%s` refused: keys and values must be shorter than %u characters.", name,
                      MAX_TEXT_LENGTH);
            return false;
        }
        if ((c.packed & CRITERION_OPERATOR_MASK) >= OPERATOR_COUNT) {
            log_error("Rule `%s` refused: operator %u is not one of 0 to %u.", name,
                      c.packed & CRITERION_OPERATOR_MASK, OPERATOR_COUNT - 1);
            return false;
        }
    }
    if (new_text_count(prepared, count) > text_room()) {
        log_error("Rule `%s` refused: no more than %u distinct keys and values can be added.", name,
                  MAX_TEXTS);
        return false;
    }
    return true;
}

void add_criterion(Database &db, const Criterion &c, const Prepared &p, uint32_t rule) {
    ++db.total_criteria;
    add_text(p.key_hash, c.key);
    const uint32_t op = c.packed & CRITERION_OPERATOR_MASK;
    if (is_memory_context(p.context)) {
        const uint32_t base = p.context == FACTION_MEMORY ? MEMORY_FACTION_NUMBER : MEMORY_USER_NUMBER;
        const uint32_t array = base + ((c.packed & CRITERION_TIME_DIFFERENCE) ? 1 : 0);
        push_back(db.memory_criteria[array], MemoryCriterion{p.key_hash, uint16_t(rule), uint8_t(op),
                                                             uint8_t(p.context), narrow(atof(c.value))});
        return;
    }
    if (c.packed & CRITERION_STRING_VALUE) {
        if (!p.value_text) {
            // The rule keeps its count, so it can never be returned.
            log_error("Rule has invalid string operation `%s`. Context `%s`, string `%s`, argument `%s`",
                      OPERATOR_NAMES[op], c.context, c.key, c.value);
            return;
        }
        add_text(p.value_hash, c.value);
        const uint32_t word = (op == OPERATOR_EQUAL ? uint32_t(STRING_RULE_EQUAL) : 0u) | rule;
        push_back(db.string_criteria, StringCriterion{p.context, p.key_hash, word, p.value_hash});
        return;
    }
    push_back(db.number_criteria,
              NumberCriterion{p.context, p.key_hash, uint16_t(rule), uint16_t(op), narrow(atof(c.value))});
}

// Criteria sort by key hash and, within a key, string criteria by equality first and then value
// hash, so that a query value finds the ones it equals by binary search; number and memory
// criteria by operator, so that each run of one operator is tested in one loop.
bool string_before(const StringCriterion &x, const StringCriterion &y) {
    if (x.key_hash != y.key_hash) return x.key_hash < y.key_hash;
    const uint32_t x_equal = x.rule_word & STRING_RULE_EQUAL, y_equal = y.rule_word & STRING_RULE_EQUAL;
    if (x_equal != y_equal) return x_equal > y_equal;
    return x.value_hash < y.value_hash;
}

template <typename T> bool number_before(const T &x, const T &y) {
    return x.key_hash != y.key_hash ? x.key_hash < y.key_hash : x.op < y.op;
}

// The first index of [first, last) whose record `before` is false for; it holds for a prefix.
// Any answer stays inside the range, also over arrays not sorted yet.
template <typename T, typename Before>
uint32_t partition_point(const T *c, uint32_t first, uint32_t last, Before before) {
    uint32_t n = last - first;
    while (n > 0) {
        const uint32_t half = n / 2;
        if (before(c[first + half])) {
            first += half + 1;
            n -= half + 1;
        } else {
            n = half;
        }
    }
    return first;
}

// The records of `key`, empty when there are none.
template <typename T> Range key_range(const PodArray<T> &a, uint32_t key) {
    const uint32_t begin = partition_point(a.data, 0, a.size, [key](const T &c) { return c.key_hash < key; });
    return {begin, partition_point(a.data, begin, a.size, [key](const T &c) { return c.key_hash == key; })};
}

uint32_t rule_of(const StringCriterion &c) {
    return c.rule_word & STRING_RULE_INDEX_MASK;
}
template <typename T> uint32_t rule_of(const T &c) {
    return c.rule;
}

template <typename T> void count_all(const T *c, uint32_t begin, uint32_t end) {
    for (uint32_t i = begin; i < end; ++i)
        ++satisfied[rule_of(c[i])];
}

// Counts each criterion of [begin, end), all of operator `op`, that holds for (a, its value).
template <typename T> void count_each(const T *c, uint32_t begin, uint32_t end, uint32_t op, double a) {
    with_operator(op, [&](auto o) {
        for (uint32_t i = begin; i < end; ++i)
            satisfied[c[i].rule] += holds<decltype(o)::value>(a, c[i].value);
    });
}

// Counts the criteria of [begin, end) that hold for (a, their value), a run of one operator at a
// time.
template <typename T> void count_range(const T *c, uint32_t begin, uint32_t end, double a) {
    for (uint32_t at = begin; at < end;) {
        uint32_t run = at + 1;
        while (run < end && c[run].op == c[at].op)
            ++run;
        count_each(c, at, run, c[at].op, a);
        at = run;
    }
}

template <typename T> bool has_key(const PodArray<T> &a, uint32_t key) {
    const Range r = key_range(a, key);
    return r.begin != r.end;
}

// A key that no plain criterion has is dropped from the plain context tables of later queries.
void note_key_without_criteria(Database &db, uint32_t key, bool string_entry) {
    const bool other_kind =
        string_entry ? has_key(db.number_criteria, key) : has_key(db.string_criteria, key);
    if (!other_kind) push_back(db.keys_without_criteria, key);
}

// Whether an entry before `at` gives the same key to the same criteria (`same` says which): the
// key's criteria were counted then, with every value the query gives that key, so that each
// criterion counts at most once a query however many context tables hold its key.
template <typename Same> bool counted_before(const QueryEntry *e, uint32_t at, Same same) {
    for (uint32_t i = 0; i < at; ++i)
        if (same(e[i], e[at])) return true;
    return false;
}

// Counts each criterion of [begin, end) once when its operator holds for one of `values`.
template <typename T>
void count_any(const T *c, uint32_t begin, uint32_t end, const double *values, uint32_t n) {
    if (n == 1) {
        count_range(c, begin, end, values[0]);
        return;
    }
    for (uint32_t i = begin; i < end; ++i)
        for (uint32_t v = 0; v < n; ++v)
            if (operator_holds(c[i].op, values[v], c[i].value)) {
                ++satisfied[c[i].rule];
                break;
            }
}

bool same_key(const QueryEntry &a, const QueryEntry &b) {
    return a.key_hash == b.key_hash;
}

// Equality criteria hold where one of the key's values is theirs, inequality criteria where one
// is not: everywhere once the key has two distinct values.
void string_phase(Database &db, const Query &q) {
    ProfileScope scope("query_contexts_STRING");
    const StringCriterion *c = db.string_criteria.data;
    for (uint32_t i = 0; i < q.string_count; ++i) {
        const QueryEntry &e = q.strings[i];
        if (counted_before(q.strings, i, same_key)) continue;
        const Range key = key_range(db.string_criteria, e.key_hash);
        if (key.begin == key.end) {
            note_key_without_criteria(db, e.key_hash, true);
            continue;
        }
        uint32_t values[MAX_STRING_ENTRIES], n = 0;
        for (uint32_t j = i; j < q.string_count; ++j) {
            if (q.strings[j].key_hash != e.key_hash) continue;
            const uint32_t value = uint32_t(q.strings[j].value.hash);
            if (std::find(values, values + n, value) == values + n) values[n++] = value;
        }
        if (!db.sorted || key.end - key.begin < SHORT_RUN) {
            for (uint32_t at = key.begin; at < key.end; ++at) {
                const bool equal = std::find(values, values + n, c[at].value_hash) != values + n;
                satisfied[rule_of(c[at])] +=
                    (c[at].rule_word & STRING_RULE_EQUAL) ? equal : (n > 1 || !equal);
            }
            continue;
        }
        const uint32_t split = partition_point(c, key.begin, key.end, [](const StringCriterion &x) {
            return (x.rule_word & STRING_RULE_EQUAL) != 0;
        });
        for (uint32_t v = 0; v < n; ++v) {
            const uint32_t value = values[v];
            auto below = [value](const StringCriterion &x) { return x.value_hash < value; };
            auto equal = [value](const StringCriterion &x) { return x.value_hash == value; };
            const uint32_t equal_begin = partition_point(c, key.begin, split, below);
            count_all(c, equal_begin, partition_point(c, equal_begin, split, equal));
        }
        if (n > 1) {
            count_all(c, split, key.end);
            continue;
        }
        auto below = [value = values[0]](const StringCriterion &x) { return x.value_hash < value; };
        auto equal = [value = values[0]](const StringCriterion &x) { return x.value_hash == value; };
        const uint32_t unequal_end = partition_point(c, split, key.end, below);
        count_all(c, split, unequal_end);
        count_all(c, partition_point(c, unequal_end, key.end, equal), key.end);
    }
}

void number_phase(Database &db, const Query &q) {
    ProfileScope scope("query_contexts_NUMBER");
    for (uint32_t i = 0; i < q.number_count; ++i) {
        const QueryEntry &e = q.numbers[i];
        if (counted_before(q.numbers, i, same_key)) continue;
        const Range key = key_range(db.number_criteria, e.key_hash);
        if (key.begin == key.end) {
            note_key_without_criteria(db, e.key_hash, false);
            continue;
        }
        double values[MAX_NUMBER_ENTRIES];
        uint32_t n = 0;
        for (uint32_t j = i; j < q.number_count; ++j)
            if (q.numbers[j].key_hash == e.key_hash) values[n++] = q.numbers[j].value.number;
        count_any(db.number_criteria.data, key.begin, key.end, values, n);
    }
}

uint32_t first_memory_array(const QueryEntry &e) {
    return context_position(e) == FACTION_MEMORY ? MEMORY_FACTION_NUMBER : MEMORY_USER_NUMBER;
}

void memory_phase(const Database &db, const Query &q) {
    ProfileScope scope("memory_context");
    auto same_memory = [](const QueryEntry &a, const QueryEntry &b) {
        return a.key_hash == b.key_hash && first_memory_array(a) == first_memory_array(b);
    };
    for (uint32_t i = 0; i < q.memory_count; ++i) {
        const QueryEntry &e = q.memory[i];
        if (counted_before(q.memory, i, same_memory)) continue;
        const uint32_t first = first_memory_array(e);
        for (uint32_t array = first; array < first + 2; ++array) {
            const Range key = key_range(db.memory_criteria[array], e.key_hash);
            if (key.begin == key.end) continue;
            consumed[array][consumed_count[array]++] = key;
            double values[MAX_MEMORY_ENTRIES];
            uint32_t n = 0;
            for (uint32_t j = i; j < q.memory_count; ++j) {
                if (!same_memory(q.memory[j], e)) continue;
                const double v = q.memory[j].value.number;
                values[n++] = db.time_difference[array] ? q.game_time - v : v;
            }
            count_any(db.memory_criteria[array].data, key.begin, key.end, values, n);
        }
    }
}

// Criteria of memories the query does not mention: a number compares as 0, a time difference
// always holds.
void memory_not_in_context_phase(const Database &db) {
    ProfileScope scope("memory_not_in_context");
    for (uint32_t array = 0; array < MEMORY_ARRAY_COUNT; ++array) {
        const PodArray<MemoryCriterion> &criteria = db.memory_criteria[array];
        const bool time_difference = db.time_difference[array] != 0;
        auto count_gap = [&](uint32_t begin, uint32_t end) {
            if (time_difference)
                count_all(criteria.data, begin, end);
            else
                count_range(criteria.data, begin, end, 0.0);
        };
        uint32_t cursor = 0;
        for (uint32_t r = 0; r < consumed_count[array]; ++r) {
            const Range &range = consumed[array][r];
            if (range.begin > cursor) count_gap(cursor, range.begin);
            if (range.end > cursor) cursor = range.end;
        }
        count_gap(cursor, criteria.size);
    }
}

// Rules whose every criterion holds, in index order, at most MAX_CANDIDATES of them.
uint32_t collect_candidates(const Database &db, int32_t *candidates) {
    ProfileScope scope("match_criteria");
    uint32_t n = 0;
    for (uint32_t rule = 0; rule < db.criteria_counts.size; ++rule) {
        if (satisfied[rule] != db.criteria_counts[rule]) continue;
        if (db.debug_level == 2) {
            if (n == 0) debug_output::print_query_header();
            debug_output::print_suitable_rule(rule, satisfied[rule]);
        }
        candidates[n++] = int32_t(rule);
        if (n == MAX_CANDIDATES) {
            log_info("ERROR: Max number of rules hit!");
            break;
        }
    }
    return n;
}

void keep_last_query(const Query &q) {
    QueryEntry *out = last_query.entries;
    memcpy(out, q.strings, q.string_count * sizeof *out);
    memcpy(out + q.string_count, q.numbers, q.number_count * sizeof *out);
    memcpy(out + q.string_count + q.number_count, q.memory, q.memory_count * sizeof *out);
    last_query.count = q.string_count + q.number_count + q.memory_count;
    last_query.game_time = q.game_time;
}

} // namespace

Database *create_database(int32_t capacity, int32_t debug_level) {
    Database *db = new (allocate(sizeof(Database), 8)) Database{};
    db->capacity = capacity;
    db->debug_level = debug_level;
    db->time_difference[MEMORY_FACTION_TIMEDIFF] = 1;
    db->time_difference[MEMORY_USER_TIMEDIFF] = 1;
    reset_shared_tables();
    return db;
}

void destroy_database(Database *db) {
    if (!db) return;
    free_array(db->string_criteria);
    free_array(db->number_criteria);
    for (PodArray<MemoryCriterion> &a : db->memory_criteria)
        free_array(a);
    free_array(db->criteria_counts);
    free_array(db->keys_without_criteria);
    free_rule_index(db->index);
    deallocate(db);
}

int32_t add_rule(Database &db, const Criterion *criteria, uint32_t count, const char *name) {
    Prepared prepared[RULE_MAX_NUM_CRITERIA];
    for (uint32_t i = 0; i < count; ++i)
        prepared[i] = prepare(criteria[i]);
    if (!fits_limits(db, criteria, prepared, count, name)) return -1;

    const uint32_t rule = db.criteria_counts.size;
    add_rule_name(name);
    push_back(db.criteria_counts, count ? int32_t(count) : int32_t(NO_CRITERIA_COUNT));
    for (uint32_t i = 0; i < count; ++i)
        add_criterion(db, criteria[i], prepared[i], rule);
    // Keys remembered as unused may have criteria now.
    db.keys_without_criteria.size = 0;
    db.sorted = false;
    return int32_t(rule);
}

void sort_rules(Database &db) {
    std::sort(db.string_criteria.begin(), db.string_criteria.end(), string_before);
    std::sort(db.number_criteria.begin(), db.number_criteria.end(), number_before<NumberCriterion>);
    for (PodArray<MemoryCriterion> &a : db.memory_criteria)
        std::sort(a.begin(), a.end(), number_before<MemoryCriterion>);
    db.sorted = true;
    build_rule_index(db);
    debug_output::print_counts(db);
}

int32_t match(Database &db, const Query &q) {
    ProfileScope scope("database_iterate_query_opt");
    keep_last_query(q);
    const uint32_t known_keys = db.keys_without_criteria.size;
    int32_t candidates[MAX_CANDIDATES];
    uint32_t n = 0;
    if (db.sorted && db.index.usable) {
        n = indexed_candidates(db, q, candidates);
    } else {
        // Counting every criterion of the keys the query names: rules not sorted yet, or
        // criteria drawing random numbers, whose draws follow this order.
        memset(satisfied, 0, db.criteria_counts.size * sizeof satisfied[0]);
        memset(consumed_count, 0, sizeof consumed_count);
        string_phase(db, q);
        number_phase(db, q);
        memory_phase(db, q);
        memory_not_in_context_phase(db);
    }
    if (db.keys_without_criteria.size != known_keys) {
        PodArray<uint32_t> &keys = db.keys_without_criteria;
        std::sort(keys.begin(), keys.end());
        keys.size = uint32_t(std::unique(keys.begin(), keys.end()) - keys.begin());
    }
    if (!(db.sorted && db.index.usable)) n = collect_candidates(db, candidates);
    if (n == 0) return -1;
    const int32_t rule = candidates[(uint64_t(next_random()) * n) >> 32];
    if (db.debug_level != 0) debug_output::print_returned_rule(db, uint32_t(rule));
    return rule;
}

bool is_key_without_criteria(const Database &db, uint32_t key_hash) {
    const PodArray<uint32_t> &keys = db.keys_without_criteria;
    return std::binary_search(keys.begin(), keys.end(), key_hash);
}

} // namespace maximledger_plugin
