/*
 * Checks the text reports about a running Lua state: the call stack, the locals and the self
 * tables. Each test runs a script that calls the C function `report` at a chosen depth; it writes
 * one report and stores the text in a global, which the fixture reads back for comparison. Level 0
 * is `report` itself, so script frames start at level 1.
 */
#include "application/script/lua_stack_report.h"

#include "foundation/collection/string_stream.h"
#include "lua_test_support.h"

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

// report(kind, first_level) stores the report text in the global `text`, checking that the
// report leaves the stack as it was.
int report(lua_State *L) {
    StringStream out(*LuaEnvironment::from_state(L)->allocator);
    const std::string kind = lua_tostring(L, 1);
    const int level = int(lua_tointeger(L, 2));
    const int top = lua_gettop(L);
    if (kind == "callstack") callstack_text(L, out, level);
    if (kind == "locals") locals_text(L, out, level);
    if (kind == "self") self_text(L, out, level);
    if (kind == "all") script_state_text(L, out);
    // Compared before the result is pushed, since that push would change the top itself.
    if (lua_gettop(L) != top) return luaL_error(L, "the report changed the stack");
    lua_pushlstring(L, out.data(), out.size());
    lua_setglobal(L, "text");
    return 0;
}

} // namespace

class LuaStackReportTest : public LuaTest {
protected:
    void SetUp() override {
        LuaTest::SetUp();
        set_function("report", report);
    }
    std::string text() {
        lua_getglobal(L, "text");
        return pop_string();
    }
};

TEST_F(LuaStackReportTest, ADeepCallStackKeepsItsFirst26AndLast25Levels) {
    // report (level 0), 58 levels of `down`, the main chunk: 60 levels.
    ASSERT_EQ(run("function down(n) if n == 0 then report('callstack', 0) else down(n - 1) end end\n"
                  "down(57)"),
              "");
    const std::string t = text();
    EXPECT_EQ(t.rfind("  [0] =[C]: in function report\n  [1] ", 0), 0u) << t;
    EXPECT_NE(t.find("  [1] function down(n) if n == 0 then report('callstack', 0) else down(n - 1) end end\n"
                     "down(57):1: in function down\n"),
              std::string::npos)
        << t;
    // Levels 0 to 25 and 35 to 59 are listed, 26 + 25 = 51 of the 60. The nine levels from 26 to
    // 34 are replaced by the dots.
    const size_t cut = t.find("\n  ...\n\n");
    ASSERT_NE(cut, std::string::npos);
    EXPECT_LT(t.find("  [25] "), cut);
    EXPECT_EQ(t.find("  [26] "), std::string::npos);
    EXPECT_EQ(t.find("  [34] "), std::string::npos);
    // The marker is 8 characters long, so level 35 must follow it directly.
    EXPECT_EQ(t.find("  [35] "), cut + 8);
    EXPECT_NE(t.find(":2: in main chunk \n", t.find("  [59] ")), std::string::npos) << t;
    EXPECT_EQ(t.find("  [60] "), std::string::npos);

    // A shallow stack is listed whole.
    ASSERT_EQ(run("down(3)"), "");
    EXPECT_EQ(text().find("..."), std::string::npos);
}

TEST_F(LuaStackReportTest, LocalsAreQuotedEscapedAndSkipCompilerTemporariesAndCFrames) {
    ASSERT_EQ(run("local function frame(count)\n"
                  "  local s = ' a\\n  b\\t\"q\"\\\\'\n"
                  "  for i = 1, 1 do report('locals', 0) end\n"
                  "end\n"
                  "frame(7)"),
              "");
    const std::string t = text();
    // The leading space is dropped and the two spaces after the line break shrink to one, while
    // line break, tab, quotes and backslash are escaped. Lua's hidden loop variables are left out
    // and `i` stays. Level 0 is a C frame and gets no line.
    EXPECT_EQ(t.rfind("  [1] count = 7; s = \"a\\n b\\t\\\"q\\\"\\\\\"; i = 1\n  [2] frame = function: ", 0),
              0u)
        << t;
}

TEST_F(LuaStackReportTest, LocalsStopAfter26LevelsAndAtAValueWithoutText) {
    ASSERT_EQ(
        run("function down(n) local depth = n; if n == 0 then report('locals', 1) else down(n - 1) end end\n"
            "down(30)"),
        "");
    std::string t = text();
    // down(0) is the direct caller at level 1, so level k shows n = k - 1 and level 25 shows 24.
    EXPECT_EQ(t.rfind("  [1] n = 0; depth = 0\n", 0), 0u) << t;
    EXPECT_NE(t.find("  [25] n = 24; depth = 24\n  ...\n"), std::string::npos) << t;
    // The dots line is 6 characters long, so nothing may follow it.
    EXPECT_EQ(t.size(), t.find("  ...\n") + 6);

    // The __tostring function returns a table, so there is no text to print for `odd`. The report
    // then writes nullptr in its place and ends.
    ASSERT_EQ(run("local first = 1\n"
                  "local odd = setmetatable({}, {__tostring = function() return {} end})\n"
                  "report('locals', 1)"),
              "");
    EXPECT_EQ(text(), "  [1] first = 1; odd =  nullptr \n");
}

TEST_F(LuaStackReportTest, SelfListsTheFieldsOfEachFramesSelfTable) {
    ASSERT_EQ(run("local object = {name = 'n', method = function() end}\n"
                  "function object:run() report('self', 0) end\n"
                  "object:run()"),
              "");
    // The string field is quoted, and the field that holds a function is left out.
    EXPECT_EQ(text(), "  [1] name = \"n\"; \n");

    // Two locals are named self in this frame: the object, and the number 5, which has no fields
    // to list.
    ASSERT_EQ(run("local object = {count = 2}\n"
                  "function object:run(other) local self = other; report('self', 0) end\n"
                  "object:run(5)"),
              "");
    EXPECT_EQ(text(), "  [1] count = 2; \n"); // the first local named self that is a table
}

TEST_F(LuaStackReportTest, ScriptStateFramesTheThreeReports) {
    // No level is passed here; lua_tointeger reads the absent argument as 0, and this kind of
    // report does not use it.
    ASSERT_EQ(run("local object = {x = 1}\n"
                  "function object:run() local v = 3; report('all') end\n"
                  "object:run()"),
              "");
    const std::string t = text();
    EXPECT_EQ(t.rfind("<Lua Script.Callstack>\n  [0] =[C]: in function report\n", 0), 0u) << t;
    EXPECT_NE(t.find("</Lua Script.Callstack>\n<Lua Script.Locals>\n  [1] self = table: "), std::string::npos)
        << t;
    EXPECT_NE(t.find("; v = 3\n"), std::string::npos) << t;
    EXPECT_NE(t.find("</Lua Script.Locals>\n<Lua Script.Self>\n  [1] x = 1; \n</Lua Script.Self>\n"),
              std::string::npos)
        << t;
}
