/*
 * Exercises the ring buffer in which a Lua environment keeps temporary vectors and matrices.
 * Records are pushed from C++ or from Lua, then the tests read their tags straight from the ring's
 * memory and look at write_position, where the next record goes, and clear_mark, where the oldest
 * live one begins. clear_temp_variables walks from the mark to the write position, turns live tags
 * into stale ones and leaves the two equal, which stands for a ring with no live values. Some
 * tests set both positions by hand to reach the ring's end without filling it.
 */
#include "lua_test_support.h"
#include "support/crash_capture.h"

#include <cmath>
#include <cstring>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

u32 tag_at(const void *p) {
    u32 tag;
    memcpy(&tag, p, 4);
    return tag;
}

// Pushes one Vector3 per call, from Lua.
int vector3(lua_State *L) {
    LuaStack stack{L, 0, 0};
    stack.push_vector3({1, 2, 3});
    return 1;
}

// Reserves Vector3 records until the ring refuses.
int fill(lua_State *L) {
    LuaEnvironment *env = LuaEnvironment::from_state(L);
    // The loop has no exit of its own: reserve_temp leaves it by raising a Lua error once the ring
    // is full.
    for (;;)
        env->reserve_temp(L, LUA_TEMP_VECTOR3_SIZE, LUA_TEMP_VECTOR3);
}

// Reserves one Vector3 record (16 bytes).
int reserve_one(lua_State *L) {
    LuaEnvironment::from_state(L)->reserve_temp(L, LUA_TEMP_VECTOR3_SIZE, LUA_TEMP_VECTOR3);
    return 0;
}

} // namespace

// Adds nothing to LuaTest. The tests count on a new environment each time, whose first record lies
// at temp_ring itself.
class LuaTempRingTest : public LuaTest {};

// A new record may come up to the oldest live value but not touch it, in a straight run and after
// a wrap alike: the boundary is exact.
TEST_F(LuaTempRingTest, ARecordMayEndJustBeforeTheOldestLiveValueButNotAtIt) {
    set_function("reserve_one", reserve_one);
    char *const ring = env->temp_ring;
    char *const end = ring + LuaEnvironment::TEMP_RING_SIZE;
    // A 16-byte record written at ring + 84 ends at ring + 100. From end - 8 it cannot fit, so it
    // starts at ring and ends at ring + 16. Ending on the oldest value would make both positions
    // equal, which is how an empty ring looks.
    const struct {
        const char *what;
        char *write, *oldest;
        bool fits;
    } cases[] = {
        {"ends at the oldest", ring + 100 - 16, ring + 100, false},
        {"ends one byte before", ring + 100 - 16, ring + 101, true},
        {"wraps to end at the oldest", end - 8, ring + 16, false},
        {"wraps to end one byte before", end - 8, ring + 17, true},
    };
    for (const auto &c : cases) {
        env->write_position = c.write;
        env->clear_mark = c.oldest;
        const std::string error = run("reserve_one()");
        EXPECT_EQ(error.empty(), c.fits) << c.what << ": " << error;
        if (!c.fits) {
            EXPECT_NE(error.find("temporary value ring exhausted"), std::string::npos) << c.what;
        }
    }
    env->clear_mark = env->write_position = ring;
}

TEST_F(LuaTempRingTest, ClearMakesEveryValueStaleWithAnInfiniteFirstComponent) {
    LuaStack stack{L, 0, 0};
    stack.push_vector2({1, 2});
    stack.push_vector3({1, 2, 3});
    stack.push_vector4({1, 2, 3, 4});
    stack.push_matrix4x4({});
    const u32 tags[] = {LUA_TEMP_VECTOR2, LUA_TEMP_VECTOR3, LUA_TEMP_VECTOR4, LUA_TEMP_MATRIX4X4};
    // Each size is a 4-byte tag plus 4 bytes per float, so the records start at offsets 0, 12, 28
    // and 48, and the write position ends at 116.
    const u32 sizes[] = {12, 16, 20, 68};
    char *expected = env->temp_ring;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(lua_touserdata(L, i + 1), expected);
        EXPECT_EQ(tag_at(expected), tags[i]);
        expected += sizes[i];
    }
    EXPECT_EQ(env->write_position, expected);

    env->clear_temp_variables();
    EXPECT_EQ(env->clear_mark, env->write_position);
    for (int i = 0; i < 4; ++i) {
        auto *value = static_cast<LuaTempValue *>(lua_touserdata(L, i + 1));
        // A stale tag is the live tag plus one. The second component keeps what was pushed: 2 for
        // the vectors, 0 for the matrix.
        EXPECT_EQ(value->tag, tags[i] + 1);
        EXPECT_TRUE(std::isinf(value->components()[0]) && value->components()[0] > 0);
        EXPECT_EQ(value->components()[1], i == 3 ? 0.0f : 2.0f);
    }
    lua_settop(L, 0);

    // Values made after a clear are not touched by the next one twice.
    stack.push_vector3({5, 6, 7});
    env->clear_temp_variables();
    EXPECT_EQ(tag_at(lua_touserdata(L, 1)), LUA_TEMP_VECTOR3 + 1u);
    // Still plus one, not plus two: the second walk starts at the mark the first one left, beyond
    // this record.
    EXPECT_EQ(tag_at(env->temp_ring), LUA_TEMP_VECTOR2 + 1u);
    lua_settop(L, 0);
}

