/*
 * Tests the Lua environment: start-up references, module tables, calls and error reports,
 * printing, resource loading, owned references, garbage collection and the limits on nested
 * coroutines and memory. Most tests pass script text to `run`, which gives back an empty string on
 * success and the error text otherwise, and then look at the Lua stack, the registry or a captured
 * log. Calls made from C++ return a LuaStack, where `base` counts the slots below the results and
 * `failed` tells an error from a success.
 */
#include "application/script/lua_environment.h"

#include "foundation/utility/log_capture.h"
#include "lua_test_support.h"
#include "support/crash_capture.h"

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

// Counts how often the error callback ran and keeps the `failed` value of the last run. The test
// owns the object and passes its address as the callback's data, so it must outlive the calls
// under test.
struct CallbackLog {
    int calls = 0;
    u32 failed = 0;
    static void record(LuaStack *result, void *data) {
        auto *log = static_cast<CallbackLog *>(data);
        ++log->calls;
        log->failed = result->failed;
    }
};

// Returns a field as text and leaves the stack as it was. The text is copied before the pop
// because Lua may free the string once nothing refers to it. The "(none)" result keeps a missing
// field apart from an empty one, which matters for the `self` checks.
std::string field(lua_State *L, int table, const char *name) {
    lua_getfield(L, table, name);
    std::string s = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(none)";
    lua_pop(L, 1);
    return s;
}

} // namespace

class LuaEnvironmentTest : public LuaTest {};

TEST_F(LuaEnvironmentTest, StateAllocatesFromTheEngineAllocatorAndKeepsItselfAtReferenceOne) {
    // The environment object is one block; everything else belongs to the Lua state.
    EXPECT_GT(allocator.blocks.size(), 1u);
    EXPECT_GT(lua_gc(L, LUA_GCCOUNT, 0), 0);

    // Registry slot 1 holds the environment's address and slot 2 the error handler, a C function.
    // error_handler_reference must agree with that second slot.
    lua_rawgeti(L, LUA_REGISTRYINDEX, 1);
    EXPECT_EQ(lua_touserdata(L, -1), env);
    EXPECT_EQ(LuaEnvironment::from_state(L), env);
    EXPECT_EQ(env->error_handler_reference, 2);
    lua_rawgeti(L, LUA_REGISTRYINDEX, 2);
    EXPECT_TRUE(lua_iscfunction(L, -1));
    lua_settop(L, 0);
}

TEST_F(LuaEnvironmentTest, AModuleIsOneTableInTheRegistryAndUnderBothGlobalNames) {
    env->get_or_create_module("X");
    // The module table is left on the stack for the caller. Here each lua_setglobal pops it and
    // gives it a name that the script below can compare.
    ASSERT_EQ(lua_gettop(L), 1);
    lua_setglobal(L, "pushed");
    env->get_or_create_module("X");
    lua_setglobal(L, "again");
    lua_getfield(L, LUA_REGISTRYINDEX, "X");
    lua_setglobal(L, "registered");

    // Tables without an __eq metamethod compare by identity, so these asserts prove that one table
    // is shared and not that several look alike. The last one shows that the module gets no bare
    // global of its own.
    EXPECT_EQ(run("assert(pushed == tarrowen.X and pushed == trw.X and pushed == registered)\n"
                  "assert(pushed == again and tarrowen == trw)\n"
                  "assert(pushed.__index == pushed and pushed._name == 'X')\n"
                  "assert(X == nil)"),
              "");
}

