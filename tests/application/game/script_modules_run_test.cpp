// docs/script_modules.md lists every table and function a game's scripts find in `trw`, as the
// engine holds them while it runs a game with STEAMLO=local and the release plug-ins loaded, each
// function with a line of its arguments and results. Those lines are written by hand in the file;
// this test keeps them, fails when the list is out of date, and writes it when
// ULM_WRITE_SCRIPT_MODULES is set (tools/script_modules.sh). It also fails on a function whose line
// is missing.

#include "application/application/application.h"
#include "application/application/application_options.h"
#include "application/script/interface/module_registrars.h"
#include "application/script/interface/script_binding.h"
#include "application/script/load_core_api.h"
#include "application/script/load_lua_api.h"
#include "application/script/lua_test_support.h"
#include "engine_run_support.h"
#include "foundation/config/global_allocators.h"

#include <cstdlib>
#include <map>
#include <set>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

const char *const MISSING = "` (arguments and results not written yet)";

struct Module {
    bool constructor = false;                     // the table itself is called: `Localizer(name)`
    std::map<std::string, std::string> functions; // name -> kind
    std::map<std::string, std::string> constants; // name -> value
};

// The functions of `trw` itself (`Color`, `Vector2` ...) are listed under this heading.
const char *const GLOBALS = "trw";

// A constructor's line is kept under the table's name with this key.
std::string constructor_key(const std::string &module) {
    return module + ".()";
}

// The engine's inert functions ("Module.name"): only the registrars tell them from working ones.
// The running engine's closures tell deprecated and removed ones (its boot script).
std::set<std::string> inert_functions(lua_State *L) {
    std::set<std::string> inert;
    lua_getglobal(L, "tarrowen");
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_istable(L, -1)) {
            const std::string module = lua_tostring(L, -2);
            lua_pushnil(L);
            while (lua_next(L, -2)) {
                if (lua_type(L, -2) == LUA_TSTRING && lua_iscfunction(L, -1) &&
                    script_function_kind(L, -1) == SCRIPT_FUNCTION_INERT)
                    inert.insert(module + "." + lua_tostring(L, -2));
                lua_pop(L, 1);
            }
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return inert;
}

// The boot script's file: "M module", "K module" (called as a constructor), "F module name kind",
// "C module name value" (a number, or a string in quotes) and "G name kind" (a function of `trw`
// itself), tab separated.
std::map<std::string, Module> read_modules(const std::string &text) {
    std::map<std::string, Module> modules;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        if (fields.size() >= 2 && fields[0] == "M") modules[fields[1]];
        if (fields.size() == 2 && fields[0] == "K") modules[fields[1]].constructor = true;
        if (fields.size() == 3 && fields[0] == "G") modules[GLOBALS].functions[fields[1]] = fields[2];
        if (fields.size() == 4 && fields[0] == "F") modules[fields[1]].functions[fields[2]] = fields[3];
        if (fields.size() == 4 && fields[0] == "C") modules[fields[1]].constants[fields[2]] = fields[3];
    }
    return modules;
}

// What the list's writer keeps of the stored list.
struct Written {
    // "Module.name" -> what follows the name, from "- `name(" (after a kind in stars) to the end of
    // the line; a constructor's line ("- *constructor* `Module(") under `constructor_key`.
    std::map<std::string, std::string> lines;
    // "Module" -> the paragraph between its heading and its first function, with its blank line.
    std::map<std::string, std::string> notes;
};

Written written_lines(const std::string &list) {
    Written written;
    std::map<std::string, std::string> &lines = written.lines;
    std::istringstream in(list);
    std::string line, module;
    bool in_note = false;
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0) {
            module = line.substr(3);
            std::getline(in, line); // the blank line after the heading
            in_note = true;
            continue;
        }
        if (in_note && !module.empty() && line.rfind("- ", 0) != 0 && line.rfind("Constants:", 0) != 0 &&
            line != "Empty.") {
            written.notes[module] += line + "\n";
            continue;
        }
        in_note = false;
        if (line.rfind("- ", 0) != 0 || module.empty()) continue;
        size_t at = 2;
        const bool constructor = line.rfind("- *constructor* ", 0) == 0;
        if (line[at] == '*') at = line.find("* ", at + 1) + 2;
        if (at == 1 || line.compare(at, 1, "`") != 0) continue;
        const size_t end = line.find_first_of("(`", at + 1);
        if (end == std::string::npos) continue;
        const std::string name = line.substr(at + 1, end - at - 1);
        lines[constructor ? constructor_key(module) : module + "." + name] = line.substr(end);
    }
    return written;
}

// Names in backticks, comma separated, wrapped before 100 columns.
void write_names(std::ostringstream &out, const char *label, const std::vector<std::string> &names) {
    if (names.empty()) return;
    std::string line = std::string(label) + ":";
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string item = " " + names[i] + (i + 1 < names.size() ? "," : ".");
        if (line.size() + item.size() > 100) {
            out << line << "\n";
            line = " ";
        }
        line += item;
    }
    out << line << "\n";
}

