/*
 * Gives math tests a Lua environment with the vector, quaternion, matrix and math modules and
 * compares script results as text. A case goes from `expect_cases` to `eval`, which compiles and
 * runs the expression list, then through `value_text` for each result, and from there to the
 * helpers that print floats. `eval` brings the stack back to its starting height, so cases can
 * follow one another on one Lua state.
 */
#pragma once

#include "application/script/if_math.h"
#include "application/script/if_matrix4x4.h"
#include "application/script/if_quaternion.h"
#include "application/script/if_vector3.h"
#include "lua_test_support.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace tarrowen::test {

// An environment with the math modules, their tables also reachable as globals, and a printer
// for what a Lua expression returns.
class ScriptMathTest : public LuaTest {
protected:
    using Cases = std::vector<std::pair<const char *, const char *>>;

    void SetUp() override {
        LuaTest::SetUp();
        script_interface_vector3::load(*env);
        script_interface_quaternion::load(*env);
        script_interface_matrix4x4::load(*env);
        script_interface_math::load(*env);
        // Must follow the loads: the loop copies the modules that `tarrowen` holds at this moment.
        // `near` is for results whose last digits depend on rounding; its default tolerance is
        // 1e-6.
        ASSERT_EQ(run("for name, module in pairs(tarrowen) do _G[name] = module end\n"
                      "function near(a, b, tolerance) return math.abs(a - b) < (tolerance or 1e-6) end"),
                  "");
    }

    // The values of a comma-separated expression list joined with " | ", or "error: " and the
    // message. Numbers print in the shortest form that reads back exactly (as f32 when they are
    // one); temporaries print as "(x, y, z)", "(x, y, z, w)" or "[row; row; row; row]"; boxes as
    // "box(...)".
    std::string eval(const std::string &expressions) {
        // The results of the call sit above this height, which is how `eval` knows their number
        // when it asks for LUA_MULTRET.
        const int top = lua_gettop(L);
        const std::string chunk = "return " + expressions;
        LuaStack function = env->load_string(chunk.c_str());
        // A chunk that does not compile never runs; its message is taken from the stack here,
        // ahead of the normal cleanup.
        if (function.failed) return "error: " + pop_string();
        LuaStack r = env->call(L, LuaEnvironment::IGNORE_ERROR, 0, LUA_MULTRET);
        std::string text;
        if (r.failed) {
            // A failed call leaves a table on top whose "error" field holds the message. The text
            // is copied into a `std::string` before the stack is cut back.
            lua_getfield(L, -1, "error");
            text = std::string("error: ") + (lua_isstring(L, -1) ? lua_tostring(L, -1) : "(no text)");
        } else {
            for (int i = top + 1; i <= lua_gettop(L); ++i)
                text += (i > top + 1 ? " | " : "") + value_text(i);
        }
        lua_settop(L, top);
        return text;
    }

    // An expected "error: text" needs only the text in the error.
    void expect_cases(const Cases &cases) {
        // `expected + 7` skips the "error: " prefix, and the rest may stand anywhere in the actual
        // message, which can also carry a script position. Other results must match in full.
        for (const auto &[expression, expected] : cases) {
            const std::string actual = eval(expression);
            if (strncmp(expected, "error: ", 7) == 0)
                EXPECT_TRUE(actual.rfind("error:", 0) == 0 && actual.find(expected + 7) != std::string::npos)
                    << expression << "\n  gives " << actual << "\n  expected an error with " << expected + 7;
            else
                EXPECT_EQ(actual, expected) << expression;
        }
    }

    // A double that an f32 holds exactly prints with f32 digits: the f32 nearest 0.1 gives "0.1",
    // not 0.10000000149011612. Negative zero prints as "-0", so expected texts must carry the
    // sign.
    static std::string number_text(double d) {
        if (std::isnan(d)) return "nan";
        char buffer[64];
        const float f = float(d);
        const auto end = double(f) == d ? std::to_chars(buffer, buffer + sizeof buffer, f).ptr
                                        : std::to_chars(buffer, buffer + sizeof buffer, d).ptr;
        // `to_chars` writes no terminator, so the string is built from the end pointer.
        return std::string(buffer, end);
    }

    static std::string floats_text(const float *v, u32 n, u32 row_length) {
        std::string text;
        for (u32 i = 0; i < n; ++i) {
            // A separator goes before each element but the first, and "; " marks a new row: with
            // 16 floats in rows of 4, before elements 4, 8 and 12.
            if (i > 0) text += i % row_length == 0 ? "; " : ", ";
            text += number_text(v[i]);
        }
        return text;
    }

    std::string value_text(int i) {
        switch (lua_type(L, i)) {
        case LUA_TNIL:
            return "nil";
        case LUA_TBOOLEAN:
            return lua_toboolean(L, i) ? "true" : "false";
        case LUA_TNUMBER:
            return number_text(lua_tonumber(L, i));
        case LUA_TSTRING:
            return lua_tostring(L, i);
        case LUA_TUSERDATA: {
            // Treats a full userdata as a plain array of 4-byte floats and gets their number from
            // its size. Sixteen print as a matrix in rows, other counts on a single row.
            const u32 n = u32(lua_objlen(L, i) / 4);
            return "box(" +
                   floats_text(static_cast<const float *>(lua_touserdata(L, i)), n, n == 16 ? 4 : n) + ")";
        }
        case LUA_TLIGHTUSERDATA: {
            auto *value = static_cast<LuaTempValue *>(lua_touserdata(L, i));
            // Must come before the tag is read: a light userdata can be any pointer value, and
            // only one inside the ring points at a LuaTempValue.
            if (!env->in_temp_ring(value)) return "light userdata";
            switch (value->tag) {
            case LUA_TEMP_VECTOR3:
                return "(" + floats_text(value->components(), 3, 3) + ")";
            case LUA_TEMP_VECTOR4:
                return "(" + floats_text(value->components(), 4, 4) + ")";
            case LUA_TEMP_MATRIX4X4:
                return "[" + floats_text(value->components(), 16, 4) + "]";
            default:
                return "stale temporary";
            }
        }
        default:
            return lua_typename(L, lua_type(L, i));
        }
    }
};

} // namespace tarrowen::test
