/*
 * Creates and destroys the application's resource objects and builds the packages it loads itself
 * or prepares for scripts. Whether a bundle database is passed decides how a package gets its
 * contents: from the bundles that hold it, or from the list in its compiled package resource,
 * fetched through the resource manager. Objects are made with make_new and belong to the caller,
 * who gives them back to the matching destroy function with the same allocator. A package is
 * unloaded first and destroyed afterwards, in two separate calls.
 */
#include "application/application/resource_system.h"

#include "application/application/settings_loading.h"

#include "foundation/memory/memory_globals.h"
#include "foundation/network/file_client.h"
#include "foundation/resource/bundle_database.h"
#include "foundation/resource/common_package_manager.h"
#include "foundation/resource/dlc_list.h"
#include "foundation/resource/exploded_database.h"
#include "foundation/resource/package_part_hook.h"
#include "foundation/resource/package_resource.h"
#include "foundation/resource/property_preferences.h"
#include "foundation/resource/resource_loader.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/resource/resource_package.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/id_names.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

namespace tarrowen::resource_system {

namespace {

const char *const CHANNEL = "Application";
const IdString64 PACKAGE_TYPE("package");

// The packages the application loads itself all go by this name in requests and messages.
constexpr u32 APPLICATION_PACKAGE_NAME = IdString32("boot").id();

// A loose part listing what the loaded package resource lists; false when it is not loaded.
bool add_listed_part(ResourceManager &manager, ResourcePackage &package, IdString64 name) {
    // The cast relies on the type in the lookup: what is found under PACKAGE_TYPE is taken to be a
    // PackageResource. The part is added only after the lookup succeeds, so a failure leaves the
    // package as it was.
    const PackageResource *listed = static_cast<const PackageResource *>(manager.find(PACKAGE_TYPE, name));
    if (!listed) return false;
    ResourcePackagePart *part = package.add_loose_part();
    for (const ResourceId &r : listed->resources)
        part->resources.push_back(r);
    return true;
}

// The loose package's list, from its compiled package resource; false when that cannot be loaded.
bool add_package_resource_part(ResourceManager &manager, ResourcePackage &package, IdString64 name) {
    // The load is only a request; the flush completes it, so the lookup that follows can find the
    // resource.
    manager.load(package.name, PACKAGE_TYPE, name, nullptr);
    manager.flush();
    const bool listed = add_listed_part(manager, package, name);
    // The part holds its own copies of the ids by now, so the package resource is no longer
    // needed. The unload pairs with the load above and is left out when nothing was found.
    if (listed) manager.unload(PACKAGE_TYPE, name, nullptr);
    return listed;
}

} // namespace

BundleDatabase *open_bundle_database(Allocator &a, FileClient &bundle_files) {
    BundleDatabase *database = make_new<BundleDatabase>(a, a);
    database->load(&bundle_files);
    return database;
}

void destroy_bundle_database(Allocator &a, BundleDatabase *database) {
    make_delete(a, database);
}

// The names the data writer hashed, listed beside the data: messages then name what they found.
// The file is optional; one too large is left unread.
namespace {
// What the engine itself asks for by name, whether or not the game's data holds it: the shaders of
// line objects and GUIs.
const char *const ENGINE_NAMES[] = {"line_object", "line_object:DEPTH_TEST_DISABLED", "gui",
                                    "gui:DEPTH_TEST_ENABLED"};

// The engine's names are remembered before the file is looked for, so they are known even when the
// data folder has no names file.
void read_resource_names(Allocator &a, const char *data_directory) {
    for (const char *name : ENGINE_NAMES)
        id_names::remember(name, u32(strlen(name)));
    FileClient files(data_directory);
    if (!files.exists(RESOURCE_NAMES_FILE)) return;
    const SettingsText read = read_settings_text(files, RESOURCE_NAMES_FILE, a, id_names::MAX_FILE_SIZE);
    if (!read.text) return;
    id_names::remember_lines(read.text, read.length);
    // read_settings_text took the buffer from `a`, so it goes back there.
    a.deallocate(read.text);
}
} // namespace

// The names are read before the database is made, so messages about the loose data can use them
// from the start.
ExplodedDatabase *create_loose_database(Allocator &a, const char *data_directory) {
    read_resource_names(a, data_directory);
    ExplodedDatabase *database = make_new<ExplodedDatabase>(a, data_directory, a);
    database->set_property_preferences(PropertyPreferences{});
    return database;
}

void destroy_loose_database(Allocator &a, ExplodedDatabase *database) {
    make_delete(a, database);
}

ResourceLoader *create_resource_loader(Allocator &a, ThreadManager &thread_manager, ExplodedDatabase *loose) {
    return make_new<ResourceLoader>(a, thread_manager, loose);
}

// The loader object stays allocated until destroy_resource_loader. A null loader is accepted.
void shutdown_resource_loader(ResourceLoader *loader) {
    if (loader) loader->shutdown();
}

void destroy_resource_loader(Allocator &a, ResourceLoader *loader) {
    make_delete(a, loader);
}

// Every slot is cleared first, so those without a hook object read as null; only the package part
// hook's slot is filled here.
void create_resource_hooks(Allocator &a, void *(&hooks)[RESOURCE_HOOK_COUNT]) {
    for (void *&hook : hooks)
        hook = nullptr;
    hooks[PACKAGE_PART_HOOK] = make_new<PackagePartHook>(a);
}

void destroy_resource_hooks(Allocator &a, void *(&hooks)[RESOURCE_HOOK_COUNT]) {
    // The slots are untyped, so the hook is fetched through its typed accessor: deleting through a
    // void pointer could not run the destructor.
    make_delete(a, package_part_hook(hooks));
    for (void *&hook : hooks)
        hook = nullptr;
}

PackagePartHook *package_part_hook(void *(&hooks)[RESOURCE_HOOK_COUNT]) {
    return static_cast<PackagePartHook *>(hooks[PACKAGE_PART_HOOK]);
}

// The caller owns the result. `bundle_files` is used only together with `bundles`, and `name_text`
// may be null, in which case messages fall back to the id.
ResourcePackage *load_package(Allocator &a, ResourceManager &manager, BundleDatabase *bundles,
                              FileClient *bundle_files, IdString64 name, const char *name_text) {
    if (name.empty()) {
        logging::log(LOG_WARNING, CHANNEL,
                     temp_printf("Boot package %s skipped: it has no name", name.to_string()));
        return nullptr;
    }
    // The package's own messages know its id only; the context names it in their reports, and
    // later messages about the id (the render configuration's) find its name.
    ErrorContextScope context("Loading boot package", name_text);
    if (name_text) id_names::remember(name_text, u32(strlen(name_text)));
    ResourcePackage *package = make_new<ResourcePackage>(a, a, &manager, APPLICATION_PACKAGE_NAME);
    if (bundles) {
        // The preferences and the hook are taken from the manager when the parts are added, so
        // they must be set before this call. The loose path does not read them here.
        const BundleSources &sources = manager.common_packages->sources;
        package->add_bundle_parts(bundle_files, *bundles, name, sources.property_preferences,
                                  sources.part_hook);
    } else if (!add_package_resource_part(manager, *package, name)) {
        logging::log_and_tell(LOG_ERROR, CHANNEL,
                              temp_printf("Boot package `%s` skipped: its package resource is not loaded",
                                          name_text ? name_text : name.to_string()));
        // The package has not been loaded at this point, so it can be destroyed without an unload.
        make_delete(a, package);
        return nullptr;
    }
    package->load();
    package->flush();
    return package;
}

// Unlike load_package, this neither loads the package nor fetches its package resource, and it
// logs nothing itself on failure. Requests go by the caller's `short_name` instead of the shared
// boot name.
ResourcePackage *create_package(Allocator &a, ResourceManager &manager, BundleDatabase *bundles,
                                FileClient *bundle_files, IdString64 name, u32 short_name) {
    ResourcePackage *package = make_new<ResourcePackage>(a, a, &manager, short_name);
    if (bundles) {
        const BundleSources &sources = manager.common_packages->sources;
        package->add_bundle_parts(bundle_files, *bundles, name, sources.property_preferences,
                                  sources.part_hook);
    } else if (!add_listed_part(manager, *package, name)) {
        make_delete(a, package);
        return nullptr;
    }
    return package;
}

// Replaces the whole order instead of adding to it, so a count of 0 hands over an empty one. Ids
// past PropertyPreferences::MAX_IDS are dropped from the end, which keeps the most preferred.
void set_property_preference_order(ExplodedDatabase *loose, const IdString64 *ids, u32 count) {
    if (!loose) return;
    PropertyPreferences preferences{};
    for (u32 i = 0; i < count && i < PropertyPreferences::MAX_IDS; ++i)
        preferences.ids[preferences.count++] = ids[i].id();
    loose->set_property_preference_order(preferences);
}

// Unloading does not free the object: destroy_package must follow. The allocator is not used.
void unload_package(Allocator &, ResourcePackage *package) {
    if (package) package->unload();
}

void destroy_package(Allocator &a, ResourcePackage *package) {
    make_delete(a, package);
}

void release_deferred_unloads(ResourceManager &manager) {
    manager.release_all_deferred();
}

// The list comes from the default allocator, not one chosen by the caller, which is why
// destroy_dlc_list takes no allocator and names the same one.
DLCList *create_dlc_list(ThreadManager &thread_manager, const char *data_directory) {
    return make_new<DLCList>(memory_globals::default_allocator(), thread_manager, data_directory);
}

void destroy_dlc_list(DLCList *list) {
    make_delete(memory_globals::default_allocator(), list);
}

} // namespace tarrowen::resource_system
