#pragma once

#include "foundation/utility/id_string.h"

// Stand-ins for the parts of the resource system that the resource manager does not cover yet:
// the loose and bundle databases, the loader threads, resource packages and the installed-content
// scan. Each reports once on the "Application" channel what it leaves out and makes nothing, so the
// application's start-up and shutdown run every step in order until the real ones replace these.
namespace tarrowen {

class Allocator;
class BundleDatabase;
class DLCList;
class ExplodedDatabase;
class FileClient;
class ResourceLoader;
class ResourceManager;
class ResourcePackage;
class ThreadManager;

namespace resource_system {

enum : u32 { RESOURCE_HOOK_COUNT = 3 };

// The bundle database "bundle_database.data" read through the bundle folder's file client.
BundleDatabase *open_bundle_database(Allocator &a, FileClient &bundle_files);
void destroy_bundle_database(Allocator &a, BundleDatabase *database);

// The loose data under the data folder; the database fills `hook_slot` later.
ExplodedDatabase *create_loose_database(Allocator &a, const char *data_directory, void **hook_slot);
void destroy_loose_database(Allocator &a, ExplodedDatabase *database);

// The loader threads "input resource loader" and "output resource loader" over one database.
ResourceLoader *create_resource_loader(Allocator &a, ThreadManager &thread_manager, BundleDatabase *bundles,
                                       ExplodedDatabase *loose);
void shutdown_resource_loader(ResourceLoader *loader);
void destroy_resource_loader(Allocator &a, ResourceLoader *loader);

// The resource system's default hook objects, which the databases call while they load.
void create_resource_hooks(Allocator &a, void *(&hooks)[RESOURCE_HOOK_COUNT]);
void destroy_resource_hooks(Allocator &a, void *(&hooks)[RESOURCE_HOOK_COUNT]);

// A package of `name` with its content list, from the bundle database in bundle mode, else from
// the compiled "package" resource of that name; loaded and online when this returns.
ResourcePackage *load_package(Allocator &a, ResourceManager &manager, BundleDatabase *bundles,
                              FileClient *bundle_files, IdString64 name);
void unload_package(Allocator &a, ResourcePackage *package);
void destroy_package(Allocator &a, ResourcePackage *package);

// Carries out every unload the manager deferred.
void release_deferred_unloads(ResourceManager &manager);

// The installed-content scan over the data folder (thread "dlclist").
DLCList *create_dlc_list(ThreadManager &thread_manager, const char *data_directory);
void destroy_dlc_list(DLCList *list);

} // namespace resource_system
} // namespace tarrowen
