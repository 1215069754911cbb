/*
 * Tests how LuaStack reads, pushes and names script values: floats, indices, temporary vectors and
 * matrices, unit handles and other userdata. Small C functions read one argument through a
 * LuaStack window and return a single number or name, and the fixture registers them as script
 * globals so that short scripts can pass them good and bad values. The functions that build
 * temporaries let NaN and infinity through, so that the checks in the getters can be reached. A
 * failed read shows up as script error text, which is compared by substring.
 */
#include "application/script/interface/script_binding.h"
#include "application/script/lua_stack.h"
#include "application/script/lua_temp_value.h"

#include "lua_test_support.h"

#include <gmock/gmock.h>

#include <cfloat>
#include <cmath>
#include <limits>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

// Bindings that read their arguments with a window of base 0, or base 1 for the `_shifted` ones.
template <int Base> LuaStack window(lua_State *L) {
    // Argument n is read from stack slot Base + n, so a base of 1 skips the first script argument.
    return LuaStack{L, Base, 0};
}

int get_float(lua_State *L) {
    lua_pushnumber(L, window<0>(L).get_float(1));
    return 1;
}
int get_vector3(lua_State *L) {
    lua_pushnumber(L, window<0>(L).get_vector3(1)->z);
    return 1;
}
int get_vector3_shifted(lua_State *L) {
    lua_pushnumber(L, window<1>(L).get_vector3(1)->z);
    return 1;
}
int get_vector4(lua_State *L) {
    lua_pushnumber(L, window<0>(L).get_vector4(1)->w);
    return 1;
}
int get_quaternion(lua_State *L) {
    lua_pushnumber(L, window<0>(L).get_quaternion(1)->w);
    return 1;
}
int get_matrix4x4(lua_State *L) {
    lua_pushnumber(L, window<0>(L).get_matrix4x4(1)->m[3][3]);
    return 1;
}
int get_unit_reference(lua_State *L) {
    lua_pushinteger(L, window<0>(L).get_unit_reference(1));
    return 1;
}
int get_bool(lua_State *L) {
    lua_pushboolean(L, window<0>(L).get_bool(1));
    return 1;
}
int get_index(lua_State *L) {
    lua_pushinteger(L, window<0>(L).get_index(1));
    return 1;
}
int type_name(lua_State *L) {
    lua_pushstring(L, window<0>(L).type_name());
    return 1;
}

// Vector2(x, y), Vector3(x, y, z), Vector4(x, y, z, w) and Matrix(v) (all sixteen v).
int make_vector2(lua_State *L) {
    window<0>(L).push_vector2({float(lua_tonumber(L, 1)), float(lua_tonumber(L, 2))});
    return 1;
}
int make_vector3(lua_State *L) {
    window<0>(L).push_vector3(
        {float(lua_tonumber(L, 1)), float(lua_tonumber(L, 2)), float(lua_tonumber(L, 3))});
    return 1;
}
int make_vector4(lua_State *L) {
    window<0>(L).push_vector4({float(lua_tonumber(L, 1)), float(lua_tonumber(L, 2)),
                               float(lua_tonumber(L, 3)), float(lua_tonumber(L, 4))});
    return 1;
}
// A full userdata whose block starts with the Vector3 tag: no getter may take it for a temporary.
int make_tagged_block(lua_State *L) {
    // Getters expect temporaries as light userdata. This block is a full userdata with a matching
    // first word, so a getter that looked at the tag alone would accept it.
    u32 *block = static_cast<u32 *>(lua_newuserdata(L, 16));
    block[0] = LUA_TEMP_VECTOR3;
    block[1] = block[2] = block[3] = 0;
    return 1;
}

int make_matrix(lua_State *L) {
    Matrix4x4 m;
    for (int i = 0; i < 16; ++i)
        m.m[i / 4][i % 4] = float(lua_tonumber(L, 1));
    window<0>(L).push_matrix4x4(m);
    return 1;
}

} // namespace

