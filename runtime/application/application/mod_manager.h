#pragma once

#include "foundation/types.h"

namespace tarrowen {

class ResourceManager;
class ResourcePackage;

// A mod's description: not zero-terminated for the caller, `length` bytes.
struct ModText {
    const char *text;
    u32 length;
};

// The workshop mods the online services found, as the application holds them for the `Mod`
// script module. The online services install their implementation; without them the application
// has none. Main thread only.
//
// Mod indices are positions in the manager's list, valid below `num_mods` until the next scan.
class ModManager {
public:
    virtual ~ModManager() = default;

    // Starts (true) or stops (false) the scan; false when a scan is running.
    virtual bool start_scan(bool start) = 0;
    virtual bool is_scanning() = 0;
    virtual u32 num_mods() = 0;
    virtual ModText mod_info(u32 mod) = 0;
    // A new package of the mod named `name`, made for `resource_manager`; null when the mod has no
    // such package. The caller hands it back through `release_resource_package`.
    virtual ResourcePackage *resource_package(ResourceManager &resource_manager, u32 mod,
                                              const char *name) = 0;
    virtual void release_resource_package(ResourcePackage *package) = 0;
    virtual u64 mod_id(u32 mod) = 0;
};

} // namespace tarrowen
