/*
 * Drives the built plug-in through Lua chunks and checks their results, the lines logged and the
 * memory held. The parameterized tests run once for each build and cover the hooks, the module
 * table and the log output; the others pick one build for limits, stale handles and memory. The
 * library must be loaded before a chunk can run. Reading the log also empties it, so calls that
 * discard the result of `dialogue()` are there to drop set-up lines before a check.
 */
#include "maximledger_test_support.h"

#include "foundation/memory/allocator.h"

#include <algorithm>
#include <cstring>

namespace tarrowen::test {
namespace {

// The parameter goes straight to `load`, so a TEST_P body starts with the library loaded and the
// Lua helpers defined. The TEST_F tests further down use the base fixture, which loads nothing by
// itself, and so begin with their own `load`.
class MaximLedgerBuildTest : public MaximLedgerTest, public testing::WithParamInterface<Build> {
protected:
    void SetUp() override { load(GetParam()); }
};

// The generator replaces the default index in the test name, giving names that end in /dev and
// /release. GoogleTest requires these suffixes to be unique, so another build value would need a
// branch of its own.
INSTANTIATE_TEST_SUITE_P(Builds, MaximLedgerBuildTest, testing::Values(Build::dev, Build::release),
                         [](const testing::TestParamInfo<Build> &info) {
                             return std::string(info.param == Build::dev ? "dev" : "release");
                         });

TEST_P(MaximLedgerBuildTest, IsAClientAndServerPluginWithOnlyTheGameAndNameHooks) {
    const PluginApi &api = record();
    // The flags are compared as a whole, so an additional flag fails the test just as a missing
    // one does.
    EXPECT_EQ(api.type_flags, 3u);
    // This is an ASSERT because the next line calls through the pointer.
    ASSERT_NE(api.get_name, nullptr);
    EXPECT_STREQ(api.get_name(), "maxim ledger");
    EXPECT_NE(api.setup_game, nullptr);
    EXPECT_NE(api.shutdown_game, nullptr);
    // The hooks have different function types; casting them to `void *` lets one loop check them
    // all.
    const void *absent[] = {
        (void *)api.plugin_loaded,   (void *)api.setup_data_compiler, (void *)api.shutdown_data_compiler,
        (void *)api.shutdown_plugin, (void *)api.setup_resources,     (void *)api.shutdown_resources,
        (void *)api.update_game,     (void *)api.world_released,      (void *)api.world_created,
        (void *)api.get_name_id,     (void *)api.get_render_data,     (void *)api.render,
        (void *)api.get_api};
    // `hook` must stay a reference: its address minus the start of the array gives the index in
    // the message, so "hook 6" means `update_game`. A copy would have an unrelated address.
    for (const void *hook : absent)
        EXPECT_EQ(hook, nullptr) << "hook " << &hook - absent;
    EXPECT_EQ(PluginManager::active(0).render_events, nullptr);
    EXPECT_EQ(PluginManager::active(0).render_override, nullptr);
}

// The function list is compared exactly, so adding a function to the module means adding it here.
// The last check reads two constants from the script's own table: 6 for `OPERATOR_NOT_EQUAL` plus
// 12 for `RULE_MAX_NUM_CRITERIA` gives 18.
TEST_P(MaximLedgerBuildTest, RegistersItsFunctionsAndConstants) {
    // The names must stand in alphabetical order, because the chunk sorts what `pairs` yields in
    // no fixed order. The release list lacks `debug_rule`, `get_debug` and `set_debug`.
    const char *functions =
        GetParam() == Build::dev
            ? "add_rule debug_rule destroy get_debug initialize initialize_static_values "
              "iterate_query set_debug sort_rules"
            : "add_rule destroy initialize initialize_static_values iterate_query sort_rules";
    EXPECT_EQ(run("local names = {} "
                  "for k, v in pairs(ML) do if type(v) == 'function' then names[#names + 1] = k end end "
                  "table.sort(names) return table.concat(names, ' ')"),
              functions);

    // A constant that was not registered cannot pass unnoticed: a nil inside the list makes
    // `table.concat` raise an error, which `run` returns as text, and a nil at the end shortens
    // the result.
    EXPECT_EQ(run("return table.concat({ML.OPERATOR_EQUAL, ML.OPERATOR_LT, ML.OPERATOR_GT, ML.OPERATOR_NOT, "
                  "ML.OPERATOR_LTEQ, ML.OPERATOR_GTEQ, ML.OPERATOR_NOT_EQUAL, ML.OPERATOR_RAND, "
                  "ML.RULE_MAX_NUM_CRITERIA}, ' ')"),
              "0 1 2 3 4 5 6 7 12");

    // A script that made the module a global table of its own gets the constants there.
    EXPECT_EQ(run("MaximLedger = {} ML.initialize_static_values() "
                  "return MaximLedger.OPERATOR_NOT_EQUAL + MaximLedger.RULE_MAX_NUM_CRITERIA"),
              "18");
}

TEST_P(MaximLedgerBuildTest, BothBuildsKeepTheErrorsAndOnlyTheDevelopmentBuildCountsTheCriteria) {
    // `LT` is no valid operator for a string, so adding the rule logs an error. The rule itself
    // stays in the database but can't match, even though the query holds the very text it names.
    EXPECT_EQ(run("local db = rules{{'r', {'query_context', 'mood', ML.OPERATOR_LT, 'happy'}}} "
                  "return query(db, {{}, {mood = 'happy'}})"),
              "nil");
    std::vector<std::string> expected = {
        "error: Rule has invalid string operation `LT`. Context `query_context`, "
        "string `mood`, argument `happy`"};
    // The rejected criterion still counts in the total of 1 but in none of the six kinds, which is
    // why they are all 0.
    if (GetParam() == Build::dev)
        expected.insert(expected.end(),
                        {"Num rules: 1", "Total number of criteria: 1", "Num STRING criteria: 0",
                         "Num NUMBER criteria: 0", "Num MemoryFactionNumber criteria: 0",
                         "Num MemoryFactionTimediff criteria: 0", "Num MemoryUserNumber criteria: 0",
                         "Num MemoryUserTimediff criteria: 0"});
    EXPECT_EQ(dialogue(), expected);

    // All 70 rules match, 6 more than the 64 candidates a query keeps, yet the error is expected
    // once for the query and not once for each surplus rule.
    EXPECT_EQ(run("local list = {} "
                  "for i = 1, 70 do list[i] = {'r' .. i, {'global_context', 'x', ML.OPERATOR_EQUAL, 1}} end "
                  "local db = rules(list) return query(db, {{x = 1}})"),
              "15"); // the first draw of a fresh random state, among the first 64
    std::vector<std::string> lines = dialogue();
    // The lines are counted instead of compared as a list because the development build also logs
    // its criteria counts here.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "ERROR: Max number of rules hit!"), 1) << lines.size();
}

// Every refusal leaves the database as it was: the next good rule still gets index 0.
TEST_F(MaximLedgerTest, RulesBeyondTheLimitsAreRefusedWithALoggedError) {
    load(Build::dev);
    // The two lengths sit on either side of the limit: 128 characters are refused, 127 are
    // accepted at the end of the test.
    const std::string long_text(128, 'k'), longest_text(127, 'k');
    const struct {
        std::string call, error;
    } cases[] = {
        {"ML.add_rule(db, 'r', 13, twelve_and_one)", "Rule `r` refused: it has 13 criteria, more than 12."},
        {"ML.add_rule(db, '" + long_text + "', 0, {})", "names must be shorter than 128 characters"},
        {"ML.add_rule(db, 'r', 1, {{'query_context', '" + long_text + "', 0, 1}})",
         "keys and values must be shorter than 128 characters"},
        {"ML.add_rule(db, 'r', 1, {{'query_context', 'x', 0, '" + long_text + "'}})",
         "keys and values must be shorter than 128 characters"},
        {"ML.add_rule(db, 'r', 1, {{'query_context', 'x', 8, 1}})", "operator 8 is not one of 0 to 7"},
        // Only a whole number is an operator: nothing converts to OPERATOR_EQUAL or truncates.
        {"ML.add_rule(db, 'r', 1, {{'query_context', 'x', nil, 1}})", "operator nil is not one of 0 to 7"},
        {"ML.add_rule(db, 'r', 1, {{'query_context', 'x', 'EQ', 1}})", "operator EQ is not one of 0 to 7"},
        {"ML.add_rule(db, 'r', 1, {{'query_context', 'x', {}, 1}})", "operator table is not one of 0 to 7"},
        {"ML.add_rule(db, 'r', 1, {{'query_context', 'x', 2.9, 1}})", "operator 2.9 is not one of 0 to 7"},
        {"ML.add_rule(db, 'r', 1, {{'query_context', 'x', 0/0, 1}})", "is not one of 0 to 7"},
        {"ML.add_rule(db, 'r', 2, {{'query_context', 'x', 0, 1}})", "criterion 2 needs a context, a key"},
        {"ML.add_rule(db, 'r', 1, {'query_context'})", "criterion 1 needs a context, a key"},
        {"ML.add_rule(db, 'r', 1, {{'query_context', nil, 0, 1}})", "criterion 1 needs a context, a key"},
        {"ML.add_rule(db, 'r', 1, {{'query_context', 'x', 0, true}})", "criterion 1 needs a context, a key"},
        {"ML.add_rule(db, 'r', 1, 'criteria')", "Rule `r` refused: its criteria must be a table."},
        {"ML.add_rule(db, nil, 0, {})", "the rule name must be a string"},
        {"ML.add_rule(nil, 'r', 0, {})",
         "MaximLedger.add_rule: the database is not one that `initialize` made"},
        {"ML.add_rule(gone, 'r', 0, {})",
         "MaximLedger.add_rule: the database is not one that `initialize` made"},
    };
    // These are Lua globals because each case runs as a chunk of its own. `twelve_and_one` holds
    // 13 criteria and serves twice: passed with a count of 13 it is refused, with a count of 12 it
    // is accepted and its last entry is left out.
    ASSERT_EQ(run("db = rules{} gone = ML.initialize() ML.destroy(gone) twelve_and_one = {} "
                  "for i = 1, 13 do twelve_and_one[i] = {'query_context', 'k' .. i, 0, i} end"),
              "nil");
    // Sorting the empty database logs the development build's counts; they must go, or the first
    // case would see more than one line.
    dialogue();
    for (const auto &c : cases) {
        EXPECT_EQ(run("return " + c.call), "nil") << c.call;
        const std::vector<std::string> lines = dialogue();
        // Exactly one line is required, so a refusal that reported two errors would fail. The
        // ASSERT also guards the reads of `lines[0]` below.
        ASSERT_EQ(lines.size(), 1u) << c.call;
        EXPECT_TRUE(lines[0].starts_with("error: ")) << lines[0];
        EXPECT_NE(lines[0].find(c.error), std::string::npos) << c.call << "\n" << lines[0];
    }
    // Index 0 shows that none of the refusals above used up a rule slot. Name, key and value all
    // have the longest allowed length at once.
    EXPECT_EQ(run("return ML.add_rule(db, '" + longest_text + "', 1, {{'query_context', '" + longest_text +
                  "', 0, '" + longest_text + "'}})"),
              "0");
    EXPECT_EQ(run("return ML.add_rule(db, 'twelve', 12, twelve_and_one)"), "1");
    EXPECT_TRUE(dialogue().empty());
}

// The release build logs no criteria counts, so the whole log can be compared with the one
// expected error.
TEST_F(MaximLedgerTest, TheRuleAndTextTablesHoldTheirLimits) {
    load(Build::release);
    // 4096 rules of one shared key fill the rule tables.
    EXPECT_EQ(run("db = rules{} "
                  "for i = 1, 4096 do ML.add_rule(db, 'r' .. i, 1, {{'query_context', 'x', 0, 1}}) end "
                  "return ML.add_rule(db, 'one too many', 0, {})"),
              "nil");
    // The refused rule has no criteria, so only the rule limit can be the cause. The 4096 rules
    // before it share the single text `x` and stay far from the text limit.
    EXPECT_EQ(dialogue(),
              std::vector<std::string>{"error: Rule `one too many` refused: no more than 4096 rules "
                                       "can be added."});

    // Four new texts a rule: 1024 rules fill the text table. A rule of known texts still fits.
    EXPECT_EQ(run("db = rules{} local function s(k, v) return {'query_context', k, 0, v} end "
                  "for i = 1, 1024 do "
                  "    ML.add_rule(db, 'r' .. i, 2, {s('a' .. i, 'b' .. i), s('c' .. i, 'd' .. i)}) "
                  "end "
                  "local refused = ML.add_rule(db, 'new', 1, {s('a1', 'new value')}) "
                  "local known = ML.add_rule(db, 'known', 2, {s('a1', 'd7'), s('c9', 'b2')}) "
                  "return tostring(refused) .. ' ' .. known"),
              "nil 1024");
    // 1024 rules times 4 new texts make 4096. `new` fails on its value alone, as `a1` is known,
    // while `known` mixes texts of several rules and gets index 1024, so the refusal took no
    // index. The full first database is still alive, which shows that the limits apply to each
    // database separately.
    EXPECT_EQ(dialogue(),
              std::vector<std::string>{"error: Rule `new` refused: no more than 4096 distinct keys and "
                                       "values can be added."});
}

TEST_F(MaximLedgerTest, QueryBuffersRefuseEntriesBeyondTheirSizeOncePerQuery) {
    load(Build::dev);
    EXPECT_EQ(run("db = rules{{'r', {'user_memory', 'unmentioned', ML.OPERATOR_GT, 10, true}}}"), "nil");
    dialogue();
    // The 70 strings and 70 numbers share one table but fill separate buffers of 64, and the 130
    // memories exceed 128 by 2. The rule still matches: no table holds `unmentioned`, and an
    // absent memory satisfies a time difference.
    EXPECT_EQ(run("local plain, memory = {}, {} "
                  "for i = 1, 70 do plain['s' .. i] = 'v' plain['n' .. i] = i end "
                  "for i = 1, 130 do memory['m' .. i] = i end "
                  "return query(db, {plain, {}, {}, memory}, 100)"),
              "0");
    std::vector<std::string> lines = dialogue();
    // Sorting makes the check independent of which buffer fills up first.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "error: Query has more than 128 memory entries; the rest are ignored.",
                         "error: Query has more than 64 number entries; the rest are ignored.",
                         "error: Query has more than 64 string entries; the rest are ignored.",
                     }));
}