class LuaStackTest : public LuaTest {
protected:
    void SetUp() override {
        LuaTest::SetUp();
        const struct {
            const char *name;
            lua_CFunction f;
        } functions[] = {
            {"get_float", get_float},
            {"get_vector3", get_vector3},
            {"get_vector3_shifted", get_vector3_shifted},
            {"get_vector4", get_vector4},
            {"get_quaternion", get_quaternion},
            {"get_matrix4x4", get_matrix4x4},
            {"get_unit_reference", get_unit_reference},
            {"get_bool", get_bool},
            {"get_index", get_index},
            {"type_name", type_name},
            {"Vector2", make_vector2},
            {"Vector3", make_vector3},
            {"Vector4", make_vector4},
            {"Matrix", make_matrix},
            {"TaggedBlock", make_tagged_block},
        };
        for (auto &f : functions)
            set_function(f.name, f.f);
        // A unit travels as a light userdata made from its reference; no unit with this reference
        // needs to exist for the tests.
        lua_pushlightuserdata(L, LuaUnitHandle::from_reference(0x12345).pointer());
        lua_setglobal(L, "unit");
    }
};

TEST_F(LuaStackTest, FloatCheckAcceptsPlusInfinityAndRejectsNegativeOverflowNanAndMinusFltMax) {
    // The float results all fit one test, f > -FLT_MAX. 1e39 becomes plus infinity as a float and
    // passes, while -1e39 becomes minus infinity and fails. NaN fails because a comparison with it
    // is false, and -3.4028235e38 fails because it is -FLT_MAX itself. get_vector4 accepts four
    // NaNs, but get_quaternion refuses one although it reads the same kind of value.
    const struct {
        const char *call;
        const char *error; // empty when accepted
    } cases[] = {
        {"get_float(math.huge)", ""},
        {"get_float(1e39)", ""},
        {"get_float(-3.4e38)", ""},
        {"get_float(-1e39)", "Invalid float in get_float."},
        {"get_float(0/0)", "Invalid float in get_float."},
        {"get_float(-3.4028235e38)", "Invalid float in get_float."},
        {"get_vector3(Vector3(1, math.huge, 3))", ""},
        {"get_vector3(Vector3(1, 0/0, 3))", "Invalid float in get_vector3."},
        {"get_vector4(Vector4(0/0, 0/0, 0/0, 0/0))", ""},
        {"get_quaternion(Vector4(0, 0, 0/0, 1))", "Invalid float in get_quaternion."},
        {"get_matrix4x4(Matrix(0/0))", "Invalid float in get_matrix4x4."},
        {"get_matrix4x4(Matrix(2))", ""},
        {"get_float('x')", "number expected, got string"},
    };
    for (const auto &c : cases) {
        std::string error = run(c.call);
        if (!*c.error) {
            EXPECT_EQ(error, "") << c.call;
        } else
            EXPECT_NE(error.find(c.error), std::string::npos) << c.call << ": " << error;
        // Every check runs again after a failed one.
        EXPECT_NE(run("get_float(0/0)").find("Invalid float"), std::string::npos) << "after " << c.call;
    }
}

// An index past the i32 range is refused, never wrapped onto a small one.
TEST_F(LuaStackTest, IndicesOutsideTheI32RangeAreRefused) {
    // A fraction is cut and the offset of 1 taken off, so 2.9 gives 2 - 1 = 1, and the string '3'
    // is converted and gives 2. 2^32 + 1 and -2^32 + 1 would both wrap to a valid 1 in 32 bits, so
    // the range has to be tested before narrowing. 2^53 + 1 has no exact double and is read as
    // 2^53, which explains the number in its message. -0.5 is refused but printed as 0.
    const struct {
        const char *call;
        const char *result;
    } cases[] = {
        {"return get_index(1)", "0"},
        {"return get_index(2.9)", "1"},
        {"return get_index(2^31 - 1)", "2147483646"},
        {"return get_index(0)", "error:  => index 0 is less than minimal index value 1"},
        {"return get_index(2^32 + 1)",
         "error:  => index 4294967297 is greater than maximal index value 2147483647"},
        {"return get_index(2^53 + 1)",
         "error:  => index 9007199254740992 is greater than maximal index value 2147483647"},
        {"return get_index(-2^32 + 1)", "error:  => index -4294967295 is less than minimal index value 1"},
        {"return get_index(0/0)", "is less than minimal index value 1"},
        {"return get_index(math.huge)",
         "error:  => index inf is greater than maximal index value 2147483647"},
        {"return get_index(-0.5)", "error:  => index 0 is less than minimal index value 1"},
        {"return get_index('3')", "2"},
        {"return get_index('x')", "number expected, got string"},
        {"return get_index(nil)", "number expected, got nil"},
        {"return get_index({})", "number expected, got table"},
    };
    for (const auto &c : cases)
        EXPECT_THAT(run_chunk_for_text(*env, c.call), testing::HasSubstr(c.result)) << c.call;
}

