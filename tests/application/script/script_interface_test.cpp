/*
 * Pushes C values onto a Lua stack by their script type code and reads them back, then looks up
 * and calls script functions by name. The tests share the fixture's Lua state `L` and environment
 * `env`. Each test addresses values by absolute stack index, so it must start on an empty stack
 * and leaves one behind. Failures are seen from outside: fatal errors through a crash capture,
 * missed lookups through the log, and script errors through the environment's error callback.
 */
#include "application/script/interface/script_binding.h"
#include "application/script/script_interface.h"

#include "engine/physics/actor.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/log_capture.h"
#include "lua_test_support.h"
#include "support/crash_capture.h"

#include <cstring>

using namespace tarrowen;
using namespace tarrowen::script_interface;
using namespace tarrowen::test;

class ScriptInterfaceTest : public LuaTest {};

TEST_F(ScriptInterfaceTest, ValuesTravelBothWaysByTheirScriptType) {
    LuaStack stack{L, 0, 0};
    const u32 unit = 0x00020003;
    alignas(Actor) unsigned char actor[sizeof(Actor)] = {}; // of no world
    // Pointer types are passed by the address of a pointer variable, so the actor address and the
    // null actor each need a variable of their own.
    void *actor_pointer = actor;
    void *no_actor = nullptr;
    const Vector3 v3 = {1, 2, 3};
    const float f = 2.5f;
    const u32 yes = 1;
    const char *text = "hello";
    const u64 id = IdString64("name").id();
    const Vector4 v4 = {1, 2, 3, 4};
    const i32 integer = -7;

    // The order of these pushes fixes the absolute indices 1 to 12 that the checks and the copies
    // back use, so a new push belongs at the end.
    push_c_variable_to_lua(stack, SCRIPT_TYPE_NIL, nullptr);
    push_c_variable_to_lua(stack, SCRIPT_TYPE_UNIT, &unit);
    push_c_variable_to_lua(stack, SCRIPT_TYPE_ACTOR, &actor_pointer);
    push_c_variable_to_lua(stack, SCRIPT_TYPE_ACTOR, &no_actor);
    push_c_variable_to_lua(stack, SCRIPT_TYPE_VECTOR3, &v3);
    push_c_variable_to_lua(stack, SCRIPT_TYPE_FLOAT, &f);
    push_c_variable_to_lua(stack, SCRIPT_TYPE_BOOL, &yes);
    // A string is passed as the character pointer itself, where the other values are passed by
    // address.
    push_c_variable_to_lua(stack, SCRIPT_TYPE_STRING, text);
    push_c_variable_to_lua(stack, SCRIPT_TYPE_ID_STRING, &id);
    push_c_variable_to_lua(stack, SCRIPT_TYPE_VECTOR4, &v4);
    push_c_variable_to_lua(stack, SCRIPT_TYPE_INTEGER, &integer);
    push_c_variable_to_lua(stack, SCRIPT_TYPE_RAW_POINTER, &no_actor);
    ASSERT_EQ(lua_gettop(L), 12);

    EXPECT_TRUE(lua_isnil(L, 1));
    // A unit reference travels as a light userdata whose address bits are reference * 4 + 1:
    // 0x00020003 becomes 0x0008000D. It is a number in pointer form and must not be dereferenced.
    EXPECT_EQ(lua_touserdata(L, 2), reinterpret_cast<void *>(uintptr_t(unit) * 4 + 1));
    EXPECT_EQ(stack.get_actor(3), static_cast<void *>(actor));
    // A null actor arrives as nil, while the same null pushed as a raw pointer stays a light
    // userdata at index 12.
    EXPECT_TRUE(lua_isnil(L, 4));
    EXPECT_TRUE(stack.is_vector3(5));
    EXPECT_EQ(lua_tonumber(L, 6), 2.5);
    EXPECT_TRUE(lua_isboolean(L, 7) && lua_toboolean(L, 7));
    EXPECT_STREQ(lua_tostring(L, 8), "hello");
    // An id reaches Lua as the text form of its 64-bit value, not as a number, which a Lua double
    // could not hold exactly for every u64.
    EXPECT_STREQ(lua_tostring(L, 9), IdString64(id).to_string());
    EXPECT_TRUE(stack.is_vector4(10));
    EXPECT_EQ(lua_tointeger(L, 11), -7);
    EXPECT_EQ(lua_type(L, 12), LUA_TLIGHTUSERDATA);

    u32 unit_out = 0;
    Actor *actor_out = nullptr;
    Vector3 v3_out = {};
    float f_out = 0;
    // Starts at 5, neither 0 nor 1, so the later check for 1 proves that the copy wrote the whole
    // u32.
    u32 bool_out = 5;
    char text_out[STRING_VALUE_SIZE];
    u64 id_out = 0;
    Vector4 v4_out = {};
    i32 integer_out = 0;
    copy_lua_variable_to_c(stack, 2, SCRIPT_TYPE_UNIT, &unit_out);
    copy_lua_variable_to_c(stack, 3, SCRIPT_TYPE_ACTOR, &actor_out);
    copy_lua_variable_to_c(stack, 5, SCRIPT_TYPE_VECTOR3, &v3_out);
    copy_lua_variable_to_c(stack, 6, SCRIPT_TYPE_FLOAT, &f_out);
    copy_lua_variable_to_c(stack, 7, SCRIPT_TYPE_BOOL, &bool_out);
    copy_lua_variable_to_c(stack, 8, SCRIPT_TYPE_STRING, text_out);
    // Reads index 8 again, the plain text "hello": asking for an id turns a Lua string into the id
    // of that string. The id text at index 9 is not read back.
    copy_lua_variable_to_c(stack, 8, SCRIPT_TYPE_ID_STRING, &id_out);
    copy_lua_variable_to_c(stack, 10, SCRIPT_TYPE_VECTOR4, &v4_out);
    copy_lua_variable_to_c(stack, 11, SCRIPT_TYPE_INTEGER, &integer_out);
    copy_lua_variable_to_c(stack, 1, SCRIPT_TYPE_NIL, nullptr);
    EXPECT_EQ(unit_out, unit);
    EXPECT_EQ(static_cast<void *>(actor_out), static_cast<void *>(actor));
    EXPECT_EQ(v3_out.z, 3.0f);
    EXPECT_EQ(f_out, 2.5f);
    EXPECT_EQ(bool_out, 1u);
    EXPECT_STREQ(text_out, "hello");
    EXPECT_EQ(id_out, IdString64("hello").id());
    EXPECT_EQ(v4_out.w, 4.0f);
    EXPECT_EQ(integer_out, -7);
    lua_settop(L, 0);
}

