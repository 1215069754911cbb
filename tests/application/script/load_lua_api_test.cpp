/*
 * Runs the full Lua API loader on a fresh test environment with an application that is constructed
 * but never started. It then checks that the Lua stack is balanced, that two C++ globals hold the
 * passed objects, and that the listed module tables exist on the script side.
 */
#include "application/script/load_lua_api.h"

#include "application/application/application.h"
#include "application/application/application_options.h"
#include "foundation/config/global_allocators.h"

#include "application/script/interface/module_registrars.h"
#include "application/script/load_core_api.h"
#include "lua_test_support.h"

using namespace tarrowen;
using namespace tarrowen::test;

class LoadLuaApiTest : public LuaTest {};

TEST_F(LoadLuaApiTest, RegistersTheModuleTablesAndThePhysicsBindingsGlobals) {
    TestAllocator script("script");
    // An application never started: registrars read its (absent) devices and store it.
    memory_globals::init();
    {
        Array<DynamicString> arguments(memory_globals::default_allocator());
        arguments.resize(1);
        arguments[0] = "/nonexistent/bin/ulmgard2";
        ApplicationOptions options(arguments);
        Application app(options);
        Application *application = &app;
        load_lua_api(*env, application, script);
        EXPECT_EQ(lua_gettop(L), 0);
        EXPECT_EQ(physics_script_globals::application, application);
        EXPECT_EQ(physics_script_globals::script_allocator, &script);
        // The module name is also the assert message, so the returned error text shows which entry
        // failed. An empty string means that the whole list passed.
        EXPECT_EQ(
            run("for _, name in ipairs({'World', 'Level', 'LevelResource', 'Unit', 'PhysicsWorld', 'Actor',\n"
                "    'Mover', 'Vehicle', 'Gui', 'LanLobby', 'EngineOptimized', 'EngineOptimizedManagers',\n"
                "    'Imgui', 'DebugNameComponent', 'ResourcePackage', 'Mod',\n"
                "    'Profiler', 'Script', 'Localizer', 'Utf8', 'RefTracker', 'Http', 'Deadlock', 'DLC',\n"
                "    'AnimationCurves', 'UrlLoader'}) do\n"
                "  local m = tarrowen[name]\n"
                "  assert(type(m) == 'table' and m._name == name, name)\n"
                "end"),
            "");
        // Both globals point at objects local to this test. They are reset here so that nothing
        // run later sees a dangling pointer.
        physics_script_globals::application = nullptr;
        physics_script_globals::script_allocator = nullptr;
        unload_core_api(); // the localizer cache lives on `script`
    }
    // Comes after the inner block because `arguments` takes its memory from the default allocator
    // and must give it back first.
    memory_globals::shutdown();
}
