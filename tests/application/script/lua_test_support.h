#pragma once

#include "application/script/lua_environment.h"
#include "foundation/resource/resource_manager.h"
#include "support/lua_run.h"
#include "support/test_allocator.h"

#include <gtest/gtest.h>
#include <lua.hpp>
#include <string>

namespace tarrowen::test {

// A resource manager whose "lua" resources the tests add and clear: name -> chunk text.
ResourceManager &lua_resource_manager();
void add_lua_resource(const std::string &name, const std::string &chunk);
void clear_lua_resources();

// An environment on a counting allocator, with the test resource manager. Errors go to the caller
// unless a test sets a callback.
class LuaTest : public testing::Test {
protected:
    void SetUp() override {
        env = make_new<LuaEnvironment>(allocator, &resources, allocator);
        L = env->L;
        env->set_error_callback(nullptr, nullptr);
    }
    void TearDown() override {
        lua_close(L);
        make_delete(allocator, env);
        clear_lua_resources();
        EXPECT_TRUE(allocator.blocks.empty()) << "Lua memory not returned";
        float_check_guard = 0;
    }

    // Runs a chunk; returns "" on success, else the error text (the `error` field of the handler's
    // table, or the compiler's message). Results are left on the stack.
    std::string run(const char *code, int results = 0) { return run_chunk(*env, code, results); }
    std::string pop_string() {
        std::string s = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(no text)";
        lua_pop(L, 1);
        return s;
    }
    void set_function(const char *name, lua_CFunction f) {
        lua_pushcfunction(L, f);
        lua_setglobal(L, name);
    }

    TestAllocator allocator;
    ResourceManager &resources = lua_resource_manager();
    LuaEnvironment *env = nullptr;
    lua_State *L = nullptr;
};

} // namespace tarrowen::test