TEST_F(ScriptInterfaceTest, ALongTextIsCutToFitAtACharacterBoundary) {
    LuaStack stack{L, 0, 0};
    std::string two_byte; // 'é' is two bytes: 63 fit in 127, the 64th would be split
    for (int i = 0; i < 100; ++i)
        two_byte += "\xC3\xA9";
    std::string three_byte = "a"; // 1 + 42 * 3 = 127 bytes fit exactly
    for (int i = 0; i < 50; ++i)
        three_byte += "\xE2\x82\xAC";
    // `kept` counts bytes without the terminator, so 127 is the most a buffer of STRING_VALUE_SIZE
    // takes. The last two cases differ in where a character ends: at 126 for the two-byte text, at
    // exactly 127 for the three-byte one.
    const struct {
        std::string text;
        size_t kept;
    } cases[] = {
        {std::string(127, 'a'), 127}, {std::string(300, 'a'), 127}, {two_byte, 126}, {three_byte, 127}};
    for (const auto &c : cases) {
        char out[STRING_VALUE_SIZE + 1];
        // A guard byte just past the size the copy may use. It must still be '#' afterwards, which
        // shows that the terminator also went inside the buffer.
        out[STRING_VALUE_SIZE] = '#';
        lua_pushlstring(L, c.text.data(), c.text.size());
        copy_lua_variable_to_c(stack, 1, SCRIPT_TYPE_STRING, out);
        EXPECT_EQ(std::string(out), c.text.substr(0, c.kept));
        EXPECT_EQ(out[STRING_VALUE_SIZE], '#');
        lua_settop(L, 0);
    }
}

