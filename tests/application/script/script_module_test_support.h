#pragma once

#include "application/script/if_script.h"
#include "foundation/memory/memory_globals.h"
#include "script_math_test_support.h"

#include <limits>

namespace tarrowen::test {

// The math modules and `Script`, all reachable as globals, with Lua helpers: hex(s) and unhex(h)
// for byte layouts, and C functions that make values scripts cannot: nan_vector3(),
// vector2(x, y), light(n) (a light userdata of value n).
class ScriptModuleTest : public ScriptMathTest {
protected:
    // `serialize` takes scratch memory, which comes from the global allocators.
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }

    void SetUp() override {
        ScriptMathTest::SetUp();
        script_interface_script::load(*env);
        set_function("nan_vector3", [](lua_State *L) {
            LuaStack{L, 0, 0}.push_vector3({std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f});
            return 1;
        });
        set_function("vector2", [](lua_State *L) {
            LuaStack{L, 0, 0}.push_vector2({float(lua_tonumber(L, 1)), float(lua_tonumber(L, 2))});
            return 1;
        });
        set_function("light", [](lua_State *L) {
            lua_pushlightuserdata(L, reinterpret_cast<void *>(uintptr_t(lua_tonumber(L, 1))));
            return 1;
        });
        ASSERT_EQ(
            run("Script = tarrowen.Script\n"
                "function hex(s) return (s:gsub('.', function(c) return string.format('%02x', c:byte()) "
                "end)) end\n"
                "function unhex(h) return (h:gsub('%s', ''):gsub('..', function(b) return "
                "string.char(tonumber(b, 16)) end)) end"),
            "");
    }
    void TearDown() override {
        script_index_offset = 1;
        ScriptMathTest::TearDown();
    }
};

} // namespace tarrowen::test
