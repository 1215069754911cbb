/*
 * Compares the names in the parsed settings with two fixed lists, one for the top level and one
 * for the platform section, and warns about each name that its level does not read. A misplaced
 * name is looked up in the other list too, so the message can say where it belongs. Nothing is
 * changed or returned. The lists are separate from the code that reads the settings, so a newly
 * read key has to be added here or it is reported as ignored.
 */
#include "application/application/settings_keys.h"

#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

namespace tarrowen {

namespace {

// Every key the engine and its layers read at the top of settings.ini ...
const char *const ROOT_KEYS[] = {
    "autoload",
    "boot_package",
    "boot_script",
    "crash_server",
    "error_levels",
    "lightfx",
    "lua_memory_limit_mb",
    "mod_sandbox",
    "physics_properties",
    "physx",
    "playfab",
    "render_config",
    "script_data",
    "sound",
    "source_platform",
    "steam",
    "surface_properties",
    "umbra",
    "win_caps",
};

// ... and in its platform section.
const char *const PLATFORM_KEYS[] = {
    "crash_dump_dir",
    "crash_dump_path",
    "crash_report",
    "deadlock_detector_enabled",
    "deadlock_timeout",
    "frame_limit",
    "frame_rate_log",
    "input",
    "local_console_log",
    "remote_console_log",
    "render_config",
    "render_settings",
    "renderer",
    "save_dir",
    "script_data",
    "streaming_buffer_size",
    "streaming_max_textures",
    "streaming_texture_pool_size",
    "user_settings",
    "win_caps",
    "window_name",
};

// N is deduced from the array, so a list can grow without a count to update. The match is exact
// and case-sensitive, and list order does not matter.
template <size_t N> bool key_listed(const char *const (&keys)[N], const char *key) {
    for (const char *k : keys)
        if (!strcmp(k, key)) return true;
    return false;
}

void warn_of_setting(const char *text) {
    logging::log_and_tell(LOG_WARNING, "Application", text);
}

} // namespace

void warn_of_unknown_settings(ConstConfigItem root, const char *platform) {
    const ConstConfigItem section = root[platform];
    for (u32 i = 0; i < root.size(); ++i) {
        const char *key = root.member_key(i);
        // The platform section is itself a top-level member but is not in ROOT_KEYS, so it is let
        // through by name.
        if (!strcmp(key, platform) || key_listed(ROOT_KEYS, key)) continue;
        // `save_dir` at the top level gets here and is found in PLATFORM_KEYS. `render_config` is
        // in both lists, so neither loop reports it.
        if (key_listed(PLATFORM_KEYS, key))
            warn_of_setting(
                temp_printf("settings.ini: `%s` is read inside %s = { }, not at the top level, where it is "
                            "ignored",
                            key, platform));
        else
            warn_of_setting(
                temp_printf("settings.ini: the engine does not know the key `%s`; it is ignored", key));
    }
    for (u32 i = 0; i < section.size(); ++i) {
        const char *key = section.member_key(i);
        // Only direct members are tested; keys nested deeper, such as those under `input`, are not
        // visited.
        if (key_listed(PLATFORM_KEYS, key)) continue;
        if (key_listed(ROOT_KEYS, key))
            warn_of_setting(
                temp_printf("settings.ini: `%s` is read at the top level, not inside %s = { }, where it is "
                            "ignored",
                            key, platform));
        else
            warn_of_setting(
                temp_printf("settings.ini: the engine does not know the key `%s` in %s = { }; it is ignored",
                            key, platform));
    }
}

} // namespace tarrowen
