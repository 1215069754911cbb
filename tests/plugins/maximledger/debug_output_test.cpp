#include "maximledger_test_support.h"

namespace tarrowen::test {
namespace {

using Lines = std::vector<std::string>;

class MaximLedgerDebugTest : public MaximLedgerTest {
protected:
    void SetUp() override { load(Build::dev); }
};

TEST_F(MaximLedgerDebugTest, TheLevelIsClampedAndCopiedIntoNewDatabases) {
    EXPECT_EQ(run("local before = tostring(ML.get_debug()) "
                  "ML.set_debug(5) DATABASES[1] = ML.initialize() local copied = ML.get_debug() "
                  "ML.set_debug(-1) local low = ML.get_debug() ML.set_debug(7) "
                  "return before .. ' ' .. copied .. ' ' .. low .. ' ' .. ML.get_debug()"),
              "nil 3 0 3");
}

TEST_F(MaximLedgerDebugTest, LevelsOneAndThreePrintOnlyTheReturnedRule) {
    for (int level : {1, 3}) {
        EXPECT_EQ(run("ML.set_debug(" + std::to_string(level) +
                      ") db = rules{{'greet', {'query_context', 'mood', ML.OPERATOR_EQUAL, 'happy'}}}"),
                  "nil");
        dialogue();
        EXPECT_EQ(run("return query(db, {{}, {mood = 'happy'}})"), "0");
        EXPECT_EQ(dialogue(), (Lines{"", "Returning rule [0]: `greet`"})) << level;
        EXPECT_EQ(run("return query(db, {{}, {mood = 'sad'}})"), "nil");
        EXPECT_EQ(dialogue(), Lines{}) << level;
    }
}

// Three suitable rules; the fresh random state returns the first. Marks: a string criterion is
// marked when the query holds its value, whatever the operator; a memory the query lacks
// satisfies its criterion.
TEST_F(MaximLedgerDebugTest, LevelTwoExplainsTheChoiceAndDebugRulePrintsAnyRule) {
    EXPECT_EQ(run("ML.set_debug(2) db = rules{"
                  "{'c', {'query_context', 'mood', ML.OPERATOR_NOT_EQUAL, 'angry'}, "
                  "      {'global_context', 'hp', ML.OPERATOR_LT, 100}, "
                  "      {'user_memory', 'met', ML.OPERATOR_GT, 5, true}, "
                  "      {'faction_memory', 'count', ML.OPERATOR_LT, 3}}, "
                  "{'a', {'query_context', 'mood', ML.OPERATOR_NOT_EQUAL, 'sad'}}, "
                  "{'b', {'global_context', 'hp', ML.OPERATOR_GT, 10}}, "
                  "{'d', {'query_context', 'mood', ML.OPERATOR_NOT_EQUAL, 'happy'}, "
                  "      {'user_memory', 'met', ML.OPERATOR_LT, 5, true}}}"),
              "nil");
    EXPECT_EQ(dialogue(), (Lines{"Num rules: 4", "Total number of criteria: 8", "Num STRING criteria: 3",
                                 "Num NUMBER criteria: 2", "Num MemoryFactionNumber criteria: 1",
                                 "Num MemoryFactionTimediff criteria: 0", "Num MemoryUserNumber criteria: 0",
                                 "Num MemoryUserTimediff criteria: 2"}));

    const Lines query_print = {"",
                               "QueryContexts  [gametime: `20.000000`]:",
                               "[query_context] `mood` `happy`",
                               "[global_context] `hp` `50.000000`",
                               "[user_memory] `met` `0.000000`",
                               "",
                               "Rule Critera:"};
    EXPECT_EQ(run("return query(db, {{hp = 50}, {mood = 'happy'}, {}, {met = 0}}, 20)"), "0");
    Lines expected = {"=====================  ITERATE QUERY ============================================",
                      "Suitable rule [0] found: `c`  criteria: 4",
                      "Suitable rule [1] found: `a`  criteria: 1",
                      "Suitable rule [2] found: `b`  criteria: 1",
                      "",
                      "Returning rule [0]: `c`"};
    expected.insert(expected.end(), query_print.begin(), query_print.end());
    expected.insert(expected.end(),
                    {"[ ] String: `mood` NOT_EQUAL `angry`.", "[X] Number: `hp` LT `100.000000`.",
                     "[X] Memory: `count` LT `3.000000`.", "[X] Memory: `met` GT `5.000000`.", ""});
    EXPECT_EQ(dialogue(), expected);

    EXPECT_EQ(run("ML.debug_rule('d')"), "nil");
    expected = {"", "Debug rule `d`."};
    expected.insert(expected.end(), query_print.begin(), query_print.end());
    expected.insert(expected.end(),
                    {"[X] String: `mood` NOT_EQUAL `happy`.", "[ ] Memory: `met` LT `5.000000`.", ""});
    EXPECT_EQ(dialogue(), expected);

    EXPECT_EQ(run("ML.debug_rule('nobody')"), "nil");
    EXPECT_EQ(dialogue(), Lines{"error: Debug rule. Couldn't find rule `nobody`."});
}

// Query keys and values that no criterion names have no text.
TEST_F(MaximLedgerDebugTest, UnknownTextsAndUnnamedContextsPrintAsNull) {
    EXPECT_EQ(run("ML.set_debug(2) db = rules{{'r', {'query_context', 'x', ML.OPERATOR_EQUAL, 1}}}"), "nil");
    dialogue();
    EXPECT_EQ(run("return query(db, {{}, {x = 1, who = 'someone'}, {}, {}, {}, {x = 2}})"), "0");
    const Lines lines = dialogue();
    for (const char *line : {"[query_context] `(null)` `(null)`", "[] `x` `2.000000`"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
}

} // namespace
} // namespace tarrowen::test