TEST_F(LuaEnvironmentTest, CallPutsResultsAboveTheBaseAndReportsFailuresByMode) {
    CallbackLog log;
    env->set_error_callback(CallbackLog::record, &log);
    lua_pushinteger(L, 7); // below the call, untouched

    ASSERT_EQ(run("function two(a) return a, a + 1 end"), "");
    // The function goes on the stack first and its arguments after it. The 7 is the one slot below
    // them, so base is 1, and the results 40 and 41 land in slots 2 and 3.
    lua_getglobal(L, "two");
    lua_pushinteger(L, 40);
    LuaStack r = env->call(L, LuaEnvironment::REPORT_ERROR, 1, LUA_MULTRET);
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(r.base, 1u);
    // With LUA_MULTRET the number of results is not given by the caller; it is the stack top minus
    // base, here 3 - 1 = 2.
    ASSERT_EQ(lua_gettop(L) - int(r.base), 2);
    EXPECT_EQ(lua_tointeger(L, 2), 40);
    EXPECT_EQ(lua_tointeger(L, 3), 41);
    lua_settop(L, 1);

    ASSERT_EQ(run("function fails() local who = 'me'; error('boom') end\n"
                  "function raises_table() error({code = 5}) end"),
              "");
    lua_getglobal(L, "fails");
    // IGNORE_ERROR keeps the callback quiet, but the failure is still returned and the error value
    // still sits at base + 1.
    r = env->call(L, LuaEnvironment::IGNORE_ERROR, 0, 0);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(log.calls, 0);
    // An error raised as a string arrives as a table with the fields error, traceback, locals and
    // self.
    ASSERT_TRUE(lua_istable(L, int(r.base) + 1));
    EXPECT_NE(field(L, -1, "error").find("boom"), std::string::npos);
    const std::string traceback = field(L, -1, "traceback");
    // rfind with position 0 tests for a prefix. The traceback thus begins at level 1, the C
    // function `error`, followed by the script function that called it.
    EXPECT_EQ(traceback.rfind("  [1] =[C]: in function error\n  [2] function fails()", 0), 0u) << traceback;
    EXPECT_NE(traceback.find(":1:in function <[string \"function fails()"), std::string::npos) << traceback;
    EXPECT_NE(field(L, -1, "locals").find("who = \"me\""), std::string::npos);
    // No frame here has a self table, so the field is present but empty.
    EXPECT_EQ(field(L, -1, "self"), "");
    lua_settop(L, 1);

    lua_getglobal(L, "raises_table");
    r = env->call(L, LuaEnvironment::REPORT_ERROR, 0, 0);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.failed, 1u);
    lua_getfield(L, -1, "code");
    EXPECT_EQ(lua_tointeger(L, -1), 5); // a table error is passed on unchanged
    lua_settop(L, 1);
    // The value below the three calls has survived both the success and the failures.
    EXPECT_EQ(lua_tointeger(L, 1), 7);
}

TEST_F(LuaEnvironmentTest, FatalPathsNameTheirFunction) {
    CrashCapture crash;
    // lua_atpanic returns the previous handler when it installs a new one. Swapping in null is the
    // way to get hold of the handler, and the next line puts it back.
    lua_CFunction panic = lua_atpanic(L, nullptr);
    lua_atpanic(L, panic);
    lua_pushstring(L, "state is gone");
    EXPECT_EQ(crash.exit_code_of([&] { panic(L); }), EXIT_CODE_CRASH);
    // A boolean is not a string, so the report falls back to the fixed text "Unknown lua error".
    lua_pushboolean(L, 1);
    crash.exit_code_of([&] { panic(L); });
    ASSERT_EQ(crash.reports.size(), 2u);
    EXPECT_EQ(crash.reports[0].message, "state is gone");
    EXPECT_NE(crash.reports[0].details.find("runtime/application/script/lua_environment:"),
              std::string::npos);
    EXPECT_NE(crash.reports[0].details.find("`tarrowen::LuaEnvironment::Internal::lua_panic`"),
              std::string::npos);
    EXPECT_EQ(crash.reports[1].message, "Unknown lua error");
    lua_settop(L, 0);

    // Without a callback of the game's, a failed call ends the process.
    LuaEnvironment *fresh = make_new<LuaEnvironment>(allocator, &resources, allocator);
    // Calling nil is enough to raise a run-time error. This second environment has had no callback
    // set on it, so the failure takes the fatal path.
    lua_pushnil(fresh->L);
    EXPECT_EQ(crash.exit_code_of([&] { fresh->call(fresh->L, LuaEnvironment::REPORT_ERROR, 0, 0); }),
              EXIT_CODE_CRASH);
    EXPECT_EQ(crash.reports.back().message.rfind("A Lua error occurred that should be handled by a callback\n"
                                                 "at the Game level.",
                                                 0),
              0u);
    // The state is closed before the object is deleted, because `L` is read from that object.
    lua_close(fresh->L);
    make_delete(allocator, fresh);
}

TEST_F(LuaEnvironmentTest, PrintFunctionsLogTabSeparatedTextOnTheLuaChannel) {
    LogCapture capture;
    EXPECT_EQ(run("print(1, nil, 'a')\nprint_warning('w')\nprint_error('e')\nprint_command(1, nil, 'a')"),
              "");
    // Four functions ran but three writes arrived: print_command puts nothing in this log.
    ASSERT_EQ(capture.writes.size(), 3u);
    EXPECT_EQ(without_time_stamp(capture.writes[0]), "[Lua] 1\tnil\ta\n");
    EXPECT_NE(capture.writes[1].find("[Lua] w\n"), std::string::npos);
    EXPECT_NE(capture.writes[1].find("warning: [Lua]"), std::string::npos);
    EXPECT_NE(capture.writes[2].find("[Lua] e\n"), std::string::npos);
    EXPECT_NE(capture.writes[2].find("error:   [Lua]"), std::string::npos);

    // `tostring` is looked up on every call.
    EXPECT_EQ(run("tostring = function() return 'T' end\nprint(1, 2)"), "");
    // The replaced global is used for both arguments, so the output no longer shows the numbers 1
    // and 2.
    EXPECT_EQ(without_time_stamp(capture.writes.back()), "[Lua] T\tT\n");
    EXPECT_NE(run("tostring = function() return nil end\nprint(1)")
                  .find("'tostring' must return a string to 'print'"),
              std::string::npos);
}

