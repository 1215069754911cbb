/*
 * Keeps one `ResourcePackage` per common package name and counts its users. The first
 * `load_package` for a name builds the package and starts its load, later ones only add to the
 * count, and the `unload_package` that matches the last of them destroys it. In between, `update`
 * reports whether loading is done, and `flush` is passed on once per entry.
 */
#include "foundation/resource/common_package_manager.h"

#include "foundation/resource/resource_package.h"
#include "foundation/utility/assert.h"

namespace tarrowen {

CommonPackageManager::CommonPackageManager(Allocator &allocator_, ResourceManager *manager_)
    : allocator(&allocator_), manager(manager_), sources(), packages(allocator_) {}

CommonPackageEntry *CommonPackageManager::find(IdString64 name) {
    const u32 i = packages.find(name);
    return i == HASH_MAP_END ? nullptr : &packages.entries[i].value;
}

void CommonPackageManager::load_package(IdString64 name) {
    if (CommonPackageEntry *e = find(name)) {
        ++e->ref_count;
        return;
    }
    TW_ASSERT(sources.database, "Common package `%s` needs bundles, and there are none", name.to_string());
    ResourcePackage *package =
        make_new<ResourcePackage>(*allocator, *allocator, manager, IdString32(name).id());
    package->add_bundle_parts(sources.file_system, *sources.database, name, sources.property_preferences,
                              sources.part_hook);
    package->load();
    // Stored only after the load call, with a count of one for this caller.
    packages[name] = {package, 1, 0};
}

// Entries are looked up again after every package operation: a package that loads adds the common
// packages it needs to the table, which may move the entries.

bool CommonPackageManager::update(IdString64 name) {
    CommonPackageEntry *e = find(name);
    if (!e) TW_ERROR("Tried to find non-existing common package '%s'", name.to_string());
    return e->package->has_loaded();
}

void CommonPackageManager::flush(IdString64 name) {
    CommonPackageEntry *e = find(name);
    if (!e) TW_ERROR("Tried to flush non-existing common package '%s'", name.to_string());
    if (e->flushed) return;
    // Set before the call because `e` may no longer be valid once the package has flushed.
    e->flushed = 1;
    e->package->flush();
}

void CommonPackageManager::unload_package(IdString64 name) {
    CommonPackageEntry *e = find(name);
    if (!e) TW_ERROR("Tried to unload non-existing common package '%s'", name.to_string());
    if (--e->ref_count > 0) return;
    // The pointer is copied out because removing the entry ends the use of `e`. Removal comes
    // before unloading, so the table no longer lists a package being torn down.
    ResourcePackage *package = e->package;
    packages.remove(name);
    package->unload();
    make_delete(*allocator, package);
}

} // namespace tarrowen