TEST_F(MaximLedgerTest, StaleHandlesAreRefusedAndDestroyForgetsTheCurrentDatabase) {
    load(Build::dev);
    // `set_debug`, `debug_rule` and `get_debug` take no handle and act on the current database;
    // with none they log nothing and `get_debug` gives nil. `select('#', ...)` tells no result
    // from a nil result: a stale handle yields 0 values.
    EXPECT_EQ(run("ML.set_debug(2) local db = ML.initialize() ML.destroy(db) "
                  "ML.set_debug(1) ML.debug_rule('r') "
                  "return tostring(ML.get_debug()) .. ' ' .. select('#', ML.iterate_query(db, {}, 0))"),
              "nil 0");
    EXPECT_EQ(dialogue(),
              std::vector<std::string>{"error: MaximLedger.iterate_query: the database is not one "
                                       "that `initialize` made, or it was destroyed."});
    // Neither call raises a Lua error, which would show up in the returned text; each logs one
    // line instead.
    EXPECT_EQ(run("ML.destroy(nil) ML.sort_rules({})"), "nil");
    EXPECT_EQ(dialogue().size(), 2u);
}

// Looks the allocator up by name among the registered ones and passes the result out through
// `user`. Null means that none has the name, which the test below relies on after shutdown.
Allocator *plugin_allocator() {
    Allocator *found = nullptr;
    for_each_allocator(
        [](Allocator &a, void *user) {
            // An allocator may have no name, and `strcmp` must not be given null.
            if (a.name && strcmp(a.name, "maximledger_plugin") == 0) *static_cast<Allocator **>(user) = &a;
        },
        &found);
    return found;
}