TEST_F(LuaEnvironmentTest, BaseLibrariesAndRemovedGlobals) {
    // bit.band(6, 3) is 110 & 011 = 010, which is 2. The bit, jit and ffi checks hold only on a
    // LuaJIT state with those libraries opened.
    EXPECT_EQ(run("assert(load == nil and loadfile == nil)\n"
                  "assert(type(lua_require) == 'function' and type(require) == 'function')\n"
                  "assert(bit.band(6, 3) == 2 and jit.version and type(require('ffi').new) == 'function')\n"
                  "assert(type(string.format) == 'function' and type(debug.getinfo) == 'function')"),
              "");
}

TEST_F(LuaEnvironmentTest, RequireLoadsLuaResourcesByPathAndRecordsTheOrder) {
    add_lua_resource("a/b/c", "return {arg = ..., source = debug.getinfo(1, 'S').source}");
    add_lua_resource("d", "return 'd'");
    // Dots in the name become slashes for the lookup, so 'a.b.c' finds the resource a/b/c, while
    // the chunk still receives the dotted name as its argument. The leading @ in the source marks
    // a file name for Lua's messages. The second require of the same name returns the cached
    // table, so load_order ends with two entries and not three.
    EXPECT_EQ(run("local m = require 'a.b.c'\n"
                  "assert(m.arg == 'a.b.c', m.arg)\n"
                  "assert(m.source == '@a/b/c.lua', m.source)\n"
                  "assert(require 'a.b.c' == m)\n"
                  "require 'd'\n"
                  "assert(#package.load_order == 2)\n"
                  "assert(package.load_order[1] == 'a/b/c' and package.load_order[2] == 'd')"),
              "");

    std::string missing = run("require 'x.y'");
    EXPECT_NE(missing.find("\n\tno lua resource 'x/y"), std::string::npos) << missing;
    // The quoted path goes on after x/y, so a closing quote directly behind it would mean that the
    // rest of the name was lost.
    EXPECT_EQ(missing.find("'x/y'"), std::string::npos);
    // Only the preload table and the resources are searched.
    EXPECT_EQ(missing.find("no file"), std::string::npos) << missing;

    // A module that was found but does not compile reports its compile error on its own line,
    // not as one more place where nothing was found.
    add_lua_resource("broken", "return (");
    const std::string broken = run("require 'broken'");
    EXPECT_NE(broken.find("error loading module 'broken' from lua resource 'broken':\nbroken.lua:1:"),
              std::string::npos)
        << broken;
    EXPECT_EQ(broken.find("not found"), std::string::npos) << broken;
}

TEST_F(LuaEnvironmentTest, DofileRunsTheResourceAsNamedAndRaisesItsError) {
    // The dot stays in this name because dofile, unlike require, does not turn dots into slashes.
    add_lua_resource("d.e", "return 1, ...");
    add_lua_resource("fails", "local here = 3\nerror('inside')");
    // The pcall in the script receives the report table with error, traceback and locals, not a
    // bare string. The error sits on the second line of the resource, which is why the traceback
    // must contain '@fails.lua:2:'.
    EXPECT_EQ(run("local a, b = dofile('d.e')\nassert(a == 1 and b == 'd.e')\n"
                  "local ok, e = pcall(dofile, 'fails')\n"
                  "assert(not ok and type(e) == 'table')\n"
                  "assert(e.error:find('inside') and e.traceback:find('@fails.lua:2:'))\n"
                  "assert(e.locals:find('here = 3') and e.self == '')"),
              "");
    EXPECT_NE(run("dofile('nope')").find("Resource not found: `nope.lua`"), std::string::npos);
}