TEST_F(ScriptInterfaceTest, UnknownScriptTypesAreFatal) {
    CrashCapture crash;
    LuaStack stack{L, 0, 0};
    u32 value = 0;
    crash.exit_code_of([&] { push_c_variable_to_lua(stack, 12, &value); });
    // Gives the read a value at index 1, so the type code is what it fails on. A raw pointer can
    // be pushed, as the first test does, but not copied back.
    lua_pushinteger(L, 1);
    crash.exit_code_of([&] { copy_lua_variable_to_c(stack, 1, SCRIPT_TYPE_RAW_POINTER, &value); });
    // Both calls must have reported; this is an ASSERT because the next lines index the two
    // reports.
    ASSERT_EQ(crash.reports.size(), 2u);
    EXPECT_EQ(crash.reports[0].message, "Unknown script type 12 passed.");
    EXPECT_EQ(crash.reports[1].message, "Unknown script type passed.");
    lua_settop(L, 0);
}

TEST_F(ScriptInterfaceTest, FunctionsAreFoundByGlobalOrTableAndMissesAreLogged) {
    ASSERT_EQ(run("function global_f() end\nGame = {f = function() end}\nNotATable = 5"), "");
    LogCapture capture;
    const struct {
        const char *table, *function, *log;
    } cases[] = {
        {"", "global_f", nullptr},
        {nullptr, "global_f", nullptr},
        {"Game", "f", nullptr},
        {"Game", "g", "Function not found: `Game.g`"},
        {"Missing", "f", "Global table not found: `Missing`"},
        {"NotATable", "f", "Global table not found: `NotATable`"},
        {"", "missing_f", "Function not found: `missing_f`"},
    };
    // Occupies slot 1 as a caller's own value would. A hit must put the function at index 2, and a
    // miss must take off whatever the lookup pushed and leave height 1.
    lua_pushinteger(L, 1);
    for (const auto &c : cases) {
        // Remembers the log length before the lookup, so a miss must add exactly one line and a
        // hit none.
        const size_t lines = capture.writes.size();
        // An empty table name and a null one both mean a plain global. A global that exists but is
        // not a table, such as NotATable, is reported like one that is missing.
        LuaStack found = push_global_function(*env, c.table, c.function);
        EXPECT_EQ(found.base, 1u);
        if (c.log) {
            EXPECT_EQ(lua_gettop(L), 1) << c.function;
            ASSERT_EQ(capture.writes.size(), lines + 1);
            EXPECT_NE(capture.writes.back().find(std::string("[Lua] ") + c.log), std::string::npos)
                << capture.writes.back();
        } else {
            EXPECT_TRUE(lua_isfunction(L, 2)) << c.function;
            EXPECT_EQ(capture.writes.size(), lines);
        }
        // Drops a found function but keeps the integer for the next case.
        lua_settop(L, 1);
    }
    lua_settop(L, 0);
}

TEST_F(ScriptInterfaceTest, CallFunctionPassesTypedValuesAndReportsFailures) {
    int reports = 0;
    // The lambda captures nothing, so it can serve as a plain callback; the counter reaches it
    // through the data pointer.
    env->set_error_callback([](LuaStack *, void *data) { ++*static_cast<int *>(data); }, &reports);
    ASSERT_EQ(
        run("Game = {record = function(a, b) got_a, got_b = a, b end, fail = function() error('x') end}"),
        "");
    const float f = 1.5f;
    const char *text = "t";
    // Types and values run in parallel: entry i of one describes entry i of the other. The float
    // goes in by address and the string as its own pointer.
    const u32 types[] = {SCRIPT_TYPE_FLOAT, SCRIPT_TYPE_STRING};
    const void *values[] = {&f, text};
    call_global_function(*env, "Game", "record", 2, types, values);
    // The script function stores its arguments in globals, so a second chunk can check them after
    // the call has returned.
    EXPECT_EQ(run("assert(got_a == 1.5 and got_b == 't')"), "");
    EXPECT_EQ(lua_gettop(L), 0);

    // With a count of 0 both arrays may be null. The script error goes to the callback once, and
    // the stack is empty again as after a successful call.
    call_global_function(*env, "Game", "fail", 0, nullptr, nullptr);
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(lua_gettop(L), 0);
}