TEST_F(MaximLedgerTest, DestroyReturnsEveryByteOfADatabaseAndShutdownTheRest) {
    load(Build::dev);
    Allocator *allocator = plugin_allocator();
    ASSERT_NE(allocator, nullptr);
    // One database is made and destroyed before measuring, because the list it leaves allocated
    // would otherwise count as a leak.
    EXPECT_EQ(run("ML.destroy(ML.initialize())"), "nil"); // the list of live databases stays
    const u64 before = allocator->total_size();
    // The rules cover string, number and time-difference criteria under 900 different keys, and
    // the query brings a key that no criterion has. `db` is not entered in `DATABASES`, so the
    // fixture won't destroy it a second time.
    EXPECT_EQ(run("local db = ML.initialize() "
                  "for i = 1, 300 do ML.add_rule(db, 'r' .. i, 3, {{'query_context', 'k' .. i, 0, 's'}, "
                  "{'global_context', 'n' .. i, 2, i}, {'user_memory', 'm' .. i, 1, i, true}}) end "
                  "ML.sort_rules(db) ML.iterate_query(db, {{unknown = 1}}, 0) ML.destroy(db)"),
              "nil");
    EXPECT_EQ(allocator->total_size(), before);

    PluginManager::shutdown_game();
    // From here on `allocator` must not be used: the object it pointed to is no longer registered.
    EXPECT_EQ(plugin_allocator(), nullptr);
    PluginManager::setup_game(env, nullptr, nullptr); // the fixture shuts it down again
}

} // namespace
} // namespace tarrowen::test
