#pragma once

#include "foundation/utility/id_string.h"

// The application's side of the resource system: the databases, the loader, the hook objects and
// the packages the application loads itself.
namespace tarrowen {

class Allocator;
class BundleDatabase;
class DLCList;
class ExplodedDatabase;
class FileClient;
class PackagePartHook;
class ResourceLoader;
class ResourceManager;
class ResourcePackage;
class ThreadManager;

namespace resource_system {

// Beside the loose data: one name a line, the names its resources' ids were hashed from.
inline const char *const RESOURCE_NAMES_FILE = "resource_names.txt";

enum : u32 {
    RESOURCE_HOOK_COUNT = 3,
    PACKAGE_PART_HOOK = 0, // the slot of the package part hook among the hook objects
};

// The bundle database "bundle_database.data" read through the bundle folder's file client.
BundleDatabase *open_bundle_database(Allocator &a, FileClient &bundle_files);
void destroy_bundle_database(Allocator &a, BundleDatabase *database);

// The loose data under the data folder, with no preferred resource properties yet.
ExplodedDatabase *create_loose_database(Allocator &a, const char *data_directory);
void destroy_loose_database(Allocator &a, ExplodedDatabase *database);

// The loader thread; `loose` is null in bundle mode.
ResourceLoader *create_resource_loader(Allocator &a, ThreadManager &thread_manager, ExplodedDatabase *loose);
void shutdown_resource_loader(ResourceLoader *loader);
void destroy_resource_loader(Allocator &a, ResourceLoader *loader);

// The resource system's hook objects; the package part hook adds no parts.
void create_resource_hooks(Allocator &a, void *(&hooks)[RESOURCE_HOOK_COUNT]);
void destroy_resource_hooks(Allocator &a, void *(&hooks)[RESOURCE_HOOK_COUNT]);
PackagePartHook *package_part_hook(void *(&hooks)[RESOURCE_HOOK_COUNT]);

// A package the application loads itself, loaded and flushed when this returns: in bundle mode
// (with a database) from every bundle that holds it, which ends the process when none does;
// otherwise from the list of its compiled "package" resource. Bundle parts take the preferred
// resource properties and the part hook from the manager's bundle sources. Null, with the reason
// logged, for an empty name or a loose package whose package resource cannot be loaded. The name
// text (from the settings) is shown beside the id in messages.
ResourcePackage *load_package(Allocator &a, ResourceManager &manager, BundleDatabase *bundles,
                              FileClient *bundle_files, IdString64 name, const char *name_text);
void unload_package(Allocator &a, ResourcePackage *package);
// A package for a script to load later: in bundle mode with a part for every bundle that holds it;
// otherwise with the list of its package resource, which must already be loaded (null when not).
ResourcePackage *create_package(Allocator &a, ResourceManager &manager, BundleDatabase *bundles,
                                FileClient *bundle_files, IdString64 name, u32 short_name);
// Hands the order (most preferred first) to the loose database; nothing without one.
void set_property_preference_order(ExplodedDatabase *loose, const IdString64 *ids, u32 count);
void destroy_package(Allocator &a, ResourcePackage *package);

// Releases the render contexts the manager holds back, before the renderer goes.
void release_deferred_unloads(ResourceManager &manager);

// The installed-content scan over the data folder (thread "dlclist").
DLCList *create_dlc_list(ThreadManager &thread_manager, const char *data_directory);
void destroy_dlc_list(DLCList *list);

} // namespace resource_system
} // namespace tarrowen