TEST_F(LuaEnvironmentTest, LoadingReportsOnlyCompileErrorsOfLoadString) {
    CallbackLog log;
    env->set_error_callback(CallbackLog::record, &log);
    // One value below the calls, so that base has to come out as 1 and not just as 0.
    lua_pushinteger(L, 1);

    // A missing resource and one that does not compile both leave their message as a string at
    // base + 1. Neither reaches the callback, as the count of 0 further down confirms.
    LuaStack r = env->run_resource("nope");
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.base, 1u);
    EXPECT_STREQ(lua_tostring(L, 2), "Resource not found: `nope.lua`");
    lua_settop(L, 1);

    add_lua_resource("bad", "x = = 1");
    r = env->run_resource("bad");
    EXPECT_TRUE(r.failed);
    EXPECT_NE(std::string(lua_tostring(L, 2)).find("bad.lua:1:"), std::string::npos);
    lua_settop(L, 1);

    // `...` is cut to one value when it is not last in a list, so the chunk returns the resource
    // name and 2. With the slot below, the top is 3.
    add_lua_resource("good", "return ..., 2");
    r = env->run_resource("good");
    EXPECT_FALSE(r.failed);
    ASSERT_EQ(lua_gettop(L), 3);
    EXPECT_STREQ(lua_tostring(L, 2), "good");
    lua_settop(L, 1);
    EXPECT_EQ(log.calls, 0);

    // load_string compiles without running: what it leaves on the stack is the function, not the
    // 5.
    r = env->load_string("return 5");
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(r.base, 1u);
    EXPECT_TRUE(lua_isfunction(L, 2));
    lua_settop(L, 1);
    // A compile error in a string is reported, which takes the callback count from 0 to 1.
    r = env->load_string("return +");
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.base, 1u);
    EXPECT_TRUE(lua_isstring(L, 2));
    EXPECT_EQ(log.calls, 1);
    lua_settop(L, 0);
}

TEST_F(LuaEnvironmentTest, DeprecatedFunctionsWarnAndRunRemovedOnesRaise) {
    LogCapture capture;
    // The function returns two values and the script checks both, so the wrapper has to pass on
    // the full result count. The warning is written when the function is called, and one call
    // gives one write.
    env->add_deprecated_function(
        "M", "sum",
        [](lua_State *L) {
            lua_pushnumber(L, lua_tonumber(L, 1) + lua_tonumber(L, 2));
            lua_pushstring(L, "second");
            return 2;
        },
        "M.sum is going away");
    env->add_removed_module_function("M", "gone", "M.gone moved to N.gone");
    EXPECT_EQ(run("local a, b = tarrowen.M.sum(2, 3)\nassert(a == 5 and b == 'second')"), "");
    ASSERT_EQ(capture.writes.size(), 1u);
    EXPECT_NE(capture.writes[0].find("[Lua] M.sum is going away\n"), std::string::npos);
    EXPECT_NE(capture.writes[0].find("warning: [Lua]"), std::string::npos);
    // The text is compared whole, so the message must come through without a source position in
    // front of it.
    EXPECT_EQ(run("tarrowen.M.gone(1)"), "M.gone moved to N.gone");
}

TEST_F(LuaEnvironmentTest, OwnersKeepValuesInOneReferencedTable) {
    // LUA_NOREF says that the owner has no table yet. The first reference_value creates one and
    // stores its reference in `owner`; the second adds to the same table. Both pop the value that
    // they store, which leaves the stack empty.
    i32 owner = LUA_NOREF;
    lua_pushstring(L, "first");
    const i32 a = env->reference_value(L, owner);
    lua_pushinteger(L, 42);
    const i32 b = env->reference_value(L, owner);
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_NE(owner, LUA_NOREF);
    EXPECT_NE(a, b);

    env->push_reference(L, owner, a);
    EXPECT_STREQ(lua_tostring(L, -1), "first");
    env->push_reference(L, owner, b);
    EXPECT_EQ(lua_tointeger(L, -1), 42);
    lua_settop(L, 0);

    // The number is saved first because releasing sets `owner` back to LUA_NOREF.
    const i32 table = owner;
    env->release_references(owner);
    EXPECT_EQ(owner, LUA_NOREF);
    lua_newtable(L);
    // luaL_ref hands out the slot freed last, so getting the old number back proves that the
    // table's reference was really given up.
    EXPECT_EQ(luaL_ref(L, LUA_REGISTRYINDEX), table); // the released slot is free again
}

