/*
 * Drives a world's vector field from Lua: adding, changing, removing and evaluating effects made
 * from small blocks of field code built in memory. The fixture loads the blocks as resources and
 * defines the Lua helpers `v`, which formats a vector, and `at`, which evaluates one point.
 * Effects add up, so the text from `at` tells which of them are active. `field()` gives the tests
 * the same object in C++, to read the list of effects, advance time or see the fourth component
 * that `v` leaves out.
 */
#include "engine/physics/vector_field.h"
#include "support/script_handles.h"
#include "support/script_world.h"
#include "support/vector_field_block.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

using testing::HasSubstr;

// Loaded resources: "wind" adds (1, 2, 3, 4), "timed" adds its "time" parameter, "broken" has no
// end instruction; `field` is the world's field "wind".
class VectorFieldModuleTest : public ScriptWorldTest {
protected:
    VectorFieldModuleTest() {
        // Registered ahead of the `add_block` calls, which file their blocks under this type.
        resources.register_type("vector_field");
        add_block("wind", adding_block(1, 2, 3, 4));
        add_block("timed", adding_block(0, 0, 0, 0, true));
        std::vector<u8> broken = adding_block(1, 1, 1, 1);
        // Clears the last four bytes, which removes the end instruction and leaves the block's
        // size and the rest as in a valid one.
        broken[broken.size() - 1] = broken[broken.size() - 2] = broken[broken.size() - 3] =
            broken[broken.size() - 4] = 0;
        add_block("broken", broken);
        EXPECT_EQ(run("VectorField, Vector3 = tarrowen.VectorField, tarrowen.Vector3 "
                      "field = tarrowen.World.vector_field(world, 'wind') "
                      "function v(p) return string.format('%g %g %g', p.x, p.y, p.z) end "
                      "function at(x, y, z) return v(VectorField.evaluate(field, Vector3(x, y, z))) end"),
                  "");
    }
    void add_block(const char *name, std::vector<u8> block) {
        // `blocks` owns the bytes that the resource points to. When it grows, the inner vectors
        // are moved but their storage stays put, so pointers given out earlier remain good.
        blocks.push_back(std::move(block));
        add_resource("vector_field", name, blocks.back().data());
    }
    VectorField &field() {
        // Relies on the global `field` set in the constructor.
        lua_getglobal(env->L, "field");
        auto *f = static_cast<VectorField *>(script_object_at(env->L, -1));
        lua_pop(env->L, 1);
        return *f;
    }
    std::vector<std::vector<u8>> blocks;
};

TEST_F(VectorFieldModuleTest, IdsCountUpAndAreNotReused) {
    // The ids are 0 and 1; removing 1 and the unknown 99 does not free a number, so the next is 2.
    // Effects 0 and 2 remain, and (1, 2, 3) twice is 2 4 6, even far out, as no box was given.
    EXPECT_EQ(eval("local a = VectorField.add(field, 'wind') local b = VectorField.add(field, 'wind') "
                   "VectorField.remove(field, b) VectorField.remove(field, 99) "
                   "return a .. b .. VectorField.add(field, 'wind') .. ' ' .. at(1e30, -1e30, 0)"),
              "012 2 4 6");
    // An unknown id: the resource is still checked, the field unchanged.
    EXPECT_EQ(run("VectorField.change(field, 99, 'timed')"), "");
    EXPECT_THAT(run("VectorField.change(field, 99, 'rain')"),
                HasSubstr("Vector field not loaded " + std::string(IdString64("rain").to_string())));
    EXPECT_THAT(run("VectorField.add(field, 'rain')"), HasSubstr("Vector field not loaded #ID["));
    EXPECT_THAT(run("VectorField.add(nil, 'wind')"), HasSubstr("VectorField"));
    EXPECT_EQ(field().effects.size(), 2u);
    // `remove` and the world's end free each copy once (the allocators check it).
    EXPECT_EQ(run("VectorField.remove(field, 0)"), "");
    EXPECT_EQ(eval("return at(0, 0, 0)"), "1 2 3");
}

// The failed change also passes `max = 0`. Had that been applied, the point (5, 5, 5) would lie
// outside the box and read 0 0 0; the old effect and its box are still in force.
TEST_F(VectorFieldModuleTest, ABlockThatFailsTheChecksRaisesAndChangesNothing) {
    EXPECT_THAT(run("VectorField.add(field, 'broken')"), HasSubstr("Vector field not valid broken"));
    EXPECT_EQ(eval("local id = VectorField.add(field, 'wind') "
                   "local ok, e = pcall(VectorField.change, field, id, 'broken', nil, {max = 0}) "
                   "return tostring(e):match('not valid broken') .. ' ' .. at(5, 5, 5)"),
              "not valid broken 1 2 3");
    EXPECT_EQ(field().effects.size(), 1u);
}