// A failed check caught by a plain pcall leaves the checks on for the rest of the same chunk.
TEST_F(LuaStackTest, ACheckFailingUnderALuaPcallLeavesTheChecksOn) {
    // The three failures run in one chunk, so a check that stayed off after the first pcall would
    // let the next bad value pass and trip an assert.
    EXPECT_EQ(run("local ok = pcall(get_float, 0/0)\nassert(not ok)\n"
                  "local ok2, e = pcall(get_vector3, Vector3(0/0, 0, 0))\n"
                  "assert(not ok2 and e:find('Invalid float'), tostring(e))\n"
                  "local ok3 = pcall(get_float, -math.huge)\nassert(not ok3)"),
              "");
    EXPECT_NE(run("get_float(0/0)").find("Invalid float"), std::string::npos);
}

// While the engine's error handler writes its report (the locals go through tostring), a float
// check that fails does not replace the error being reported.
TEST_F(LuaStackTest, TheErrorReportRunsNoFloatChecks) {
    // `here` is a live local when get_float fails, so the report calls its __tostring, which
    // passes NaN to get_float while the first error is still being handled.
    const std::string error = run("local mt = {__tostring = function() get_float(0/0) return 'fine' end}\n"
                                  "local here = setmetatable({}, mt)\n"
                                  "get_float(-math.huge)");
    EXPECT_NE(error.find("Invalid float in get_float."), std::string::npos) << error;
    // With the report finished, good values pass and the next line shows that bad ones are refused
    // again.
    EXPECT_EQ(run("get_float(1)"), "");
    EXPECT_NE(run("get_float(0/0)").find("Invalid float"), std::string::npos);
}

TEST_F(LuaStackTest, PointerGettersTestAlignmentAndTagWithoutReadingOtherValues) {
    // A value of the wrong kind is named in the error and not converted: get_bool refuses 1 even
    // though Lua treats it as true. Passing a matrix to get_quaternion gives "Vector4 expected",
    // because quaternions are read from Vector4 temporaries.
    const struct {
        const char *call;
        const char *error;
    } cases[] = {
        {"get_vector3(unit)", "Vector3 expected"},
        {"get_vector3(Vector4(1, 2, 3, 4))", "Vector3 expected"},
        {"get_vector3(1)", "Vector3 expected, got number"},
        {"get_vector4(Vector3(1, 2, 3))", "Vector4 expected"},
        {"get_quaternion(Matrix(1))", "Vector4 expected"},
        {"get_matrix4x4(Vector2(1, 2))", "Matrix4x4 expected"},
        {"get_unit_reference(Vector3(1, 2, 3))", "Unit expected"},
        {"get_vector3(TaggedBlock())", "Vector3 expected, got unknown full userdata"},
        {"get_unit_reference(TaggedBlock())", "Unit expected, got unknown full userdata"},
        {"get_bool(1)", "boolean expected"},
    };
    for (const auto &c : cases) {
        std::string error = run(c.call);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.call << ": " << error;
    }
    lua_settop(L, 0);
    // The same getters still accept proper values, and the three results land in slots 1 to 3
    // because the stack was emptied first.
    ASSERT_EQ(run("return get_unit_reference(unit), get_vector3(Vector3(1, 2, 3)), get_bool(false)", 3), "");
    EXPECT_EQ(lua_tointeger(L, 1), 0x12345);
    EXPECT_EQ(lua_tonumber(L, 2), 3.0);
    EXPECT_FALSE(lua_toboolean(L, 3));
    lua_settop(L, 0);
}

