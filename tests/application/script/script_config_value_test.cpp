/*
 * Checks the conversion between Lua values and ConfigValue in both directions. On the way in, a
 * script calls the global config, which converts its arguments into one ConfigValue and returns
 * the text that text_of makes of it, so an expectation is a plain string. On the way out, C++
 * builds a value, pushes it as a Lua global and lets script expressions read it back. The values
 * live on an allocator owned by the fixture, which looks for leaks after each test.
 */
#include "application/script/script_config_value.h"
#include "foundation/config/config_value.h"
#include "foundation/config/const_config_item.h"
#include "foundation/config/make_const_config.h"
#include "script_module_test_support.h"

#include <cstdio>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

// Floats carry an f, strings quotes: "[1, 2.5f, {a: "x"}]".
std::string text_of(const ConfigValue &v) {
    switch (v.type()) {
    case ConfigValue::NIL:
        return "nil";
    case ConfigValue::BOOL:
        return v.to_bool() ? "true" : "false";
    case ConfigValue::INTEGER:
        return std::to_string(v.to_integer());
    case ConfigValue::FLOAT: {
        char buffer[32];
        // Nine significant digits tell any two f32 values apart, so the text pins the exact float:
        // 4294967296 gives 4.2949673e+09f.
        snprintf(buffer, sizeof buffer, "%.9gf", double(v.to_float()));
        return buffer;
    }
    case ConfigValue::STRING:
        return std::string("\"") + v.c_str() + "\"";
    case ConfigValue::ARRAY: {
        std::string s = "[";
        for (u32 i = 0; i < v.size(); ++i)
            s += (i ? ", " : "") + text_of(v.element(i));
        return s + "]";
    }
    case ConfigValue::OBJECT: {
        std::string s = "{";
        // The iterator gives no index, so a text longer than the opening brace tells that an entry
        // came before.
        for (auto it = v.begin(); it != v.end(); ++it)
            s += (s.size() > 1 ? ", " : "") + std::string(it.key().c_str()) + ": " + text_of(it.value());
        return s + "}";
    }
    default:
        return "?";
    }
}

// A lua_CFunction carries no C++ state, so config reaches the fixture's allocator through this
// pointer, which must be set before a script calls it.
TestAllocator *value_allocator = nullptr;

// config(v, ...): the text of the settings value that v and then each further argument are
// converted into.
int config(lua_State *L) {
    ConfigValue value(*value_allocator);
    LuaStack stack{L, 0, 0};
    for (int i = 1; i <= lua_gettop(L); ++i)
        script_interface::lua_to_config_value(stack, i, value);
    lua_pushstring(L, text_of(value).c_str());
    return 1;
}

class ScriptConfigValueTest : public ScriptModuleTest {
protected:
    void SetUp() override {
        ScriptModuleTest::SetUp();
        value_allocator = &values;
        set_function("config", config);
    }
    // The check also covers values that config was still filling when a script error stopped it.
    void TearDown() override {
        ScriptModuleTest::TearDown();
        EXPECT_TRUE(values.blocks.empty()) << "settings values not freed";
    }
    TestAllocator values;
};

// A number stays an integer only if it is whole and fits 32 bits: 2147483647 does, 2147483648
// becomes a float, and -0.0 loses its sign as integer 0. Lua index n becomes element n - 1 and
// gaps fill with nil, so {[3] = true} gives three elements. An empty table counts as an array. The
// table that contains itself ends in the depth error instead of endless recursion.
TEST_F(ScriptConfigValueTest, LuaValuesBecomeSettingsValues) {
    expect_cases({
        {"config(3), config(3.5), config(-2147483648), config(2147483647)",
         "3 | 3.5f | -2147483648 | 2147483647"},
        {"config(4294967296), config(-3000000000), config(2147483648), config(-0.0)",
         "4.2949673e+09f | -3e+09f | 2.14748365e+09f | 0"},
        {"config(true), config('text'), config(nil)", "true | \"text\" | nil"},
        {"config({}), config({1, 2, 3}), config({a = 1, b = {true, 'x'}})",
         "[] | [1, 2, 3] | {a: 1, b: [true, \"x\"]}"},
        {"config({[3] = true}), config({[2] = {}, [1] = 0.5})", "[nil, nil, true] | [0.5f, []]"},
        {"config(Vector3(1, 2, 3)), config(vector2(0.5, -1)), config(Quaternion.identity())",
         "{x: 1f, y: 2f, z: 3f} | {x: 0.5f, y: -1f} | {w: 1f, x: 0f, y: 0f, z: 0f}"},
        // What already is an object or an array keeps what the table does not name.
        {"config({a = 1, b = 2}, {b = 3}), config({1, 2, 3}, {[2] = 'two'})",
         "{a: 1, b: 3} | [1, \"two\", 3]"},
        {"config(print)", "error: Bad script type."},
        {"config(light(5))", "error: Bad script type."},
        {"config(0 / 0)", "error: Invalid float in get_float."},
        {"config(nan_vector3())", "error: Invalid float in get_vector3."},
        {"config({a = print})", "error: Bad script type."},
        // Indices below 1 would land below the array.
        {"config({[0] = 1})", "error: Array index 0 is out of range"},
        {"config({[-3] = 1})", "error: Array index -3 is out of range"},
        {"config({[true] = 1})", "error: number expected, got boolean"},
        {"(function() local t = {} t.t = t return config(t) end)()",
         "error: Tables nested deeper than 100 levels"},
    });
}