// The offset 12 skips three 32-bit words, so a parameter overwrites the four floats of 9 that
// follow them.
TEST_F(VectorFieldModuleTest, ParametersBySortOfValue) {
    // Adds its "strength" parameter, (9, 9, 9, 9) in the resource.
    add_block("strong", vector_field_block(2,
                                           {1, 1, 1, float_bits(9), float_bits(9), float_bits(9),
                                            float_bits(9), vector_language::OPCODE_END},
                                           {{IdString32("strength").id(), 12}}));
    // A Vector3 sets the fourth component to 0, a number fills all four, and a string leaves the
    // 9s of the resource. The name `other`, which the block lacks, is ignored.
    struct Case {
        const char *value;
        Vector4 expected;
    } cases[] = {
        {"Vector3(1, 2, 3)", {1, 2, 3, 0}},
        {"2.5", {2.5f, 2.5f, 2.5f, 2.5f}},
        {"tarrowen.Quaternion.from_elements(1, 2, 3, 4)", {1, 2, 3, 4}},
        {"'text'", {9, 9, 9, 9}},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(run(std::string("id = VectorField.add(field, 'strong', {strength = ") + c.value +
                      ", other = 7})"),
                  "");
        const Vector4 p = {0, 0, 0, 0};
        alignas(16) Vector4 position = p, result = {};
        // Evaluated in C++ because the fourth component is part of what is checked. The box of the
        // points is the single point `p`.
        field().evaluate(p, p, 1, &position, &result);
        EXPECT_THAT((std::vector<float>{result.x, result.y, result.z, result.w}),
                    testing::ElementsAre(c.expected.x, c.expected.y, c.expected.z, c.expected.w))
            << c.value;
        // Effects add up, so one left behind would change the sum of the next case.
        ASSERT_EQ(run("VectorField.remove(field, id)"), "");
    }
    // Number keys are names too; others are refused.
    EXPECT_EQ(run("VectorField.add(field, 'strong', {[1] = 2, [2] = 3})"), "");
    EXPECT_THAT(run("VectorField.add(field, 'strong', {[true] = 2})"), HasSubstr("string expected"));
}

// A single number as `max` applies to all three axes, so the box runs from 0 to 2 and (3, 1, 1)
// falls outside it.
TEST_F(VectorFieldModuleTest, BoxesDurationsAndTime) {
    EXPECT_EQ(
        run("boxed = VectorField.add(field, 'wind', nil, {min = Vector3(0, 0, 0), max = 2, duration = 1})"),
        "");
    EXPECT_EQ(eval("return at(1, 1, 1) .. ' / ' .. at(3, 1, 1)"), "1 2 3 / 0 0 0");
    EXPECT_EQ(field().effects[0].duration, 1.0f);
    // Without settings: everywhere, for good.
    EXPECT_EQ(run("VectorField.remove(field, boxed) timed = VectorField.add(field, 'timed')"), "");
    EXPECT_EQ(field().effects[0].duration, 1e37f);
    // "timed" was added at time 0 and adds its age to each component, hence 2 2 2.
    field().update(2.0f);
    EXPECT_EQ(eval("return at(-1e36, 0, 1e36)"), "2 2 2");
    // A changed entry keeps its id and its add time.
    EXPECT_EQ(run("VectorField.change(field, timed, 'timed', nil, {max = 10})"), "");
    // The age is now 2 + 1 = 3, which shows that the change did not restart it. With only `max`
    // given, the box stays open towards negative positions.
    field().update(1.0f);
    EXPECT_EQ(eval("return at(1, 1, 1) .. ' / ' .. at(-1e36, 0, 0)"), "3 3 3 / 3 3 3");
}

TEST_F(VectorFieldModuleTest, EvaluatingTables) {
    EXPECT_EQ(run("VectorField.add(field, 'wind', nil, {min = 0, max = 1})"), "");
    EXPECT_EQ(eval("local r = VectorField.evaluate(field, {}) return type(r) .. #r"), "table0");
    EXPECT_EQ(eval("local r = VectorField.evaluate(field, {Vector3(0.5, 0.5, 0.5), Vector3(5, 5, 5)}) "
                   "return #r .. ' ' .. v(r[1]) .. ' / ' .. v(r[2])"),
              "2 1 2 3 / 1 2 3"); // an entry meeting the points' box acts on every point
    EXPECT_EQ(
        eval("local r = VectorField.evaluate(field, {Vector3(0.5, 0.5, 0.5)}) return #r .. ' ' .. v(r[1])"),
        "1 1 2 3");
    EXPECT_THAT(run("VectorField.evaluate(field, {Vector3(0, 0, 0), 4})"), HasSubstr("Vector3"));
}

} // namespace
} // namespace tarrowen::test