std::string module_list(const std::map<std::string, Module> &modules, const std::set<std::string> &inert,
                        const Written &stored, std::vector<std::string> &missing) {
    size_t tables = 0, functions = 0, constructors = 0;
    for (const auto &[name, m] : modules)
        if (name != GLOBALS) {
            ++tables;
            functions += m.functions.size();
            constructors += m.constructor;
        }
    const auto globals = modules.find(GLOBALS);
    const size_t global_functions = globals == modules.end() ? 0 : globals->second.functions.size();
    std::ostringstream out;
    out << "# Script modules\n\n"
           "Every table a boot script finds in the global table `tarrowen` (also `trw`) while the engine\n"
           "runs a game with `STEAMLO=local`, a save folder (`save_dir`) and the release plug-ins loaded:\n"
        << tables << " tables, " << functions << " functions; " << constructors
        << " of the tables are also called as constructors (`*constructor*`, first in their list),\n"
           "and `trw` itself holds "
        << global_functions
        << " value constructors (`## trw`, at the end).\n"
           "The Steam modules need a Steam user (`STEAMLO`); `SaveSystem` and `SaveToken` a `save_dir`\n"
           "in the settings' `win32 = { }`; the navigation plug-in adds the `Wendral` modules, the device\n"
           "plug-ins theirs; `Pad1`..`Pad4` and the touch panels are the input devices the engine found.\n\n"
           "Each function has one line: `name(arguments) -> results`. An argument in brackets, marked\n"
           "\"optional\" or with a `?` may be left out, `...` or \"options\" take any number; `a | b` and\n"
           "\"a or b\" are alternatives, \"value\" is any Lua value; no results is `-> nothing`. \"unit\",\n"
           "\"world\" and the other object names are the handles the module that makes them returns;\n"
           "\"name\" is a string (a resource's or an id's name).\n"
           "*inert* functions are kept for old scripts and do nothing; *deprecated* ones work and log a\n"
           "warning; *removed* ones raise an error saying where they went.\n\n"
           "`tools/script_modules.sh` writes the list from the running engine, keeping each function's\n"
           "line as it is written here; a new function gets a line saying it is not written yet, and a\n"
           "test in application_tests fails while the file is out of date or a line is missing.\n";
    // The written line of `key`, or the mark of a missing one.
    const auto write_line = [&](const std::string &key, const std::string &shown) {
        const auto line = stored.lines.find(key);
        if (line == stored.lines.end() || line->second.rfind("(", 0) != 0) {
            missing.push_back(shown);
            out << MISSING << "\n";
        } else {
            out << line->second << "\n";
        }
    };
    for (const auto &[name, m] : modules) {
        out << "\n## " << name << "\n\n";
        const auto note = stored.notes.find(name);
        if (note != stored.notes.end()) out << note->second;
        if (m.constructor) {
            out << "- *constructor* `" << name;
            write_line(constructor_key(name), name + " (called as a constructor)");
        }
        for (const auto &[function, kind] : m.functions) {
            const std::string key = name + "." + function;
            const std::string shown = inert.count(key) ? "inert" : kind;
            out << "- " << (shown == "works" ? "" : "*" + shown + "* ") << "`" << function;
            write_line(key, key);
        }
        std::vector<std::string> constants;
        for (const auto &[constant, value] : m.constants)
            constants.push_back("`" + constant + "` = " + value);
        if (!constants.empty() && !m.functions.empty()) out << "\n";
        write_names(out, "Constants", constants);
        if (m.functions.empty() && m.constants.empty() && !m.constructor) out << "Empty.\n";
    }
    return out.str();
}

class ScriptModulesRunTest : public LuaTest {};

TEST_F(ScriptModulesRunTest, TheListIsWhatTheRunningEngineHoldsWithEachFunctionsLine) {
    std::set<std::string> inert;
    {
        TestAllocator script("script");
        memory_globals::init();
        {
            Array<DynamicString> arguments(memory_globals::default_allocator());
            arguments.resize(1);
            arguments[0] = "/nonexistent/bin/ulmgard2";
            ApplicationOptions options(arguments);
            Application app(options);
            load_lua_api(*env, &app, script);
            inert = inert_functions(L);
            physics_script_globals::application = nullptr;
            physics_script_globals::script_allocator = nullptr;
            unload_core_api();
        }
        memory_globals::shutdown();
    }

    TempDirectory folder;
    const fs::path source = sample_with_overlay(folder.path, ULM_SAMPLE_FOLDER, ULM_SCRIPT_MODULES_RUN);
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    fs::create_directories(fs::path(folder.path) / "plugins");
    for (const auto &plugin : fs::directory_iterator(bin_folder() / "plugins"))
        if (plugin.path().filename().string().ends_with("_release.so"))
            fs::copy_file(plugin.path(), fs::path(folder.path) / "plugins" / plugin.path().filename());
    const EngineRun run = finish_in(
        folder.path, start_in(folder.path, {copy_engine(folder.path)}, false, {{"STEAMLO", "local"}}));
    ASSERT_EQ(run.status, 0) << run.errors << run.log;
    const auto modules = read_modules(folder.read("script_modules.txt"));
    ASSERT_FALSE(modules.empty()) << run.errors << run.log;
    // The navigation plug-in, the Steam layer and the save system were there.
    for (const char *module : {"WendralWorld", "Steam", "Unit", "SaveSystem", "SaveToken"})
        EXPECT_TRUE(modules.count(module)) << module;

    const char *path = ULM_SCRIPT_MODULE_LIST;
    const std::string stored = read_whole_file(path);
    std::vector<std::string> missing;
    const std::string list = module_list(modules, inert, written_lines(stored), missing);
    if (getenv("ULM_WRITE_SCRIPT_MODULES")) {
        std::ofstream(path, std::ios::binary) << list;
    } else {
        EXPECT_TRUE(stored == list) << path << " is out of date: run tools/script_modules.sh";
    }
    for (const std::string &function : missing)
        ADD_FAILURE() << function << " has no line of its arguments and results in " << path;
}

} // namespace
