#include "maximledger_test_support.h"

#include <cstdio>

namespace tarrowen::test {
namespace {

class MaximLedgerMatchTest : public MaximLedgerTest {
protected:
    void SetUp() override { load(Build::dev); }
};

// One rule, one query: whether the rule is returned ("0") or not ("nil").
TEST_F(MaximLedgerMatchTest, OneRuleAgainstOneQuery) {
    const struct {
        const char *rule, *contexts;
        double time;
        const char *result;
    } cases[] = {
        // Numbers are compared as the single floats that queries carry.
        {"{'query_context', 'x', ML.OPERATOR_EQUAL, 0.1}", "{{}, {x = 0.1}}", 0, "0"},
        {"{'query_context', 'x', ML.OPERATOR_EQUAL, 0.5}", "{{}, {x = 0.5}}", 0, "0"},
        {"{'query_context', 'x', ML.OPERATOR_EQUAL, 3}", "{{}, {x = 3}}", 0, "0"},
        {"{'query_context', 'x', ML.OPERATOR_EQUAL, 3}", "{{}, {x = 3.5}}", 0, "nil"},
        {"{'query_context', 'x', ML.OPERATOR_LT, 3}", "{{}, {x = 2}}", 0, "0"},
        {"{'query_context', 'x', ML.OPERATOR_LT, 3}", "{{}, {x = 3}}", 0, "nil"},
        {"{'query_context', 'x', ML.OPERATOR_LTEQ, 3}", "{{}, {x = 3}}", 0, "0"},
        {"{'query_context', 'x', ML.OPERATOR_GT, 3}", "{{}, {x = 3}}", 0, "nil"},
        {"{'query_context', 'x', ML.OPERATOR_GTEQ, 3}", "{{}, {x = 3}}", 0, "0"},
        {"{'query_context', 'x', ML.OPERATOR_NOT_EQUAL, 3}", "{{}, {x = 4}}", 0, "0"},
        {"{'query_context', 'x', ML.OPERATOR_NOT, 3}", "{{}, {x = 0}}", 0, "0"},
        {"{'query_context', 'x', ML.OPERATOR_RAND, 0}", "{{}, {x = 2}}", 0, "0"},
        {"{'query_context', 'x', ML.OPERATOR_RAND, 0}", "{{}, {x = 0}}", 0, "nil"},
        // A plain criterion needs its key in some plain context table, whichever.
        {"{'user_context', 'x', ML.OPERATOR_EQUAL, 1}", "{{x = 1}}", 0, "0"},
        {"{'some_other_context', 'x', ML.OPERATOR_EQUAL, 1}", "{{}, {}, {x = 1}}", 0, "0"},
        {"{'query_context', 'x', ML.OPERATOR_NOT, 0}", "{{}, {y = 0}}", 0, "nil"},
        {"{'query_context', 'x', ML.OPERATOR_NOT, 0}", "{{}, {}, {}, {x = 0}}", 0, "nil"},
        {"{'query_context', 'x', ML.OPERATOR_EQUAL, 1}", "'not a table'", 0, "nil"},
        // Booleans count as 1 and 0; other values, number keys and non-table contexts are skipped.
        {"{'query_context', 'x', ML.OPERATOR_EQUAL, 1}", "{{}, {x = true}}", 0, "0"},
        {"{'query_context', 'x', ML.OPERATOR_NOT, 0}", "{{}, {x = false}}", 0, "0"},
        {"{'query_context', 'x', ML.OPERATOR_NOT, 0}", "{{}, {x = {}}}", 0, "nil"},
        {"{'global_context', 'x', ML.OPERATOR_EQUAL, 1}", "{{[1] = 5, [2.5] = 1, [true] = 1, x = 1}}", 0,
         "0"},
        {"{'user_memory', 'seen', ML.OPERATOR_GT, 10, true}", "{7, {}, {}, {seen = 0}}", 10, "nil"},
        // Strings: a string criterion holds only for a string of the query; a number criterion
        // given as the number 5 is read from its text.
        {"{'query_context', 'mood', ML.OPERATOR_EQUAL, 'happy'}", "{{mood = 'happy'}}", 0, "0"},
        {"{'query_context', 'mood', ML.OPERATOR_EQUAL, 'happy'}", "{{mood = 'sad'}}", 0, "nil"},
        {"{'query_context', 'mood', ML.OPERATOR_NOT_EQUAL, 'happy'}", "{{mood = 'sad'}}", 0, "0"},
        {"{'query_context', 'mood', ML.OPERATOR_NOT_EQUAL, 'happy'}", "{{}}", 0, "nil"},
        {"{'query_context', 'n', ML.OPERATOR_EQUAL, 5}", "{{n = 5}}", 0, "0"},
        {"{'query_context', 'n', ML.OPERATOR_EQUAL, '5'}", "{{n = 5}}", 0, "nil"},
        {"{'query_context', 'n', ML.OPERATOR_EQUAL, '5'}", "{{n = '5'}}", 0, "0"},
        // Memory: a time difference against the game time; an absent memory satisfies time
        // differences and compares as 0 otherwise; plain tables do not feed memory criteria.
        {"{'user_memory', 'seen', ML.OPERATOR_GT, 10, true}", "{}", 0, "0"},
        {"{'user_memory', 'seen', ML.OPERATOR_GT, 10, true}", "{{}, {}, {}, {seen = 0}}", 11, "0"},
        {"{'user_memory', 'seen', ML.OPERATOR_GT, 10, true}", "{{}, {}, {}, {seen = 0}}", 10, "nil"},
        {"{'user_memory', 'seen', ML.OPERATOR_GT, 10, true}", "{{}, {}, {}, {}, {seen = 0}}", 10, "0"},
        {"{'faction_memory', 'seen', ML.OPERATOR_LT, 2, true}", "{{}, {}, {}, {}, {seen = 9}}", 10, "0"},
        {"{'faction_memory', 'count', ML.OPERATOR_EQUAL, 0}", "{}", 0, "0"},
        {"{'faction_memory', 'count', ML.OPERATOR_EQUAL, 0}", "{{}, {}, {}, {}, {count = 1}}", 0, "nil"},
        {"{'faction_memory', 'count', ML.OPERATOR_EQUAL, 0}", "{{}, {}, {}, {count = 1}}", 0, "0"},
        {"{'user_memory', 'count', ML.OPERATOR_EQUAL, 0}", "{{count = 1}, {count = 1}}", 0, "0"},
        {"{'user_memory', 'count', ML.OPERATOR_GTEQ, 2}", "{{}, {}, {}, {count = 2}}", 0, "0"},
    };
    for (const auto &c : cases) {
        const std::string code = std::string("local db = rules{{'r', ") + c.rule + "}} return query(db, " +
                                 c.contexts + ", " + std::to_string(c.time) + ")";
        EXPECT_EQ(run(code), c.result) << c.rule << " against " << c.contexts << " at " << c.time;
    }
}

TEST_F(MaximLedgerMatchTest, AllCriteriaOfARuleMustHold) {
    EXPECT_EQ(run("db = rules{{'none'}, "
                  "{'both', {'query_context', 'a', ML.OPERATOR_EQUAL, 1}, {'global_context', 'b', "
                  "ML.OPERATOR_EQUAL, 'x'}}, "
                  "{'one', {'query_context', 'a', ML.OPERATOR_EQUAL, 1}, {'user_memory', 'c', "
                  "ML.OPERATOR_GT, 0}}}"),
              "nil");
    const struct {
        const char *contexts, *result;
    } cases[] = {
        {"{{b = 'x'}, {a = 1}}", "1"},
        {"{{b = 'y'}, {a = 1}}", "nil"},
        {"{{}, {a = 1}, {}, {c = 1}}", "2"},
        {"{}", "nil"}, // a rule without criteria is never returned
    };
    for (const auto &c : cases)
        EXPECT_EQ(run(std::string("return query(db, ") + c.contexts + ")"), c.result) << c.contexts;
}

// A criterion counts once a query, when one of the values its key has in the plain context tables
// satisfies it: a key repeated across tables neither fills in for an absent key nor for a dropped
// criterion, and an inequality holds when one value differs.
TEST_F(MaximLedgerMatchTest, EachCriterionCountsOnceHoweverManyTablesHoldItsKey) {
    const struct {
        const char *criteria, *contexts, *result;
    } cases[] = {
        {"{'query_context', 'x', 0, 1}", "{{x = 1}, {x = 1}, {x = 1}}", "0"},
        {"{'query_context', 'x', 0, 1}, {'query_context', 'y', 0, 1}", "{{x = 1}, {x = 1}}", "nil"},
        {"{'query_context', 'x', 0, 1}, {'query_context', 'x', 2, 0}", "{{x = 1}, {x = 1}}", "0"},
        {"{'query_context', 'x', 0, 1}, {'query_context', 's', 1, 'a'}", "{{x = 1, s = 'a'}, {x = 1}}",
         "nil"},
        {"{'query_context', 'n', 2, 1}", "{{n = 0}, {n = 2}}", "0"},
        {"{'query_context', 'n', 2, 1}, {'query_context', 'm', 3, 0}", "{{n = 2}, {n = 2}}", "nil"},
        {"{'query_context', 'n', 0, 1}, {'query_context', 'n', 0, 2}", "{{n = 1}, {n = 2}}", "0"},
        {"{'query_context', 's', 6, 'a'}, {'query_context', 'y', 0, 1}", "{{s = 'b'}, {s = 'c'}}", "nil"},
        {"{'query_context', 's', 6, 'a'}", "{{s = 'a'}, {s = 'b'}}", "0"},
        {"{'query_context', 's', 6, 'a'}", "{{s = 'a'}, {s = 'a'}}", "nil"},
        {"{'query_context', 's', 0, 'a'}", "{{s = 'b'}, {}, {s = 'a'}}", "0"},
        {"{'query_context', 's', 0, 'a'}, {'query_context', 't', 0, 'b'}", "{{s = 'a'}, {s = 'a'}}", "nil"},
        {"{'query_context', 's', 0, 'a'}, {'query_context', 's', 6, 'b'}", "{{s = 'a'}, {s = 'b'}}", "0"},
    };
    for (const auto &c : cases) {
        const std::string code =
            std::string("return query(rules{{'r', ") + c.criteria + "}}, " + c.contexts + ")";
        EXPECT_EQ(run(code), c.result) << c.criteria << " against " << c.contexts;
    }
}

// Keys that no plain criterion has are dropped from later queries; a rule added since, a number
// for a key first given as a string, or a memory table must still see them.
TEST_F(MaximLedgerMatchTest, KeysFoundWithoutCriteriaAreDroppedOnlyWhileThatHolds) {
    EXPECT_EQ(run("db = rules{{'memory', {'user_memory', 'm', ML.OPERATOR_EQUAL, 5}}, "
                  "{'number', {'query_context', 'n', ML.OPERATOR_EQUAL, 1}}} "
                  "return query(db, {{}, {late = 1, m = 5, n = 'text'}})"),
              "nil");
    EXPECT_EQ(run("return query(db, {{}, {}, {}, {m = 5}})"), "0");
    EXPECT_EQ(run("return query(db, {{}, {n = 1}})"), "1");
    EXPECT_EQ(run("ML.add_rule(db, 'late', 1, {{'query_context', 'late', ML.OPERATOR_EQUAL, 1}}) "
                  "ML.sort_rules(db) return query(db, {{}, {late = 1}})"),
              "2");
}

// Random rules and queries against a plain restatement of the matching rules in Lua: a criterion
// counts for its rule when a query value of its key and kind satisfies it, once however many
// context tables give the key; a string criterion of another operator than EQ or NOT_EQUAL never
// counts; a memory the query lacks counts for a time difference and compares as 0 otherwise. The
// suitable rules that debug level 2 lists must be the ones whose counts reach their criteria.
const char *const RANDOM_RULES = R"(
math.randomseed(7)
local function pick(list) return list[math.random(#list)] end
local numbers = {-1, 0, 0.5, 1, 1.5, 2, 0/0}
local plain_contexts = {'global_context', 'query_context', 'user_context'}
RULES = {}
for r = 1, 300 do
    local rule = {'r' .. r}
    for i = 1, math.random(0, 5) do
        local kind = math.random(3)
        if kind == 1 then
            rule[#rule + 1] = {pick(plain_contexts), pick({'s1', 's2', 's3'}), pick({0, 6, 0, 6, 1}), pick({'a', 'b', 'c'})}
        elseif kind == 2 then
            rule[#rule + 1] = {pick(plain_contexts), pick({'n1', 'n2', 'n3'}), math.random(0, 6), pick(numbers)}
        else
            rule[#rule + 1] = {pick({'user_memory', 'faction_memory'}), pick({'m1', 'm2'}), math.random(0, 6),
                               pick({0, 1, 5, 10}), math.random(2) == 1}
        end
    end
    RULES[r] = rule
end

local function holds(op, a, b)
    if op == 0 then return not (a < b) and not (a > b)
    elseif op == 1 then return a < b
    elseif op == 2 then return a > b
    elseif op == 3 then return a == 0
    elseif op == 4 then return a <= b
    elseif op == 5 then return a >= b
    else return a ~= b end
end

local function satisfied(c, contexts, time)
    local context, key, op, value, timediff = c[1], c[2], c[3], c[4], c[5]
    if context == 'user_memory' or context == 'faction_memory' then
        local v = contexts[context == 'user_memory' and 4 or 5][key]
        if v == nil then return (timediff or holds(op, 0, value)) and 1 or 0 end
        return holds(op, timediff and time - v or v, value) and 1 or 0
    end
    for p = 1, 3 do
        local v = contexts[p][key]
        if type(value) == 'string' and type(v) == 'string' then
            if (op == 0 or op == 6) and (v == value) == (op == 0) then return 1 end
        elseif type(value) == 'number' and type(v) == 'number' then
            if holds(op, v, value) then return 1 end
        end
    end
    return 0
end

function random_query()
    local contexts = {{}, {}, {}, {}, {}}
    for p = 1, 3 do
        for _, k in ipairs({'s1', 's2', 's3'}) do
            if math.random(2) == 1 then contexts[p][k] = pick({'a', 'b', 'c', 'd'}) end
        end
        for _, k in ipairs({'n1', 'n2', 'n3'}) do
            if math.random(3) == 1 then contexts[p][k] = pick(numbers) end
        end
    end
    for p = 4, 5 do
        for _, k in ipairs({'m1', 'm2'}) do
            if math.random(2) == 1 then contexts[p][k] = pick({0, 5, 9, 10}) end
        end
    end
    return contexts
end

function expected_candidates(contexts, time)
    local out = {}
    for r, rule in ipairs(RULES) do
        local n = 0
        for i = 2, #rule do n = n + satisfied(rule[i], contexts, time) end
        if #rule > 1 and n == #rule - 1 and #out < 64 then out[#out + 1] = r - 1 end
    end
    return table.concat(out, ' ')
end
)";

TEST_F(MaximLedgerMatchTest, SuitableRulesAgreeWithAPlainCountOverRandomRulesAndQueries) {
    ASSERT_EQ(run(RANDOM_RULES), "nil");
    ASSERT_EQ(run("ML.set_debug(2) db = rules(RULES)"), "nil");
    for (int q = 0; q < 200; ++q) {
        dialogue();
        const std::string expected =
            run("QUERY = random_query() query(db, QUERY, 10) return expected_candidates(QUERY, 10)");
        std::string listed;
        for (const std::string &line : dialogue()) {
            int rule;
            if (sscanf(line.c_str(), "Suitable rule [%d]", &rule) != 1) continue;
            if (!listed.empty()) listed += ' ';
            listed += std::to_string(rule);
        }
        ASSERT_EQ(listed, expected) << "query " << q;
    }
}

// Before `sort_rules` the criteria of a key are tested one by one: a query may miss rules, never
// find wrong ones.
TEST_F(MaximLedgerMatchTest, QueriesBeforeSortingNeverMatchWrongRules) {
    EXPECT_EQ(run("db = ML.initialize() DATABASES[1] = db "
                  "for _, v in ipairs({3, 9, 1}) do ML.add_rule(db, 'r' .. v, 1, {{'query_context', 'x', 0, "
                  "v}}) end "
                  "local out = {} for i = 1, 8 do out[i] = query(db, {{}, {x = 9}}) end return "
                  "table.concat(out, ' ')"),
              "1 1 1 1 1 1 1 1");
}

TEST_F(MaximLedgerMatchTest, ChoicesAmongMatchesFollowTheRandomStateOfAFreshLoad) {
    EXPECT_EQ(run("db = rules{{'a', {'global_context', 'x', ML.OPERATOR_EQUAL, 1}}, "
                  "{'b', {'global_context', 'x', ML.OPERATOR_GTEQ, 1}}} "
                  "local out = {} for i = 1, 6 do out[i] = query(db, {{x = 1}}) end "
                  "return table.concat(out, ',')"),
              "0,0,1,1,0,1");
    EXPECT_EQ(run("local n = 0 for i = 1, 10000 do if query(db, {{x = 1}}) == '0' then n = n + 1 end end "
                  "return n > 4800 and n < 5200"),
              "true");

    dialogue();
    EXPECT_EQ(run("local list = {} "
                  "for i = 1, 70 do list[i] = {'r' .. i, {'global_context', 'x', ML.OPERATOR_EQUAL, 1}} end "
                  "local many = rules(list) local highest = 0 "
                  "for i = 1, 200 do highest = math.max(highest, tonumber(query(many, {{x = 1}}))) end "
                  "return highest < 64"),
              "true");
    std::vector<std::string> lines = dialogue();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "ERROR: Max number of rules hit!"), 200);
}

} // namespace
} // namespace tarrowen::test