TEST_F(LuaStackTest, AWindowWithBaseOneReadsTheNextSlotAndNamesTheArgumentAsGiven) {
    lua_settop(L, 0);
    ASSERT_EQ(run("return get_vector3_shifted('object', Vector3(1, 2, 9))", 1), "");
    EXPECT_EQ(lua_tonumber(L, 1), 9.0);
    lua_settop(L, 0);
    // Slot 1 holds a good Vector3, but the window reads slot 2, where the unit is, and fails. The
    // message still says #1, the number that was passed to the getter.
    std::string error = run("get_vector3_shifted(Vector3(1, 2, 3), unit)");
    EXPECT_NE(error.find("bad argument #1"), std::string::npos) << error;
    EXPECT_NE(error.find("Vector3 expected"), std::string::npos) << error;
}

TEST_F(LuaStackTest, AValueKeptPastAClearFailsItsTagTestAndIsNamedStale) {
    // The globals outlive the script run, so after the clear they still refer to temporaries that
    // are no longer valid.
    ASSERT_EQ(run("kept = Vector3(1, 2, 3)\nkept_matrix = Matrix(1)"), "");
    env->clear_temp_variables();
    const std::string error = run("get_vector3(kept)");
    EXPECT_NE(error.find("Vector3 expected, got a Vector3 of an earlier frame"), std::string::npos) << error;
    // The message also names Vector3Box, so a script author learns from the error which type to
    // turn to.
    EXPECT_NE(error.find("Vector3Box"), std::string::npos) << error;
    // A Vector3 made after the clear has its normal name, so a stale value can be told from a
    // current one.
    EXPECT_EQ(run("assert(type_name(kept) == 'Stale Vector3')\n"
                  "assert(type_name(kept_matrix) == 'Stale Matrix4x4')\n"
                  "assert(type_name(Vector3(1, 2, 3)) == 'Vector3')"),
              "");
}

TEST_F(LuaStackTest, TypeNamesOfEveryValueKind) {
    // An engine object is named by its handle; its address names nothing, even while it lives.
    float camera[4] = {};
    // A local array is enough as the object, since the test uses its address and the name given
    // here. The script gets a handle for it, and the raw address is stored separately below to
    // show that the two are named differently.
    push_script_object(L, camera, "Camera");
    lua_setglobal(L, "camera");
    lua_pushlightuserdata(L, camera);
    lua_setglobal(L, "address");

    // Registers a metatable under this name. The userdata made below gets it and is then named
    // after it, whatever its content.
    luaL_newmetatable(L, "Vector3Box");
    lua_pop(L, 1);
    ASSERT_EQ(run("box = newproxy(false)"), ""); // full userdata without a metatable
    lua_newuserdata(L, 12);
    lua_getfield(L, LUA_REGISTRYINDEX, "Vector3Box");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "vector3_box");
    lua_pushlightuserdata(L, nullptr);
    lua_setglobal(L, "null");
    // 0x1003 has its two low bits set and is named an Entity; 0x1000 has them clear and stays
    // unknown. Neither points at memory of this test, so the name must come from the value alone.
    lua_pushlightuserdata(L, reinterpret_cast<void *>(uintptr_t(0x1003)));
    lua_setglobal(L, "entity");
    lua_pushlightuserdata(L, reinterpret_cast<void *>(uintptr_t(0x1000)));
    lua_setglobal(L, "stray");
    // An address within the ring must not count as a temporary unless a record starts there.
    lua_pushlightuserdata(L, env->temp_ring + 4); // inside a record
    lua_setglobal(L, "inside");

    const struct {
        const char *value, *name;
    } cases[] = {
        {"1", "number"},
        {"'s'", "string"},
        {"nil", "nil"},
        {"{}", "table"},
        {"camera", "Camera"},
        {"address", "unknown light userdata"},
        {"vector3_box", "Vector3Box"},
        {"box", "unknown full userdata"},
        {"null", "nullptr"},
        {"unit", "Unit"},
        {"entity", "Entity"},
        {"stray", "unknown light userdata"},
        {"Vector2(1, 2)", "Vector2"},
        {"Vector4(1, 2, 3, 4)", "Vector4"},
        {"Matrix(0)", "Matrix4x4"},
        {"inside", "unknown light userdata"},
    };
    for (const auto &c : cases) {
        // Clears the previous result so that the new one is in slot 1 again.
        lua_settop(L, 0);
        std::string code = std::string("return type_name(") + c.value + ")";
        ASSERT_EQ(run(code.c_str(), 1), "") << c.value;
        EXPECT_STREQ(lua_tostring(L, 1), c.name) << c.value;
    }
    lua_settop(L, 0);

    // Done while the local array still exists. The script's handle stays usable as a value and is
    // from now on named as released.
    forget_script_object(L, camera);
    EXPECT_EQ(run("assert(type_name(camera) == 'released Camera')"), "");
}