TEST_F(LuaEnvironmentTest, CollectorStepStopsTheAutomaticCollectorAndCollectsFullyWhenGarbageGrows) {
    // The first step also switches the automatic collector off, and its result serves as the
    // baseline. LUA_GCCOUNT is measured in kilobytes.
    env->step_garbage_collector();
    const i32 settled = lua_gc(L, LUA_GCCOUNT, 0);

    // Between steps nothing collects: garbage accumulates.
    ASSERT_EQ(run("for i = 1, 200000 do kept = {i} end"), "");
    // Each new table replaces the one before it in `kept`, so almost everything that the loop
    // allocated is garbage by now.
    const i32 grown = lua_gc(L, LUA_GCCOUNT, 0);
    EXPECT_GT(grown, 3 * settled);

    // The peak is far beyond twice the lowest figure of the last cycle: one full collection.
    env->collector.previous_lowest = settled;
    // The largest int is a neutral start for a running minimum: the first measurement replaces it.
    env->collector.lowest = 0x7FFFFFFF;
    env->step_garbage_collector();
    EXPECT_LT(lua_gc(L, LUA_GCCOUNT, 0), 2 * settled);
    // The cycle ends with peak and lowest back at their neutral values and its figures moved to
    // previous_*. Just one measurement was taken, before the collection, so it was both highest
    // and lowest and both fields equal `grown`.
    EXPECT_EQ(env->collector.peak, 0);
    EXPECT_EQ(env->collector.lowest, 0x7FFFFFFF);
    EXPECT_EQ(env->collector.previous_peak, grown);
    EXPECT_EQ(env->collector.previous_lowest, grown);
}

// Coroutines resumed inside coroutines without end must fail as a script error, not exhaust the
// thread's stack; the count is given back, so ordinary nesting works afterwards.
TEST_F(LuaEnvironmentTest, EndlessNestedCoroutinesEndInACatchableError) {
    // The first part fails through coroutine.wrap, which raises. In the second part
    // coroutine.resume returns false and the message at the limit, and select(2, ...) hands the
    // message up through the outer levels. The outermost resume therefore succeeds with the text
    // as its value. The 150 levels afterwards would fail if the failed runs had left their count
    // behind.
    EXPECT_EQ(run("local co\n"
                  "co = function(n) return coroutine.wrap(function() return co(n + 1)() end) end\n"
                  "local ok, e = pcall(function() return co(1)() end)\n"
                  "assert(not ok and tostring(e):find('C stack overflow'), tostring(e))\n"
                  "local deep\n"
                  "deep = function(n) if n == 0 then return true end\n"
                  "  return select(2, coroutine.resume(coroutine.create(deep), n - 1)) end\n"
                  "local ok2, e2 = coroutine.resume(coroutine.create(deep), 100000)\n"
                  "assert(ok2 and e2 == 'C stack overflow', tostring(e2))\n"
                  "assert(deep(150) == true)\n"
                  "local gen = coroutine.wrap(function() for i = 1, 3 do coroutine.yield(i) end end)\n"
                  "assert(gen() == 1 and gen() == 2 and gen() == 3)"),
              "");
    // Without a pcall in the script the same error has to come out as the text returned by `run`.
    const std::string raised = run("local co\n"
                                   "co = function() return coroutine.wrap(function() return co()() end) end\n"
                                   "co()()");
    EXPECT_NE(raised.find("C stack overflow"), std::string::npos) << raised;
}

// A script that allocates without end meets the state's ceiling as an ordinary, catchable memory
// error; once the garbage is gone the state allocates again.
TEST_F(LuaEnvironmentTest, TheMemoryCeilingRaisesACatchableError) {
    // Leaves room for 8 MiB more than is in use now, so the endless loop soon hits the limit
    // whatever start-up has allocated.
    env->memory_limit = env->memory_in_use + (u64(8) << 20);
    // Lua keeps one copy of equal strings, so #t is appended to make each string new. Afterwards
    // 100 strings of about 4 KB need some 400 KB, far below the 8 MiB that the collection gives
    // back.
    EXPECT_EQ(
        run("local t = {}\n"
            "local ok, e = pcall(function() while true do t[#t + 1] = string.rep('x', 4000) .. #t end end)\n"
            "assert(not ok and tostring(e):find('not enough memory'), tostring(e))\n"
            "t = nil\n"
            "collectgarbage()\n"
            "local again = {}\n"
            "for i = 1, 100 do again[i] = string.rep('y', 4000) .. i end"),
        "");
    EXPECT_LE(env->memory_in_use, env->memory_limit);
    // Uncaught, it fails the engine's call like any script error, with Lua's own message.
    ASSERT_FALSE(
        env->load_string("local t = {} while true do t[#t + 1] = string.rep('z', 4000) .. #t end").failed);
    const LuaStack r = env->call(L, LuaEnvironment::IGNORE_ERROR, 0, 0);
    ASSERT_TRUE(r.failed);
    // Lua does not run the error handler for a memory error, so the value is a plain string and
    // not the usual report table.
    EXPECT_STREQ(lua_tostring(L, -1), "not enough memory");
    lua_settop(L, int(r.base));
}