TEST_F(ScriptConfigValueTest, NumberKeysOfAnObjectBecomeTheirText) {
    // A table whose walk meets a string key first and then number keys: the keys are read as text
    // from copies, so the walk goes on. Table order depends on the hash layout, so search for one.
    ASSERT_EQ(run("for k = 1, 20000 do\n"
                  "  local t = {} t[k + 0.5] = 2 t['a' .. (k % 7)] = 1 t[k + 1000.25] = 3\n"
                  "  if type(next(t)) == 'string' then mixed = t break end\n"
                  "end"),
              "");
    if (run("assert(mixed)") != "") GTEST_SKIP() << "no table walks a string key first here";
    // Each entry puts one colon into the text, so three colons for three counted keys show that
    // the walk neither stopped early nor lost a key.
    ASSERT_EQ(run("count = 0 for _ in pairs(mixed) do count = count + 1 end"), "");
    expect_cases({{"count, select(2, config(mixed):gsub(':', ''))", "3 | 3"}});
}

TEST_F(ScriptConfigValueTest, SettingsValuesBecomeLuaValues) {
    ConfigValue root(values);
    root["flag"].set_bool(true);
    root["count"].set_integer(-7);
    root["scale"].set_float(0.25f);
    root["name"].set_string("a\0b", 3);
    ConfigValue &list = root["list"];
    list.at(0).set_integer(1);
    // Element 1 is skipped and stays nil. Lua may report 1 or 3 as the length of a list with such
    // a hole, so the expected 3 depends on how the pushed table is laid out.
    list.at(2).set_string("three");
    // Named but given no value: it reads as nil in Lua, and pairs does not meet it.
    root["nothing"];

    script_interface::push_config_value(L, root);
    lua_setglobal(L, "v");
    expect_cases({
        {"v.flag, v.count, v.scale, #v.name, v.nothing", "true | -7 | 0.25 | 3 | nil"},
        {"v.list[1], v.list[2], v.list[3], #v.list", "1 | nil | three | 3"},
        {"(function() local keys = {} for k in pairs(v) do keys[#keys + 1] = k end table.sort(keys)\n"
         "  return table.concat(keys, ' ') end)()",
         "count flag list name scale"},
    });

    // A compiled block: integers pass through f32.
    ConfigValue compiled(values);
    // 16777217 is 2^24 + 1, the first whole number an f32 cannot hold, so it comes back as
    // 16777216.
    compiled["big"].set_integer(16777217);
    compiled["ratio"].set_float(1.5f);
    compiled["text"].set_string("t");
    compiled["list"].at(0).set_integer(4);
    compiled["list"].at(1).set_integer(5);
    compiled["inner"]["on"].set_bool(false);
    compiled["none"];
    MemoryBlock block = make_const_config(values, compiled);
    script_interface::push_const_config_item(ConstConfigItem::root(block.pointer), L);
    lua_setglobal(L, "c");
    // The block goes before any script reads c, so the pushed table must hold copies and not point
    // into it.
    values.deallocate(block.pointer);
    expect_cases({
        {"c.big, c.ratio, c.text, c.list[1], c.list[2], #c.list, c.inner.on, c.none",
         "16777216 | 1.5 | t | 4 | 5 | 2 | false | nil"},
    });
}

} // namespace