TEST_F(LuaStackTest, IsVectorTestsRaiseNothing) {
    lua_settop(L, 0);
    // A base of 0 makes the window cover the whole stack, so the five pushed values are arguments
    // 1 to 5.
    LuaStack stack{L, 0, 0};
    stack.push_vector2({1, 2});
    stack.push_vector3({1, 2, 3});
    stack.push_vector4({1, 2, 3, 4});
    lua_pushlightuserdata(L, LuaUnitHandle::from_reference(1).pointer());
    lua_pushnumber(L, 1);
    // Rows are the pushed values and columns the tests for Vector2, Vector3 and Vector4. The two
    // empty rows, for the unit handle and the number, are all false.
    const bool expected[5][3] = {{true, false, false}, {false, true, false}, {false, false, true}, {}, {}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(stack.is_vector2(i + 1), expected[i][0]) << i;
        EXPECT_EQ(stack.is_vector3(i + 1), expected[i][1]) << i;
        EXPECT_EQ(stack.is_vector4(i + 1), expected[i][2]) << i;
    }
    lua_settop(L, 0);
}

TEST_F(LuaStackTest, IndicesFollowTheScriptIndexOffset) {
    lua_settop(L, 0);
    ASSERT_EQ(run("return get_index(1), get_index(5)", 2), "");
    EXPECT_EQ(lua_tointeger(L, 1), 0);
    EXPECT_EQ(lua_tointeger(L, 2), 4);
    lua_settop(L, 0);
    EXPECT_NE(run("get_index(0)").find(" => index 0 is less than minimal index value 1"), std::string::npos);

    // With offset 0, a value that is no number must not pass for index 0, nor -0.5 for 0.
    script_index_offset = 0;
    // 0 is the smallest valid index with this offset, so it comes back unchanged.
    EXPECT_EQ(run("assert(get_index(0) == 0)"), "");
    EXPECT_EQ(run("assert(get_index('0') == 0)"), "");
    EXPECT_NE(run("get_index(nil)").find("number expected, got nil"), std::string::npos);
    EXPECT_NE(run("get_index('x')").find("number expected, got string"), std::string::npos);
    // Cutting -0.5 first would give the valid index 0, so the minimum has to be tested on the
    // uncut number.
    EXPECT_NE(run("get_index(-0.5)").find(" => index 0 is less than minimal index value 0"),
              std::string::npos);
    // The offset is a global shared with other tests and must be restored. The checks since it was
    // changed are EXPECT ones, which do not return early, so this line is reached even when one
    // fails.
    script_index_offset = 1;

    LuaStack stack{L, 0, 0};
    // Pushing goes the other way and adds the offset: C++ index 0 becomes script index 1.
    stack.push_index(0);
    EXPECT_EQ(lua_tointeger(L, -1), 1);
    lua_settop(L, 0);
}
