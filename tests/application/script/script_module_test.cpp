/*
 * Evaluates Lua expressions that call the `Script` module and compares their results, as text,
 * with expected strings. Several results are joined by " | ", and a raised error shows as "error:
 * " and its message. Cases in one list share the environment, so temporaries, collector settings
 * and the index offset left by one case are seen by the next. Some tests also set or read the
 * environment's fields directly, to reach a ring position or to check settings that scripts only
 * write.
 */
#include "application/script/lua_environment_internal.h"
#include "script_module_test_support.h"

using namespace tarrowen;
using namespace tarrowen::test;

class ScriptModuleFunctionsTest : public ScriptModuleTest {};

TEST_F(ScriptModuleFunctionsTest, TempCountMeasuresTheRingSinceTheClear) {
    // Starts the count at zero whatever set-up has put into the ring.
    env->clear_temp_variables();
    // The counts add up from case to case: the Vector3 takes 16 bytes, and the matrix adds 68 to
    // them, which gives 84.
    expect_cases({
        {"Script.temp_count()", "0"},
        {"(function() local v = Vector3(1, 2, 3) return Script.temp_count() end)()", "16"},
        {"(function() local m = Matrix4x4.identity() return Script.temp_byte_count() end)()", "84"},
    });
}

TEST_F(ScriptModuleFunctionsTest, SetTempCountReleasesOnlyWhatTempCountMeasured) {
    env->clear_temp_variables();
    // The first case leaves 16 bytes in use, and the later ones depend on it: 16 + 16 lies past
    // the write position, 4 falls inside the Vector3's record, and 0 releases everything.
    expect_cases({
        {"(function() local v = Vector3(1, 2, 3) local n = Script.temp_count() Script.set_temp_count(n)\n"
         "  local a = Script.temp_count() local m = Matrix4x4.identity() Script.set_temp_byte_count(n)\n"
         "  return a, Script.temp_count() end)()",
         "16 | 16"},
        // Past the write position, or into a record, the next clear would walk garbage.
        {"Script.set_temp_count(Script.temp_count() + 16)",
         "error: does not come from temp_count (16 in use)"},
        {"Script.set_temp_count(-1)", "error: does not come from temp_count"},
        {"Script.set_temp_count(4)", "error: does not come from temp_count"},
        {"(function() Script.set_temp_count(0) return Script.temp_count() end)()", "0"},
    });
    env->clear_temp_variables();
}

TEST_F(ScriptModuleFunctionsTest, SetTempCountFindsItsWayAroundTheRingEnd) {
    // Fill the ring up to one Vector3 before its end, measure, then wrap.
    const u32 start = LuaEnvironment::TEMP_RING_SIZE - 32;
    // Both pointers move together, so the count starts at 0; moving just one would count the bytes
    // between them as in use.
    env->clear_mark = env->write_position = env->temp_ring + start;
    // Three vectors of 16 bytes give 48 although the writing started 32 bytes before the end, so
    // the distance has to be measured around the ring. Setting 16 then steps back across the end.
    expect_cases({
        {"(function() local a = Vector3(1, 2, 3) local n = Script.temp_count()\n"
         "  local b, c = Vector3(4, 5, 6), Vector3(7, 8, 9)\n"
         "  local wrapped = Script.temp_count() Script.set_temp_count(n) return n, wrapped, "
         "Script.temp_count() end)()",
         "16 | 48 | 16"},
    });
    env->clear_temp_variables();
}

TEST_F(ScriptModuleFunctionsTest, ConfigureGarbageCollectionChangesTheNamedSettings) {
    // A copy, so that the settings not named in the call can be compared with their earlier
    // values.
    const LuaCollectorState before = env->collector;
    expect_cases({{"Script.configure_garbage_collection(Script.MAXIMUM_GARBAGE, 0.25)", ""}});
    EXPECT_EQ(env->collector.maximum_garbage, 0.25f);
    EXPECT_EQ(env->collector.acceptable_garbage, before.acceptable_garbage);
    EXPECT_EQ(env->collector.force_full_collect_level, before.force_full_collect_level);
    EXPECT_EQ(env->collector.minimum_collect_time_ms, before.minimum_collect_time_ms);
    EXPECT_EQ(env->collector.maximum_collect_time_ms, before.maximum_collect_time_ms);

    // A flag without a value after it is ignored, like the trailing 7 here and the lone 0 in the
    // last case; the same 7 followed by a value is an error.
    expect_cases({
        {"Script.configure_garbage_collection(Script.ACCEPTABLE_GARBAGE, 0.2, "
         "Script.FORCE_FULL_COLLECT_GARBAGE_LEVEL,"
         " 2, Script.MINIMUM_COLLECT_TIME_MS, 1, Script.MAXIMUM_COLLECT_TIME_MS, 20, 7)",
         ""},
        // A failing pair leaves every setting as it was.
        {"Script.configure_garbage_collection(0, 0.9, 7, 1)", "error: Unknown flag 7"},
        {"Script.configure_garbage_collection(0, 0.9, 1, 0 / 0)", "error: Invalid float in get_float."},
        {"Script.configure_garbage_collection(0)", ""},
    });
    // Still 0.2: the valid pair with 0.9 came before the failing one in both bad calls, so pairs
    // must not be applied until the whole list has been checked.
    EXPECT_EQ(env->collector.acceptable_garbage, 0.2f);
    EXPECT_EQ(env->collector.maximum_garbage, 0.25f);
    EXPECT_EQ(env->collector.force_full_collect_level, 2.0f);
    EXPECT_EQ(env->collector.minimum_collect_time_ms, 1.0f);
    EXPECT_EQ(env->collector.maximum_collect_time_ms, 20.0f);
}

TEST_F(ScriptModuleFunctionsTest, LoadCompilesWithoutRunning) {
    // The chunk sets the global `ran`, so reading nil from it before f() is called shows that
    // loading did not execute the chunk.
    add_lua_resource("mods/answer", "ran = true return 42");
    add_lua_resource("mods/broken", "return +");
    // A syntax error comes back as nil and a message, while a missing resource raises an error.
    // The message is searched as plain text, so its dots are not pattern characters.
    expect_cases({
        {"(function() local f = Script.load('mods/answer') return ran, f() end)()", "nil | 42"},
        {"(function() local f, message = Script.load('mods/broken') return f, "
         "message:find('mods/broken.lua:1:', 1, true)"
         " ~= nil end)()",
         "nil | true"},
        {"Script.load('mods/missing')", "error: Resource not found: mods/missing.lua"},
    });
}

TEST_F(ScriptModuleFunctionsTest, IndexOffsetTypeNamesTablesAndReports) {
    expect_cases({
        {"Script.index_offset()", "1"},
        {"(function() Script.set_index_offset(0) return Script.index_offset() end)()", "0"},
        {"Script.type_name(Vector3(1, 2, 3)), Script.type_name(Vector3Box(1, 2, 3)), Script.type_name({})",
         "Vector3 | Vector3Box | table"},
        {"#Script.new_table(4, 4), #Script.new_array(8), next(Script.new_map(8))", "0 | 0 | nil"},
        {"Script.new_table('x', 1)", "error: number expected"},
        {"Script.callstack():match('^<Lua Script.Callstack>\\n.*</Lua Script.Self>\\n$') ~= nil", "true"},
    });
    // The script's setter writes the same global that native code reads; the fixture's TearDown
    // sets it back to 1.
    EXPECT_EQ(script_index_offset, 0);
}
