#include "debug_output.h"

#if MAXIMLEDGER_DEVELOPMENT

#include "database.h"
#include "engine.h"
#include "operators.h"
#include "shared_tables.h"

namespace maximledger_plugin::debug_output {

namespace {

const char *const MEMORY_ARRAY_NAMES[MEMORY_ARRAY_COUNT] = {"MemoryFactionNumber", "MemoryFactionTimediff",
                                                            "MemoryUserNumber", "MemoryUserTimediff"};

// As the C library prints a null string.
const char *text_of(uint32_t hash) {
    const char *text = find_text(hash);
    return text ? text : "(null)";
}

const char *name_of(uint32_t rule) {
    const char *name = rule_name(rule);
    return name ? name : "(null)";
}

// Tables past the five named contexts print without a name.
const char *context_name(uint32_t position) {
    return position < UNKNOWN_CONTEXT ? CONTEXT_NAMES[position] : "";
}

const char *mark(bool satisfied) {
    return satisfied ? "X" : " ";
}

void print_last_query() {
    log_info("QueryContexts  [gametime: `%f`]:", last_query.game_time);
    for (uint32_t i = 0; i < last_query.count; ++i) {
        const QueryEntry &e = last_query.entries[i];
        const char *context = context_name(context_position(e));
        if (is_string(e))
            log_info("[%s] `%s` `%s`", context, text_of(e.key_hash), text_of(uint32_t(e.value.hash)));
        else
            log_info("[%s] `%s` `%f`", context, text_of(e.key_hash), e.value.number);
    }
}

void print_string_criteria(const Database &db, uint32_t rule) {
    for (const StringCriterion &c : db.string_criteria) {
        if ((c.rule_word & STRING_RULE_INDEX_MASK) != rule) continue;
        bool held = false;
        for (uint32_t i = 0; i < last_query.count && !held; ++i) {
            const QueryEntry &e = last_query.entries[i];
            held = is_string(e) && !is_memory_context(context_position(e)) && e.key_hash == c.key_hash &&
                   uint32_t(e.value.hash) == c.value_hash;
        }
        const bool equal = (c.rule_word & STRING_RULE_EQUAL) != 0;
        log_info("[%s] String: `%s` %s `%s`.", mark(held), text_of(c.key_hash), equal ? "EQ" : "NOT_EQUAL",
                 text_of(c.value_hash));
    }
}

void print_number_criteria(const Database &db, uint32_t rule) {
    for (const NumberCriterion &c : db.number_criteria) {
        if (c.rule != rule) continue;
        bool held = false;
        for (uint32_t i = 0; i < last_query.count && !held; ++i) {
            const QueryEntry &e = last_query.entries[i];
            held = !is_string(e) && !is_memory_context(context_position(e)) && e.key_hash == c.key_hash &&
                   operator_holds(c.op, e.value.number, c.value);
        }
        log_info("[%s] Number: `%s` %s `%f`.", mark(held), text_of(c.key_hash), OPERATOR_NAMES[c.op],
                 c.value);
    }
}

// A memory the query does not mention satisfies the criterion; otherwise the last entry of the
// key decides.
void print_memory_criteria(const Database &db, uint32_t rule) {
    for (uint32_t array = 0; array < MEMORY_ARRAY_COUNT; ++array) {
        for (const MemoryCriterion &c : db.memory_criteria[array]) {
            if (c.rule != rule) continue;
            bool held = true;
            for (uint32_t i = 0; i < last_query.count; ++i) {
                const QueryEntry &e = last_query.entries[i];
                if (is_string(e) || !is_memory_context(context_position(e)) || e.key_hash != c.key_hash)
                    continue;
                const double a =
                    db.time_difference[array] ? last_query.game_time - e.value.number : e.value.number;
                held = operator_holds(c.op, a, c.value);
            }
            log_info("[%s] Memory: `%s` %s `%f`.", mark(held), text_of(c.key_hash), OPERATOR_NAMES[c.op],
                     c.value);
        }
    }
}

} // namespace

void print_counts(const Database &db) {
    log_info("Num rules: %d", int(db.criteria_counts.size));
    log_info("Total number of criteria: %d", db.total_criteria);
    log_info("Num STRING criteria: %d", int(db.string_criteria.size));
    log_info("Num NUMBER criteria: %d", int(db.number_criteria.size));
    for (uint32_t array = 0; array < MEMORY_ARRAY_COUNT; ++array)
        log_info("Num %s criteria: %d", MEMORY_ARRAY_NAMES[array], int(db.memory_criteria[array].size));
}

void print_query_header() {
    log_info("=====================  ITERATE QUERY ============================================");
}

void print_suitable_rule(uint32_t rule, uint32_t satisfied) {
    log_info("Suitable rule [%d] found: `%s`  criteria: %d", int(rule), name_of(rule), int(satisfied));
}

void print_returned_rule(const Database &db, uint32_t rule) {
    log_info("%s", "");
    log_info("Returning rule [%d]: `%s`", int(rule), name_of(rule));
    if (db.debug_level == 2) print_rule(db, rule);
}

void print_rule(const Database &db, uint32_t rule) {
    log_info("%s", "");
    print_last_query();
    log_info("%s", "");
    log_info("Rule Critera:");
    print_string_criteria(db, rule);
    print_number_criteria(db, rule);
    print_memory_criteria(db, rule);
    log_info("%s", "");
}

void debug_rule(const Database &db, const char *name) {
    const int32_t rule = find_rule_name(name);
    if (rule < 0) {
        log_error("Debug rule. Couldn't find rule `%s`.", name);
        return;
    }
    log_info("%s", "");
    log_info("Debug rule `%s`.", name);
    print_rule(db, uint32_t(rule));
}

} // namespace maximledger_plugin::debug_output

#endif
