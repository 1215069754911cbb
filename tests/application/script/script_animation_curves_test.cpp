/*
 * Samples animation curves from Lua and checks the number, type and value of the results as well
 * as the error texts. The fixture writes curves to bytes in memory, reads them back with the
 * engine's loader and enters the result in a resource manager's table by hand, so no resource file
 * is involved. Because the entries are made by hand, the fixture also removes them and frees their
 * data itself before the manager goes.
 */
#include "application/script/if_animation_curves.h"

#include "application/script/if_script.h"
#include "application/script/if_vector3.h"
#include "application_lua_test.h"
#include "engine/animation/animation_curve.h"
#include "foundation/io/input_archive.h"
#include "foundation/io/memory_input_buffer.h"
#include "game_data/animation_curves_writer.h"

#include <gmock/gmock.h>

using namespace tarrowen;
using namespace tarrowen::test;
using namespace game_data;
using testing::HasSubstr;

namespace {

// One resource "units/door", recorded in a manager of its own as a completed load records it.
class AnimationCurvesModuleTest : public ApplicationLuaTest {
protected:
    void SetUp() override {
        ApplicationLuaTest::SetUp();
        manager = new ResourceManager(nullptr, nullptr, resource_allocator);
        // The type has to be registered first: `add` and TearDown look it up by this name and use
        // the result without a null check.
        manager->register_type("animation_curves").load = animation_curve::load;
        // In each key the first number is the time and the rest are the values. "mixed" holds
        // three floats, one for the float and two for the Vector2; the -1 entry adds none.
        add("units/door",
            write_animation_curves({
                {"door", "offset", {ANIMATION_CURVE_VECTOR3}, {{0, 1, 2, 3}, {2, 3, 4, 5}}},
                {"door", "mixed", {ANIMATION_CURVE_FLOAT, -1, ANIMATION_CURVE_VECTOR2}, {{0, 7, 8, 9}}},
                {"door",
                 "pose",
                 {ANIMATION_CURVE_MATRIX4X4},
                 {{0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
                  {2, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 4, 6, 1}}},
                {"door", "turn", {ANIMATION_CURVE_QUATERNION}, {{0, 0, 0, 0.6f, 0.8f}}},
            }));
        // The manager, with the curve in it, must be in place before `door` is created at the end
        // of SetUp, since a name that is not loaded raises an error there.
        application->resource_manager = manager;
        script_interface_vector3::load(*env);
        script_interface_script::load(*env);
        script_interface_animation_curves::load(*env, application);
        lua("AnimationCurves = tarrowen.AnimationCurves; door = AnimationCurves('units/door')");
    }
    void TearDown() override {
        {
            // The inner block ends the lock's scope before the manager, which owns the lock, is
            // deleted.
            ScopedLock l(manager->lock);
            for (auto &[name, data] : loaded) {
                // The entry goes before its memory does, so the table never points at freed data.
                manager->find_type(IdString64("animation_curves").id())->resources.remove(name);
                resource_allocator.deallocate(data);
            }
        }
        delete manager;
        ApplicationLuaTest::TearDown();
    }

    void add(const char *name, const std::string &bytes) {
        InputArchive archive(
            make_shared<MemoryInputBuffer>(resource_allocator, bytes.data(), u32(bytes.size())), 0,
            bytes.size(), resource_allocator);
        void *data = animation_curve::load(nullptr, nullptr, archive, resource_allocator, nullptr);
        ASSERT_NE(data, nullptr);
        // Remembered for TearDown, which frees the data through the same allocator.
        loaded.emplace_back(IdString64(name), data);
        ScopedLock l(manager->lock);
        manager->find_type(IdString64("animation_curves").id())->resources[IdString64(name)] = {data, 1};
    }

    // Both the manager and the loaded data use this allocator; they are released in TearDown,
    // while the fixture's members still exist.
    TestAllocator resource_allocator;
    ResourceManager *manager = nullptr;
    std::vector<std::pair<IdString64, void *>> loaded;
};

TEST_F(AnimationCurvesModuleTest, ValuesBecomeNumbersMatricesAndQuaternions) {
    // "offset" has keys at times 0 and 2, so time 1 lies halfway: 1 + (3 - 1) * 0.5 = 2 for the
    // first value. With `true` as the last argument nothing is blended and the earlier key's 1, 2,
    // 3 come back. Time 9 is past the last key and gives that key's values.
    struct Case {
        const char *call;
        std::string values;
    } cases[] = {
        // Three floats are three numbers, not a Vector3.
        {"'offset', 1", "3 number:2 number:3 number:4"},
        {"'offset', 1, true", "3 number:1 number:2 number:3"},
        {"'offset', 1, false", "3 number:2 number:3 number:4"},
        {"'offset', 9", "3 number:3 number:4 number:5"},
        {"'mixed', 0", "3 number:7 number:8 number:9"},
        {"'pose', 1", "1 Matrix4x4"},
        {"'turn', 5", "1 Vector4"},
    };
    for (const Case &c : cases) {
        // The text starts with the count of results, so three loose numbers cannot pass for one
        // vector. Values that are not numbers appear by type name; a quaternion's is Vector4.
        const std::string code =
            std::string("local function show(...) "
                        "  local out = tostring(select('#', ...)) "
                        "  for i = 1, select('#', ...) do "
                        "    local v = select(i, ...) "
                        "    out = out .. ' ' .. (type(v) == 'number' and 'number:' .. v "
                        "                         or tarrowen.Script.type_name(v)) "
                        "  end "
                        "  return out "
                        "end "
                        "return show(AnimationCurves.sample(door, 'door', ") +
            c.call + "))";
        ASSERT_EQ(run(code.c_str(), 1), "") << c.call;
        EXPECT_EQ(pop_string(), c.values) << c.call;
    }
}

TEST_F(AnimationCurvesModuleTest, MatrixAndQuaternionCarryTheSampledFloats) {
    ASSERT_EQ(run("return AnimationCurves.sample(door, 'door', 'pose', 1), "
                  "AnimationCurves.sample(door, 'door', 'turn', 0)",
                  2),
              "");
    LuaStack stack{L, 0, 0};
    // Negative indices count from the top: the quaternion was returned last and is at -1, the
    // matrix at -2. Both are copied out before the pop.
    const Quaternion q = *stack.get_quaternion(-1);
    EXPECT_EQ(q.z, 0.6f);
    EXPECT_EQ(q.w, 0.8f);
    const Matrix4x4 m = *stack.get_matrix4x4(-2);
    EXPECT_EQ(m.m[0][0], 1.0f);
    EXPECT_EQ(m.m[3][0], 1.0f);
    // The last four floats of a key fill row 3. Halfway between (0, 0, 0) and (2, 4, 6) the row
    // holds 1, 2, 3, while the parts equal in both keys stay as they are.
    EXPECT_EQ(m.m[3][1], 2.0f);
    EXPECT_EQ(m.m[3][2], 3.0f);
    EXPECT_EQ(m.m[3][3], 1.0f);
    lua_pop(L, 2);
}

TEST_F(AnimationCurvesModuleTest, ArgumentsAreCheckedBeforeTheCurveIsLookedUp) {
    // In the NaN case neither the object nor the parameter exists, yet the message is about the
    // float: that is what shows the order of the checks. The fifth argument may be left out, but
    // an explicit nil is refused, as is a number.
    const std::pair<const char *, const char *> cases[] = {
        {"AnimationCurves('units/window')", "Animation curves resource not loaded units/window"},
        {"AnimationCurves.sample(door, 'door', 'colour', 0)",
         "Animation curve data not found for object door, parameter colour"},
        {"AnimationCurves.sample(door, 'nobody', 'nothing', 0/0)", "Invalid float in get_float."},
        {"AnimationCurves.sample(door, 'door', 'offset', 1, 1)", "bad argument #5"},
        {"AnimationCurves.sample(door, 'door', 'offset', 1, nil)", "bad argument #5"},
        {"AnimationCurves.sample('units/door', 'door', 'offset', 1)", "bad argument #1"},
        {"AnimationCurves.sample(tarrowen.Vector3(1, 2, 3), 'door', 'offset', 1)",
         "AnimationCurvesResource expected"},
    };
    for (const auto &[call, message] : cases)
        EXPECT_THAT(run(call), HasSubstr(message)) << call;
}

} // namespace
