#pragma once

#include "application_test_support.h"

#include "application/rendering/render_device_kind.h"
#include "application/rendering/render_interface.h"
#include "engine/input/input_manager.h"
#include "engine/physics/physics_sdk.h"
#include "application/rendering/render_interface.h"
#include "foundation/config/global_allocators.h"
#include "foundation/config/make_const_config.h"
#include "foundation/config/settings_text.h"
#include "foundation/os/win32/window.h"
#include "foundation/utility/log_capture.h"

#include <cstdlib>
#include <optional>

namespace tarrowen::test {

// Sets an environment variable (or removes it, for nullopt) and puts the old value back at the end.
struct ScopedEnvironment {
    ScopedEnvironment(const char *name, std::optional<std::string> value) : name(name) {
        if (const char *old = getenv(name)) previous = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment() {
        if (previous)
            setenv(name, previous->c_str(), 1);
        else
            unsetenv(name);
    }

    const char *name;
    std::optional<std::string> previous;
};

// Settings text parsed into a value of the default allocator.
inline ConfigValue parsed(const std::string &text) {
    ConfigValue value(memory_globals::default_allocator());
    EXPECT_EQ(config::parse(text.c_str(), u32(text.size()), value), nullptr) << text;
    return value;
}

// Settings text as the settings writer puts it, for comparing whole trees.
inline std::string settings_text(const ConfigValue &value) {
    StringStream out(memory_globals::default_allocator());
    config::write({false}, value, out);
    return std::string(out.begin(), out.end());
}

// True when a line at error level on "Application" holds the text.
inline bool logged_error(const LogCapture &log, const std::string &text) {
    for (const std::string &line : log.writes) {
        const std::string plain = without_time_stamp(line);
        if (plain.rfind("error:", 0) == 0 && plain.find("[Application] " + text) != std::string::npos)
            return true;
    }
    return false;
}

// An application without start-up, over a data folder of its own, whose steps a test runs one by
// one. The user's application-data folder is "appdata" in the data folder. Whatever the steps
// made is freed at the end.
class SettingsTest : public WithGlobalAllocators {
protected:
    SettingsTest()
        : data(""), appdata("XDG_CONFIG_HOME", data.folder.file("appdata")), options({data.executable()}),
          app(*options.options) {}
    ~SettingsTest() override {
        for (win32::Window *window : app.windows)
            make_delete(app.allocator, window);
        app.windows.clear();
        app.main_window = nullptr;
        make_delete(app.allocator, app.render_interface);
        make_delete(app.allocator, app.input_manager);
        make_delete(memory_globals::physx_allocator(), app.physics);
        app.user_settings.reset();
        app.allocator.deallocate(app.settings);
    }

    // A file beside settings.ini.
    void write(const std::string &name, const std::string &text) { data.folder.write("bin/" + name, text); }
    // Compiles the text as the application's settings root, in place of settings.ini.
    void use_settings(const std::string &text) {
        app.allocator.deallocate(app.settings);
        app.settings = make_const_config(app.allocator, parsed(text)).pointer;
    }
    void use_user_settings(const std::string &text) { app.user_settings = parsed(text); }
    std::string appdata_file(const std::string &name) const { return data.folder.file("appdata/" + name); }

    LogCapture log;
    DataFolder data;
    ScopedEnvironment appdata;
    Options options;
    Application app;
};

} // namespace tarrowen::test
