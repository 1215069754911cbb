#pragma once

#include "application/application/game.h"
#include "application/script/lua_environment.h"
#include "foundation/memory/child_allocator.h"

namespace tarrowen {

class CurlSystem;
class IrcClient;
class LightFxService;

struct CrashReport;

// The game layer: runs the game's Lua code for the application. It owns the Lua environment,
// registers the engine's script modules, runs the boot script and calls the script's `init`,
// `update`, `render`, `on_close` and `shutdown`. A failing script call ends the process as a script
// error, with the script's error details in the crash report. Main thread only.
class MyGame : public Game {
public:
    // The application keeps this as its game factory. Null when `allocator` gives nothing.
    static Game *make_game(Allocator &allocator, Application &application);

    explicit MyGame(Application &application);
    // Calls the script's `shutdown` and the plug-ins' game shutdown hooks, then closes the Lua state.
    ~MyGame() override;
    MyGame(const MyGame &) = delete;
    MyGame &operator=(const MyGame &) = delete;

    // Registers the engine's script modules, then the registered layers', runs the plug-ins' game
    // hooks, sets the boolean and float members of `settings` as globals, requires the settings'
    // `boot_script` and calls `init`.
    void init(const ConfigValue &settings) override;
    void update(float dt) override;
    void render() override;
    void call_global(const char *name, float number) override;
    void request_close() override;
    // Asks the script's `on_close`, unless closing was requested or the script has none.
    bool may_close() override;

    // The error callback of the Lua environment: ends the process with the script's error.
    static void on_script_error(LuaStack *result, void *game);
    // A crash-report section with the script's error details; only for crashes on the main thread.
    static void report_script_error(CrashReport *report, void *game);

    ChildAllocator allocator;        // "mygame"
    ChildAllocator script_allocator; // "script": what the script modules allocate
    Application *application;
    LuaEnvironment lua_environment;
    u8 closing;
    u8 lightfx_enabled;
    // The game-side services, made at init and polled first each frame.
    CurlSystem *curl = nullptr;
    IrcClient *irc = nullptr;
    LightFxService *light_fx = nullptr; // only when LightFX is enabled

private:
    // Calls the global function, with `number` as its argument unless null, under the error
    // handler. A failure (also a missing function) goes to the error callback.
    LuaStack call_function(const char *name, const float *number, int results);
    void set_flag_globals(const ConfigValue &settings);
};

} // namespace tarrowen
