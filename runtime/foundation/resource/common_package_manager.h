#pragma once

#include "foundation/collection/hash_map.h"
#include "foundation/resource/property_preferences.h"

namespace tarrowen {

class BundleDatabase;
class FileSystem;
class PackagePartHook;
class ResourceManager;
class ResourcePackage;

// What packages loaded from bundles are made from: the bundle directory, its database, the
// resource properties the application prefers and the application's part hook. Filled by the
// application in bundle mode.
struct BundleSources {
    FileSystem *file_system;
    const BundleDatabase *database;
    PropertyPreferences property_preferences;
    PackagePartHook *part_hook;
};

struct CommonPackageEntry {
    ResourcePackage *package; // owned
    u32 ref_count;            // loaded packages that need it
    u8 flushed;
};

// Loads each common package (a package that several packages need) once, flushes it once and
// unloads it when the last package that needs it unloads. Common packages always come from bundles.
// Main thread only; the resource manager owns the one instance.
class CommonPackageManager {
public:
    CommonPackageManager(Allocator &allocator, ResourceManager *manager);
    // Packages still in use are neither unloaded nor destroyed: their users unload first.
    ~CommonPackageManager() = default;
    CommonPackageManager(const CommonPackageManager &) = delete;
    CommonPackageManager &operator=(const CommonPackageManager &) = delete;

    // The first user creates the package from `sources` and starts loading it.
    void load_package(IdString64 name);
    // Moves the package on; true once it has loaded.
    bool update(IdString64 name);
    // Flushes the package the first time only.
    void flush(IdString64 name);
    // The last user unloads and destroys the package.
    void unload_package(IdString64 name);

    Allocator *allocator; // the packages come from it
    ResourceManager *manager;
    BundleSources sources;
    HashMap<IdString64, CommonPackageEntry> packages;

private:
    CommonPackageEntry *find(IdString64 name);
};

} // namespace tarrowen
