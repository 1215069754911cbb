/*
 * Decides what mod sandboxing restricts: enabled is the common switch, allows_path judges the
 * files scripts write, and runs_sandboxed judges the chunks they load. With the switch off, paths
 * are allowed and chunks run unrestricted. The answers are worked out anew on each call, so they
 * follow the loaded mods and settings.
 */
#include "application/application/mod_sandbox.h"

#include "application/application/application.h"
#include "application/application/path_macros.h"
#include "application/script/lua_environment.h"
#include "foundation/collection/dynamic_string.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/resource/resource_package.h"

#include <cstring>

namespace tarrowen::mod_sandbox {

namespace {

bool has_parent_part(const char *path) {
    for (const char *p = path; (p = strstr(p, "..")) != nullptr; p += 2) {
        // Only a whole path part counts: "a/../b" matches, while "a..b" and "..c" are ordinary
        // names.
        const bool starts = p == path || p[-1] == '/' || p[-1] == '\\';
        const bool ends = p[2] == 0 || p[2] == '/' || p[2] == '\\';
        if (starts && ends) return true;
    }
    return false;
}

} // namespace

bool enabled(const Application &application) {
    if (!application.mods_loaded()) return false;
    const ConstConfigItem setting = application.settings_root()["mod_sandbox"];
    // Only an explicit boolean false turns it off; a missing or differently typed setting leaves
    // it on.
    return !(setting.type == ConstConfigItem::BOOL && !setting.to_bool());
}

bool allows_path(const Application &application, const char *path) {
    if (!enabled(application)) return true;
    TempAllocator2048 temp;
    DynamicString folder(temp);
    if (!app_data_folder(folder) || folder.empty()) return false;
    const u32 length = folder.length();
    // The separator check keeps a sibling out: for the folder "/data/app", "/data/apple/x" fails.
    // A matching prefix also proves that path[length] is within the string.
    if (strncmp(path, folder.c_str(), length) != 0 || (path[length] != '/' && path[length] != '\\'))
        return false;
    return !has_parent_part(path);
}

bool runs_sandboxed(const Application &application, const char *path) {
    if (!enabled(application)) return false;
    const ResourceId wanted = {IdString64("lua"), IdString64(path)};
    for (const ResourcePackage *package : application.mod_packages)
        if (package)
            for (const ResourcePackagePart *part : package->parts)
                for (const ResourceId &r : part->resources)
                    if (r == wanted) return true;
    return false;
}

void install(LuaEnvironment &env, Application &application) {
    env.chunk_sandbox_data = &application;
    env.chunk_sandboxed = [](void *data, const char *path) {
        return runs_sandboxed(*static_cast<const Application *>(data), path);
    };
}

} // namespace tarrowen::mod_sandbox
