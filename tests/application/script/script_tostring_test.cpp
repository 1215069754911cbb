/*
 * Checks the text that tostring and print give scripts for plain Lua values, math values and
 * engine handles. Handles are light userdata, which the tests build from bare numbers with
 * light(n); the low two bits are 01 for a unit and 11 for an entity. Names and generations come
 * from the callbacks in script_text_sources, which the tests fill with lambdas. Those callbacks
 * and the unit reference table are global, so each test has to leave them empty for the next.
 */
#include "application/script/interface/script_binding.h"
#include "application/script/script_tostring.h"
#include "application/unit/unit_reference.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/log_capture.h"
#include "script_module_test_support.h"

#include <vector>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

class EngineTostringTest : public ScriptModuleTest {
protected:
    // Runs after every test, including those that never call create_table.
    void TearDown() override {
        script_text_sources = {};
        unit_reference::reset_for_tests();
        unit_reference::destroy_table(memory_globals::default_allocator());
        ScriptModuleTest::TearDown();
    }
};

TEST_F(EngineTostringTest, ValuesOfLua) {
    // Plain numbers print with 17 significant digits, enough to read the same double back. A
    // __tostring that raises or returns something other than a string gives a message as the
    // result, not a Lua error, and a __tostring that is no function is ignored.
    expect_cases({
        {"tostring(0.1), tostring(1), tostring(-2.5), tostring(1e300)",
         "0.10000000000000001 | 1 | -2.5 | 1.0000000000000001e+300"},
        {"tostring('text'), tostring(true), tostring(false), tostring(nil)", "text | true | false | nil"},
        {"tostring(print), tostring(coroutine.create(print))", "[function] | [thread (deleted)]"},
        {"tostring({}):match('^table: 0x%x+$') ~= nil", "true"},
        {"tostring(setmetatable({}, {__tostring = function() return 'named' end}))", "named"},
        {"tostring(setmetatable({}, {__tostring = function() return 5 end}))",
         "Lua __tostring meta method did not return a string"},
        {"tostring(setmetatable({}, {__tostring = function() error('boom') end})):match('^Lua __tostring "
         "meta "
         "method error: .*boom') ~= nil",
         "true"},
        {"tostring(setmetatable({}, {__tostring = 'not a function'})):match('^table: ') ~= nil", "true"},
    });
}

TEST_F(EngineTostringTest, PrintUsesTheReplacement) {
    LogCapture log;
    ASSERT_EQ(run("print(0.1, Vector3(1, 2, 3))"), "");
    // print joins its arguments with a tab. Searching for the text allows for anything else in the
    // log.
    EXPECT_NE(log.text().find("0.10000000000000001\tVector3(1, 2, 3)"), std::string::npos) << log.text();
}

TEST_F(EngineTostringTest, MathValuesWithTheirComponents) {
    // Components print with six significant digits, so 1234567 becomes 1.23457e+06. A quaternion
    // prints as Vector4, the type it shares, while its box keeps its own name. A vector holding
    // NaN is an error here, not text.
    expect_cases({
        {"tostring(Vector3(1, 2, 3)), tostring(Vector3Box(1, 2.5, -3))",
         "Vector3(1, 2, 3) | Vector3Box(1, 2.5, -3)"},
        {"tostring(Quaternion.identity()), tostring(QuaternionBox(Quaternion.identity()))",
         "Vector4(0, 0, 0, 1) | QuaternionBox(0, 0, 0, 1)"},
        {"tostring(Vector3(1e20, 0.1, 1234567))", "Vector3(1e+20, 0.1, 1.23457e+06)"},
        {"tostring(Matrix4x4.from_translation(Vector3(1, 2, 3)))",
         "Matrix4x4(\n    1, 0, 0, 0,\n    0, 1, 0, 0,\n    0, 0, 1, 0,\n    1, 2, 3, 1\n)"},
        {"tostring(Matrix4x4Box(Matrix4x4.identity()))",
         "Matrix4x4Box(\n    1, 0, 0, 0,\n    0, 1, 0, 0,\n    0, 0, 1, 0,\n    0, 0, 0, 1\n)"},
        {"tostring(nan_vector3())", "error: Invalid float in get_vector3."},
    });
    ASSERT_EQ(run("stale = Vector3(1, 2, 3)"), "");
    // Ends the life of temporary math values while the global stale still refers to one; tostring
    // must notice this instead of printing old components.
    env->clear_temp_variables();
    expect_cases({
        {"tostring(stale), tostring(light(0)), tostring(light(4096))",
         "[Stale Vector3] | [nullptr (deleted)] | [unknown light userdata]"},
        {"tostring(newproxy())", "[unknown full userdata]"},
    });
}

