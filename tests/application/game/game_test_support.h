#pragma once

#include "application/application/application.h"
#include "application/application/application_layers.h"
#include "application/application/application_options.h"
#include "application/script/lua_test_support.h"
#include "foundation/config/global_allocators.h"
#include "foundation/config/make_const_config.h"
#include "foundation/config/settings_text.h"
#include "foundation/utility/log_capture.h"
#include "game/my_game.h"
#include "online/online_layer.h"
#include "steam/steam_layer.h"

#include <lua.hpp>
#include <string>
#include <vector>

namespace tarrowen::test {

// An application that was never started, with the test "lua" resources, the given settings and
// the layers process entry registers. Games are made and destroyed on it as the application's
// start-up and shutdown would.
class GameTest : public WithGlobalAllocators {
protected:
    GameTest()
        : arguments(memory_globals::default_allocator()), options(make_options(arguments)),
          application(*options) {
        application.resource_manager = &lua_resource_manager();
        application_layers::add(online_layer());
        application_layers::add(steam::application_layer());
    }
    ~GameTest() override {
        if (game) destroy_game();
        application_layers::shutdown();
        application_layers::clear();
        application.allocator.deallocate(application.settings);
        make_delete(memory_globals::default_allocator(), options);
        clear_lua_resources();
    }

    static ApplicationOptions *make_options(Array<DynamicString> &arguments) {
        arguments.resize(1);
        arguments[0] = "/nonexistent/bin/ulmgard2";
        return make_new<ApplicationOptions>(memory_globals::default_allocator(), arguments);
    }

    void set_settings(const std::string &text) {
        ConfigValue root(memory_globals::default_allocator());
        ASSERT_EQ(config::parse(text.c_str(), u32(text.size()), root), nullptr) << text;
        application.allocator.deallocate(application.settings);
        application.settings = make_const_config(application.allocator, root).pointer;
    }

    // The settings name the boot script "game/boot", whose text is given.
    MyGame &make_game(const std::string &boot_script) {
        if (application.settings == nullptr) set_settings("boot_script = \"game/boot\"");
        add_lua_resource("game/boot", boot_script);
        game = static_cast<MyGame *>(MyGame::make_game(application.allocator, application));
        return *game;
    }

    // The script's `shutdown` runs here; a script that never defined one (its boot failed) gets an
    // empty one, since a failure would end the process from a destructor.
    void destroy_game() {
        luaL_dostring(game->lua_environment.L, "shutdown = shutdown or function() end");
        make_delete(application.allocator, game);
        game = nullptr;
    }

    // The text of every line on the channel, without time stamps.
    std::vector<std::string> lines(const char *channel) const { return log.channel_lines(channel); }

    LogCapture log;
    Array<DynamicString> arguments;
    ApplicationOptions *options;
    Application application;
    MyGame *game = nullptr;
};

} // namespace tarrowen::test