TEST_F(LuaTempRingTest, ARecordThatFillsTheRingEndsItAndTheNextStartsAtTheBeginning) {
    char *const end = env->temp_ring + LuaEnvironment::TEMP_RING_SIZE;
    env->clear_mark = env->write_position = end - 36;
    LuaStack stack{L, 0, 0};
    stack.push_vector4({1, 2, 3, 4}); // 20 bytes: 16 left
    stack.push_vector3({1, 2, 3});    // exactly the rest, no marker
    EXPECT_EQ(lua_touserdata(L, 2), end - 16);
    EXPECT_EQ(env->write_position, end);
    stack.push_vector3({4, 5, 6});
    EXPECT_EQ(lua_touserdata(L, 3), env->temp_ring);

    // A record that does not fit leaves a wrap marker behind it.
    stack.push_matrix4x4({});
    // 20 bytes cannot hold a 68-byte matrix. The clear below has to follow the marker to find the
    // record at the ring's start.
    env->clear_mark = env->write_position = end - 20;
    stack.push_matrix4x4({});
    EXPECT_EQ(tag_at(end - 20), LUA_TEMP_WRAP_MARKER);
    EXPECT_EQ(lua_touserdata(L, 5), env->temp_ring);
    env->clear_temp_variables();
    EXPECT_EQ(tag_at(env->temp_ring), LUA_TEMP_MATRIX4X4 + 1u);
    lua_settop(L, 0);
}

TEST_F(LuaTempRingTest, MoreValuesThanTheRingHoldsRaiseALuaErrorAndKeepTheLiveOnes) {
    set_function("vector3", vector3);
    set_function("fill", fill);
    ASSERT_EQ(run("first = vector3()"), "");
    EXPECT_NE(run("fill()").find("temporary value ring exhausted"), std::string::npos);
    // The refusal lasts until a clear; a failed reservation does not drop older values to make
    // room.
    EXPECT_NE(run("second = vector3()").find("temporary value ring exhausted"), std::string::npos);
    lua_getglobal(L, "first");
    EXPECT_EQ(tag_at(lua_touserdata(L, -1)), LUA_TEMP_VECTOR3);
    lua_settop(L, 0);

    // The walk over a full ring still finds only records.
    env->clear_temp_variables();
    lua_getglobal(L, "first");
    EXPECT_EQ(tag_at(lua_touserdata(L, -1)), LUA_TEMP_VECTOR3 + 1u);
    lua_settop(L, 0);
    EXPECT_EQ(run("third = vector3()"), "");
}

TEST_F(LuaTempRingTest, AForeignTagInTheRingIsFatal) {
    CrashCapture crash;
    LuaStack stack{L, 0, 0};
    stack.push_vector3({1, 2, 3});
    const u32 garbage = 0x12345678;
    memcpy(env->temp_ring, &garbage, 4);
    crash.exit_code_of([&] { env->clear_temp_variables(); });
    ASSERT_EQ(crash.reports.size(), 1u);
    // rfind with position 0 tests for a prefix.
    EXPECT_EQ(crash.reports[0].message.rfind("Invalid temporary variable marker `0x12345678` (", 0), 0u);
    EXPECT_NE(crash.reports[0].details.find("tarrowen::LuaEnvironment::clear_temp_variables"),
              std::string::npos);
    lua_settop(L, 0);
}