TEST_F(EngineTostringTest, UnitsByTheirResourceName) {
    unit_reference::create_table(memory_globals::default_allocator());
    // Made-up addresses with no Unit behind them: they may be compared but never read.
    auto *named = reinterpret_cast<Unit *>(uintptr_t(0x1000));
    auto *made_in_world = reinterpret_cast<Unit *>(uintptr_t(0x2000));
    // A reference is the generation shifted left by 16, plus the index: 0x10000 is generation 1 at
    // index 0, and 0x10001 is generation 1 at index 1.
    EXPECT_EQ(unit_reference::allocate(named), 0x10000u);
    EXPECT_EQ(unit_reference::allocate(made_in_world), 0x10001u);
    // This takes index 2 and frees it at once; index 0 stays live for the same unit.
    unit_reference::release(unit_reference::allocate(named)); // destroyed: the generation stays
    script_text_sources.unit_resource_name = [](const Unit *unit, u64 *name) {
        // Returning false means the unit has no resource name, which prints as a world unit.
        if (unit != reinterpret_cast<Unit *>(uintptr_t(0x1000))) return false;
        *name = IdString64("units/crate").id();
        return true;
    };
    // Reference 0x10000 becomes (65536 << 2) | 1 = 262145.
    const auto handle = [](u32 reference) { return std::to_string((u64(reference) << 2) | 1); };
    const std::string named_text = std::string("[Unit '") + IdString64("units/crate").to_string() + "']";
    // The deleted cases are a generation that does not match, the released index 2, and an index
    // never allocated. The temporary strings behind c_str() live only until this call ends, so the
    // pairs cannot be moved into a variable as they are.
    expect_cases({
        {("tostring(light(" + handle(1 << 16 | 0) + "))").c_str(), named_text.c_str()},
        {("tostring(light(" + handle(1 << 16 | 1) + "))").c_str(), "[World unit]"},
        {("tostring(light(" + handle(2 << 16 | 0) + "))").c_str(), "[Unit (deleted)]"},
        {("tostring(light(" + handle(1 << 16 | 2) + "))").c_str(), "[Unit (deleted)]"},
        {("tostring(light(" + handle(0xFFFF) + "))").c_str(), "[Unit (deleted)]"},
    });
}

TEST_F(EngineTostringTest, EntitiesAndActors) {
    // The generation sits in the top 8 bits and the index in the 22 bits above the tag: index 5,
    // generation 2 is 0x02000017.
    const auto entity = [](u32 index, u32 generation) {
        return "tostring(light(" + std::to_string(generation << 24 | index << 2 | 3) + "))";
    };
    const std::string index_5 = entity(5, 2), index_9 = entity(9, 1);
    // With no callbacks set, the text has neither a name nor a check for deletion.
    expect_cases({{index_5.c_str(), "[Entity 5:2]"}});
    script_text_sources.entity_debug_name = [](u32 handle) {
        return ((handle >> 2) & 0x3FFFFF) == 5 ? "door" : nullptr;
    };
    // This callback gets the bare index, while entity_debug_name gets the whole handle. Index 9 is
    // now at generation 3, so a handle with generation 1 is reported as deleted.
    script_text_sources.entity_generation = [](u32 index) { return u8(index == 5 ? 2 : 3); };
    expect_cases({
        {index_5.c_str(), "[Entity \"door\" 5:2]"},
        {index_9.c_str(), "[Entity 9:1 (deleted)]"},
    });

    u32 actor = 0;
    push_script_object(L, &actor, "Actor");
    // The handle is kept as a plain address, so that it can be printed again after the object is
    // forgotten.
    const void *handle = lua_touserdata(L, -1);
    lua_pop(L, 1);
    script_text_sources.actor_name = [](const Actor *) { return IdString32("hinge").id(); };
    const std::string expression = "tostring(light(" + std::to_string(uintptr_t(handle)) + "))";
    const std::string expected = std::string("[Actor '") + IdString32("hinge").to_string() + "']";
    expect_cases({{expression.c_str(), expected.c_str()}});
    // Forgetting the object ends the handle, but its type name must still be known afterwards.
    forget_script_object(L, &actor);
    expect_cases({{expression.c_str(), "[released Actor]"}});
}

} // namespace
