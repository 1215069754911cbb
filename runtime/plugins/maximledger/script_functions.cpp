/*
 * Exposes the matcher to Lua as functions of the module `MaximLedger`. A script makes a database
 * with `initialize`, fills it through `add_rule`, has it sorted, and passes context tables to
 * `iterate_query`, which turns them into hashed entries in three fixed buffers and returns the
 * index of the matching rule. `setup` allocates those buffers, so it must run after the engine is
 * bound and before a query. All databases share the buffers, and a handle is looked up in the live
 * list before use.
 */
#include "script_functions.h"

#include "database.h"
#include "debug_output.h"
#include "engine.h"
#include "murmur_hash.h"

#include <algorithm>
#include <initializer_list>

namespace maximledger_plugin::script_functions {

namespace {

const char *const MODULE = "MaximLedger";
const int32_t DEFAULT_CAPACITY = 1024;

// A fixed query buffer; entries past its capacity are refused, with one error per query.
struct QueryBuffer {
    QueryEntry *entries;
    uint32_t count;
    uint32_t capacity;
    const char *kind;
    bool overflowed;
};

QueryBuffer string_buffer = {nullptr, 0, MAX_STRING_ENTRIES, "string", false};
QueryBuffer number_buffer = {nullptr, 0, MAX_NUMBER_ENTRIES, "number", false};
QueryBuffer memory_buffer = {nullptr, 0, MAX_MEMORY_ENTRIES, "memory", false};

// The database `initialize` made last or `iterate_query` was last called with.
Database *current_database;
// Given to databases as they are made; only `set_debug` changes it, so it is 0 wherever that
// function is not built.
int32_t debug_level;
// Handles scripts hold; anything else is refused rather than used.
PodArray<Database *> live_databases;

// Compares addresses only and does not read through the handle, since it may point at nothing
// valid.
Database *database_argument(lua_State *L, const char *function) {
    void *handle = engine.lua.lua_touserdata(L, 1);
    for (Database *db : live_databases)
        if (db == handle) return db;
    log_error("MaximLedger.%s: the database is not one that `initialize` made, or it was destroyed.",
              function);
    return nullptr;
}

int initialize_static_values(lua_State *L) {
    const LuaApi &lua = engine.lua;
    static const struct {
        const char *name;
        double value;
    } constants[] = {{"OPERATOR_EQUAL", OPERATOR_EQUAL},
                     {"OPERATOR_LT", OPERATOR_LT},
                     {"OPERATOR_GT", OPERATOR_GT},
                     {"OPERATOR_NOT", OPERATOR_NOT},
                     {"OPERATOR_LTEQ", OPERATOR_LTEQ},
                     {"OPERATOR_GTEQ", OPERATOR_GTEQ},
                     {"OPERATOR_NOT_EQUAL", OPERATOR_NOT_EQUAL},
                     {"OPERATOR_RAND", OPERATOR_RAND},
                     {"RULE_MAX_NUM_CRITERIA", RULE_MAX_NUM_CRITERIA}};
    lua.lua_getfield(L, LUA_GLOBALSINDEX, MODULE);
    // The engine keeps modules in its own table; a script may also have made `MaximLedger` a
    // global. Without that global the constants go to the module table.
    const bool global = lua.lua_type(L, -1) == LUA_TTABLE;
    for (const auto &c : constants) {
        if (global) {
            lua.lua_pushstring(L, c.name);
            lua.lua_pushnumber(L, c.value);
            lua.lua_rawset(L, -3);
        } else {
            lua.set_module_number(MODULE, c.name, c.value);
        }
    }
    lua.lua_settop(L, -2);
    return 0;
}

int initialize(lua_State *L) {
    const LuaApi &lua = engine.lua;
    const int32_t capacity = lua.lua_isnumber(L, 1) ? int32_t(lua.lua_tointeger(L, 1)) : DEFAULT_CAPACITY;
    Database *db = create_database(capacity, debug_level);
    push_back(live_databases, db);
    current_database = db;
    lua.lua_pushlightuserdata(L, db);
    return 1;
}

// `bad_operator` is kept apart so that the message can name the operator, which is still on the
// stack.
enum class CriterionRead { ok, incomplete, bad_operator };

// The operator at `index` as the packed word keeps it. Only a whole number is an operator; a
// fraction or a name is not read as some operator it happens to convert to.
bool read_operator(lua_State *L, int index, uint32_t &op) {
    const LuaApi &lua = engine.lua;
    if (!lua.lua_isnumber(L, index)) return false;
    const double value = lua.lua_tonumber(L, index);
    // The range test comes first because it also refuses NaN and keeps the conversion to int64_t
    // defined. 2.5 converts to 2, which differs, and is refused.
    if (!(value >= -2147483648.0 && value < 4294967296.0) || value != double(int64_t(value))) return false;
    // The two top bits belong to the flags added later. -1 becomes 0x3FFFFFFF, far past the last
    // operator.
    op = uint32_t(int64_t(value)) & CRITERION_OPERATOR_MASK;
    return true;
}

// Reads element `i` of the criterion list at `list` into `c`, leaving six values on the stack
// that keep its texts alive. Incomplete when the criterion lacks a context, a key or a string or
// number value.
CriterionRead read_criterion(lua_State *L, int list, int i, Criterion &c) {
    const LuaApi &lua = engine.lua;
    lua.lua_rawgeti(L, list, i);
    const int t = lua.lua_gettop(L);
    if (lua.lua_type(L, t) != LUA_TTABLE) return CriterionRead::incomplete;
    for (int field = 1; field <= 5; ++field)
        lua.lua_rawgeti(L, t, field);
    // The type is taken first, because lua_tolstring below turns a number on the stack into text
    // in place.
    const int value_type = lua.lua_type(L, t + 4);
    if (value_type != LUA_TSTRING && value_type != LUA_TNUMBER) return CriterionRead::incomplete;
    c.context = lua.lua_tolstring(L, t + 1, nullptr);
    c.key = lua.lua_tolstring(L, t + 2, nullptr);
    c.value = lua.lua_tolstring(L, t + 4, nullptr); // a number in its Lua text
    if (!c.context || !c.key) return CriterionRead::incomplete;
    if (!read_operator(L, t + 3, c.packed)) return CriterionRead::bad_operator;
    if (lua.lua_toboolean(L, t + 5)) c.packed |= CRITERION_TIME_DIFFERENCE;
    if (value_type == LUA_TSTRING) c.packed |= CRITERION_STRING_VALUE;
    return CriterionRead::ok;
}

// The operator of the criterion read last, as the refusal names it.
const char *operator_text(lua_State *L) {
    const LuaApi &lua = engine.lua;
    // The six values end with fields 1 to 5, so field 3 lies two below the top. This holds only
    // straight after `read_criterion` returned `bad_operator`.
    const int index = lua.lua_gettop(L) - 2;
    const int type = lua.lua_type(L, index);
    if (type == LUA_TNUMBER || type == LUA_TSTRING) return lua.lua_tolstring(L, index, nullptr);
    return lua.lua_typename(L, type);
}

int add_rule(lua_State *L) {
    const LuaApi &lua = engine.lua;
    Database *db = database_argument(L, "add_rule");
    if (!db) return 0;
    const char *name = lua.lua_tolstring(L, 2, nullptr);
    if (!name) {
        log_error("MaximLedger.add_rule: the rule name must be a string.");
        return 0;
    }
    // Anything that does not convert to a number reads as 0, and a count of 0 or less adds a rule
    // without criteria.
    const lua_Integer count = lua.lua_tointeger(L, 3);
    if (count > RULE_MAX_NUM_CRITERIA) {
        log_error("Rule `%s` refused: it has %lld criteria, more than %u.", name, (long long)count,
                  RULE_MAX_NUM_CRITERIA);
        return 0;
    }
    const uint32_t n = count > 0 ? uint32_t(count) : 0;
    // Each criterion leaves six values on the stack until the function returns, so 12 criteria
    // need 72 slots.
    if (n > 0 && (lua.lua_type(L, 4) != LUA_TTABLE || !lua.lua_checkstack(L, 6 * RULE_MAX_NUM_CRITERIA))) {
        log_error("Rule `%s` refused: its criteria must be a table.", name);
        return 0;
    }
    Criterion criteria[RULE_MAX_NUM_CRITERIA] = {};
    // The texts in `criteria` belong to Lua and stay valid because nothing is popped before the
    // rule is added.
    for (uint32_t i = 0; i < n; ++i) {
        const CriterionRead read = read_criterion(L, 4, int(i + 1), criteria[i]);
        if (read == CriterionRead::bad_operator) {
            log_error("Rule `%s` refused: operator %s is not one of 0 to %u.", name, operator_text(L),
                      OPERATOR_COUNT - 1);
            return 0;
        }
        if (read != CriterionRead::ok) {
            log_error("Rule `%s` refused: criterion %u needs a context, a key and a string or number value.",
                      name, i + 1);
            return 0;
        }
    }
    // The qualified name picks the database's function over this one. A negative result gives the
    // script no value.
    const int32_t rule = maximledger_plugin::add_rule(*db, criteria, n, name);
    if (rule < 0) return 0;
    lua.lua_pushinteger(L, rule);
    return 1;
}

// The 65th string entry is dropped with an error; later ones are dropped silently until the next
// query clears the flag.
void append(QueryBuffer &buffer, const QueryEntry &entry) {
    if (buffer.count < buffer.capacity) {
        buffer.entries[buffer.count++] = entry;
        return;
    }
    if (!buffer.overflowed)
        log_error("Query has more than %u %s entries; the rest are ignored.", buffer.capacity, buffer.kind);
    buffer.overflowed = true;
}

// The pair on top of the stack (key at -2, value at -1) of the context table at `position`.
void add_query_entry(lua_State *L, const Database &db, uint32_t position) {
    const LuaApi &lua = engine.lua;
    // lua_tolstring would turn a number key into text in place and break lua_next.
    if (lua.lua_type(L, -2) != LUA_TSTRING) return;
    size_t length;
    const char *key = lua.lua_tolstring(L, -2, &length);
    // Position 3 gives the context word 6, and a string value raises it to 7.
    QueryEntry e = {murmur_hash_32(key, uint32_t(length), 0), 0, {}, 2 * uint64_t(position)};
    switch (lua.lua_type(L, -1)) {
    case LUA_TNUMBER:
        e.value.number = narrow(lua.lua_tonumber(L, -1));
        break;
    case LUA_TBOOLEAN:
        e.value.number = lua.lua_toboolean(L, -1) ? 1.0 : 0.0;
        break;
    case LUA_TSTRING: {
        const char *value = lua.lua_tolstring(L, -1, &length);
        e.value.hash = murmur_hash_32(value, uint32_t(length), 0);
        e.context_word |= 1;
        break;
    }
    // Tables, functions and other kinds of value are left out of the query.
    default:
        return;
    }
    if (is_memory_context(position)) {
        append(memory_buffer, e);
        return;
    }
    // Dropping such keys before `append` saves the buffer's places for entries that a criterion
    // can use. Memory entries have returned by now and do not take this test.
    if (is_key_without_criteria(db, e.key_hash)) return;
    append(is_string(e) ? string_buffer : number_buffer, e);
}

int iterate_query(lua_State *L) {
    const LuaApi &lua = engine.lua;
    Database *db = database_argument(L, "iterate_query");
    if (!db) return 0;
    current_database = db;
    // The buffers still hold the last query, whichever database it was for.
    for (QueryBuffer *b : {&string_buffer, &number_buffer, &memory_buffer}) {
        b->count = 0;
        b->overflowed = false;
    }
    // Anything but a table reads as no context tables.
    const size_t length = lua.lua_type(L, 2) == LUA_TTABLE ? lua.lua_objlen(L, 2) : 0;
    // Lua counts from 1 and contexts from 0: the second table is position 1, QUERY_CONTEXT. An
    // element that is not a table still uses up its position.
    for (size_t p = 1; p <= length; ++p) {
        lua.lua_rawgeti(L, 2, int(p));
        const int table = lua.lua_gettop(L);
        if (lua.lua_type(L, table) == LUA_TTABLE) {
            // A nil key asks lua_next for the first pair; popping only the value then leaves the
            // key from which it finds the next.
            lua.lua_pushnil(L);
            while (lua.lua_next(L, table)) {
                add_query_entry(L, *db, uint32_t(p - 1));
                lua.lua_settop(L, -2);
            }
        }
        lua.lua_settop(L, table - 1);
    }
    // A missing game time reads as 0.
    const double game_time = lua.lua_tonumber(L, 3);

    // Entries of one key end up side by side; among themselves their order is not fixed.
    std::sort(memory_buffer.entries, memory_buffer.entries + memory_buffer.count,
              [](const QueryEntry &a, const QueryEntry &b) { return a.key_hash < b.key_hash; });
    const Query query = {string_buffer.entries,
                         string_buffer.count,
                         number_buffer.entries,
                         number_buffer.count,
                         memory_buffer.entries,
                         memory_buffer.count,
                         game_time};
    const int32_t rule = match(*db, query);
    if (rule < 0) return 0;
    lua.lua_pushinteger(L, rule);
    return 1;
}

int destroy(lua_State *L) {
    Database *db = database_argument(L, "destroy");
    if (!db) return 0;
    // The lookup above found the handle, so this search succeeds. The last handle fills the gap,
    // which changes the list's order.
    Database **slot = std::find(live_databases.begin(), live_databases.end(), db);
    *slot = live_databases[--live_databases.size];
    // Cleared so that the debug functions do not reach a database that is gone.
    if (current_database == db) current_database = nullptr;
    destroy_database(db);
    return 0;
}

int sort_rules(lua_State *L) {
    Database *db = database_argument(L, "sort_rules");
    if (db) maximledger_plugin::sort_rules(*db);
    return 0;
}

#if MAXIMLEDGER_DEVELOPMENT

const int32_t MAX_DEBUG_LEVEL = 3;

int debug_rule(lua_State *L) {
    const char *name = engine.lua.lua_tolstring(L, 1, nullptr);
    if (current_database && name) debug_output::debug_rule(*current_database, name);
    return 0;
}

int set_debug(lua_State *L) {
    const lua_Integer level = engine.lua.lua_tointeger(L, 1);
    // Clamped before it is narrowed, so a huge level becomes 3 rather than wrapping; -1 becomes 0.
    debug_level = int32_t(std::clamp<lua_Integer>(level, 0, MAX_DEBUG_LEVEL));
    // Other live databases keep the level they have.
    if (current_database) current_database->debug_level = debug_level;
    return 0;
}

int get_debug(lua_State *L) {
    // The level read is the current database's; without one the script gets nil, even after
    // `set_debug`.
    if (current_database)
        engine.lua.lua_pushinteger(L, current_database->debug_level);
    else
        engine.lua.lua_pushnil(L);
    return 1;
}

#endif

} // namespace

void setup() {
    const struct {
        const char *name;
        lua_CFunction function;
    } functions[] = {
        {"initialize_static_values", initialize_static_values},
        {"initialize", initialize},
        {"add_rule", add_rule},
        {"iterate_query", iterate_query},
        {"destroy", destroy},
        {"sort_rules", sort_rules},
#if MAXIMLEDGER_DEVELOPMENT
        {"debug_rule", debug_rule},
        {"set_debug", set_debug},
        {"get_debug", get_debug},
#endif
    };
    for (const auto &f : functions)
        engine.lua.add_module_function(MODULE, f.name, f.function);
    // Allocated once at full capacity, 64, 64 and 128 entries, so filling a query never grows a
    // buffer.
    for (QueryBuffer *b : {&string_buffer, &number_buffer, &memory_buffer})
        b->entries = static_cast<QueryEntry *>(allocate(b->capacity * sizeof(QueryEntry), 32));
}

// Must run while the allocator still exists, so `shutdown_game` calls it before `unbind_engine`.
void shutdown() {
    for (QueryBuffer *b : {&string_buffer, &number_buffer, &memory_buffer}) {
        deallocate(b->entries);
        b->entries = nullptr;
        b->count = 0;
    }
    free_array(live_databases);
    current_database = nullptr;
}

} // namespace maximledger_plugin::script_functions
