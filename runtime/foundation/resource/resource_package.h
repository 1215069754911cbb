#pragma once

#include "foundation/collection/hash_set.h"
#include "foundation/memory/child_allocator.h"
#include "foundation/resource/property_preferences.h"
#include "foundation/resource/resource_id.h"

namespace tarrowen {

class Bundle;
class BundleDatabase;
class FileSystem;
class PackagePartHook;
class ResourceManager;

// One source of a package: a bundle file that holds (part of) it, or loose data. Bundle parts fill
// their lists from the bundle's table of contents; the creator of a loose part fills `resources`.
struct ResourcePackagePart {
    ResourcePackagePart(Allocator &allocator, ResourceManager *manager, u32 name);
    // Destroys the bundle.
    ~ResourcePackagePart();
    ResourcePackagePart(const ResourcePackagePart &) = delete;
    ResourcePackagePart &operator=(const ResourcePackagePart &) = delete;

    // Creates the part's bundle; nothing is opened until the package loads.
    void bind_bundle(FileSystem *file_system, const char *path, const char *stream_path, u64 package_id,
                     const PropertyPreferences &preferences);

    Allocator *allocator; // the package's
    ResourceManager *manager;
    u32 name;                          // the package's
    Array<ResourceId> resources;       // what this part loads, without what earlier parts load
    Array<ResourceId> common_packages; // names are the common packages' ids
    // One flag per entry of `resources` / `common_packages`: the package holds a reference to it.
    // Only a request that took a reference sets one; unloading gives back exactly these.
    Array<u8> held;
    Array<u8> common_held;
    // The bundle's table of contents, written by the loader thread and read after the fence.
    Array<ResourceId> bundle_resources;
    Array<ResourceId> bundle_common_packages;
    HashSet<ResourceId, ResourceIdHash> withheld; // what this bundle keeps later parts from providing
    PropertyPreferences property_preferences;
    Bundle *bundle; // owned; null for a loose part
    // Set by a creator that filled `resources` itself: the bundle's table only tells what is there.
    u8 explicit_list = 0;
};

// A named group of resources that is loaded, completed (flushed) and unloaded together. In bundle
// mode it has a part per bundle that holds it and loads in two passes: every bundle's table of
// contents first, then the resources, each from the first part that lists it. In loose mode its one
// part lists the resources of the compiled package resource.
//
// Main thread only. Nothing advances a package in the background: `has_loaded`, `flush` and
// `unload` move it on.
class ResourcePackage {
public:
    enum State : u32 {
        CREATED = 0,
        READING_CONTENTS = 1, // bundle tables of contents requested
        QUEUEING = 2,
        QUEUED = 3, // resources requested, fence pending
        LOADED = 4,
        FLUSHED = 5,
        UNLOADED = 6,
    };
    enum : u32 { NO_FENCE = 0xFFFFFFFF };

    ResourcePackage(Allocator &backing, ResourceManager *manager, u32 name);
    // Unloads a package that is loading or loaded first: its requests refer to its parts.
    ~ResourcePackage();
    ResourcePackage(const ResourcePackage &) = delete;
    ResourcePackage &operator=(const ResourcePackage &) = delete;

    ResourcePackagePart *add_loose_part();
    // The caller binds the part to its bundle.
    ResourcePackagePart *add_bundle_part();
    // A part for every bundle of the database that holds the package, the bundle it lists last
    // first; then the hook. A package that no bundle holds ends the process.
    void add_bundle_parts(FileSystem *file_system, const BundleDatabase &database,
                          const IdString64 &package_id, const PropertyPreferences &preferences,
                          PackagePartHook *hook);

    // Starts loading a package that is not loading or loaded; a package unloaded before loads anew.
    void load();
    // Polls, and moves the package on: true once every resource and common package has loaded.
    bool has_loaded();
    // Completes the load and runs the types' flush callbacks. Only a loading or loaded package
    // flushes, and only once.
    void flush();
    // Gives back every reference the package holds; nothing for a package that holds none.
    void unload();

    // True when a resource that only this package holds is locked by a user.
    bool has_locked_resources();
    // Appends the name of every such resource.
    void get_locked_resources(Array<u64> &names);

    ChildAllocator allocator; // "ResourcePackage": parts and their lists
    ResourceManager *manager;
    u32 name; // IdString32 of the package name
    u8 from_bundles;
    u32 state;
    u32 fence;
    Array<ResourcePackagePart *> parts; // in load order; on the constructor's allocator

private:
    ResourcePackagePart *add_part();
    void collect_bundle_contents();
    void queue_resources();
    void finish_loading();
    bool common_packages_loaded();
    // Whether loose data has (type, name); bundle parts list only what their bundles have.
    bool can_load(const ResourceId &resource);
    void log_missing(const ResourceId &resource);
    void close_bundles();
    // True for the first resource found; all of them when `names` is given.
    bool find_locked_resources(Array<u64> *names);
};

} // namespace tarrowen
