/*
 * Builds the settings in temporary memory and compiles them into one block from the caller's
 * allocator, then reads the user's own settings. The order matters in setup_settings: `settings`
 * is assigned before the platform settings are asked for the user file's path.
 */
#include "application/application/application.h"
#include "application/application/application_options.h"
#include "application/application/settings_loading.h"
#include "application/application/user_settings.h"
#include "foundation/config/make_const_config.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/network/file_client.h"

// The start-up step "setup_settings": settings.ini compiled into the settings root, and the user
// settings file.
namespace tarrowen {

void *Application::load_engine_settings(const char *settings_file, const char *second_settings_file,
                                        Allocator &a) {
    const ApplicationOptions &o = *options;
    TempAllocator2048 temp;
    FileClient files(o.bundle_mode() ? o.bundle_directory.c_str() : o.data_directory.c_str());

    ConfigValue root(temp);
    load_settings(files, settings_file, root);
    // Taken before the second file is merged: it cannot choose another boot package.
    const ConfigValue &boot_package = root.get("boot_package");
    // A missing or non-string entry counts as the empty name, so c_str() is called on strings
    // only.
    boot_package_id = IdString64(boot_package.type() == ConfigValue::STRING ? boot_package.c_str() : "").id();

    if (second_settings_file[0]) {
        ConfigValue second(temp);
        load_settings(files, second_settings_file, second);
        merge_settings(root, second);
    }
    // `root` lives in `temp` and ends with this function; the returned block comes from `a` and
    // stays.
    return make_const_config(a, root).pointer;
}

void Application::setup_settings() {
    settings = load_engine_settings(options->settings_file_name.c_str(),
                                    options->second_settings_file_name.c_str(), allocator);
    user_settings.reset();

    TempAllocator512 temp;
    DynamicString path(temp);
    // Without a usable path the freshly reset values stand and no error is flagged; only a failed
    // read sets the flag.
    if (user_settings_path(platform_settings(), path) != USER_SETTINGS_OK) return;
    if (!read_user_settings(path.c_str(), user_settings)) user_settings_load_error = 1;
}

} // namespace tarrowen
