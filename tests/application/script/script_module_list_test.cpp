// The list of the engine's script modules in docs/script_modules.md is written from what the
// registrars register: this test fails when the file is out of date, and writes it when
// ULM_WRITE_SCRIPT_MODULES is set (tools/script_modules.sh).

#include "application/application/application.h"
#include "application/application/application_options.h"
#include "application/script/interface/module_registrars.h"
#include "application/script/interface/script_binding.h"
#include "application/script/load_core_api.h"
#include "application/script/load_lua_api.h"
#include "foundation/config/global_allocators.h"
#include "lua_test_support.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

struct ModuleEntries {
    // script_function_kind is used directly as the index, so a further kind needs a larger array
    // here as well as a new label and a longer loop in module_list.
    std::vector<std::string> functions[4]; // by ScriptFunctionKind
    // Constants are only counted, so renaming one leaves the list unchanged while adding one
    // alters it.
    int constants = 0;
};

// Names in backticks, comma separated, wrapped before 100 columns.
void write_names(std::ostringstream &out, const char *label, const std::vector<std::string> &names) {
    if (names.empty()) return;
    std::string line = std::string(label) + " (" + std::to_string(names.size()) + "):";
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string item = " `" + names[i] + "`" + (i + 1 < names.size() ? "," : ".");
        // A line may reach exactly 100 characters: 92 plus an item of 8 stays, 93 plus 8 starts a
        // new line. Items begin with a space, so continuation lines are indented by two. A name
        // too long for a line is not split.
        if (line.size() + item.size() > 100) {
            out << line << "\n";
            line = " ";
        }
        line += item;
    }
    out << line << "\n";
}

// Walks the global table two levels deep and collects entries by module name. lua_next gives no
// fixed order, so the map sorts the modules and the names are sorted before writing; otherwise the
// text could differ between runs.
std::string module_list(lua_State *L) {
    std::map<std::string, ModuleEntries> modules;
    lua_getglobal(L, "tarrowen");
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        // The key's type is tested before lua_tostring, which would turn a number key into a
        // string in place and confuse the next lua_next.
        if (lua_type(L, -2) == LUA_TSTRING && lua_istable(L, -1)) {
            ModuleEntries &m = modules[lua_tostring(L, -2)];
            lua_pushnil(L);
            while (lua_next(L, -2)) {
                if (lua_type(L, -2) == LUA_TSTRING) {
                    const std::string name = lua_tostring(L, -2);
                    if (lua_iscfunction(L, -1) || lua_isfunction(L, -1))
                        m.functions[script_function_kind(L, -1)].push_back(name);
                    else if (lua_type(L, -1) == LUA_TNUMBER)
                        ++m.constants;
                }
                // Pops the value but keeps the key, from which lua_next continues.
                lua_pop(L, 1);
            }
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);

    std::ostringstream out;
    out << "# Script modules\n\n"
           "The engine's own modules, as a boot script finds them in the global table `tarrowen` (also\n"
           "`trw`; plug-ins add theirs at start-up). Written by `tools/script_modules.sh` from the\n"
           "engine's registrars; a test in application_tests fails when this file is out of date.\n"
           "\"Inert\" functions are kept for old scripts and do nothing; \"deprecated\" ones work and\n"
           "log a warning; \"removed\" ones raise an error saying where they went.\n";
    // The order has to match the values of script_function_kind, since the same index picks the
    // label and the names.
    static const char *const labels[4] = {"Functions", "Inert", "Deprecated", "Removed"};
    for (auto &[name, m] : modules) {
        out << "\n## " << name << "\n\n";
        bool any = false;
        for (int k = 0; k < 4; ++k) {
            std::sort(m.functions[k].begin(), m.functions[k].end());
            write_names(out, labels[k], m.functions[k]);
            any = any || !m.functions[k].empty();
        }
        if (m.constants) out << "Constants: " << m.constants << ".\n";
        // A module that has only constants is not called empty.
        if (!any && !m.constants) out << "Empty.\n";
    }
    return out.str();
}

class ScriptModuleListTest : public LuaTest {};

TEST_F(ScriptModuleListTest, TheListOfModulesIsWhatTheRegistrarsRegister) {
    TestAllocator script("script");
    memory_globals::init();
    std::string list;
    {
        // The inner scope destroys the array, options and application before
        // memory_globals::shutdown() takes away the allocators; `list` is declared outside it to
        // survive.
        Array<DynamicString> arguments(memory_globals::default_allocator());
        arguments.resize(1);
        arguments[0] = "/nonexistent/bin/ulmgard2";
        ApplicationOptions options(arguments);
        Application app(options);
        load_lua_api(*env, &app, script);
        list = module_list(L);
        // These globals outlive the scope, so they are cleared before `app` is destroyed.
        physics_script_globals::application = nullptr;
        physics_script_globals::script_allocator = nullptr;
        unload_core_api();
    }
    memory_globals::shutdown();

    const char *path = ULM_SCRIPT_MODULE_LIST;
    // Any value of the variable selects writing, and that run returns without comparing anything.
    if (getenv("ULM_WRITE_SCRIPT_MODULES")) {
        std::ofstream(path, std::ios::binary) << list;
        return;
    }
    // Binary mode on both sides keeps line ends as they are. A file that cannot be opened reads as
    // empty and so fails the comparison.
    std::ifstream in(path, std::ios::binary);
    const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Comparing inside EXPECT_TRUE keeps both long texts out of the failure message.
    EXPECT_TRUE(stored == list) << path << " is out of date: run tools/script_modules.sh";
}

} // namespace
