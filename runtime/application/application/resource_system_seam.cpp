/*
 * Functions that would make something log a line and return null, so their destroy, unload and
 * shutdown counterparts receive nothing to free and have empty bodies. The hook pair is different:
 * it logs nothing and works on the caller's own array. No state is kept between calls.
 */
#include "application/application/resource_system_seam.h"

#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

namespace tarrowen::resource_system {

namespace {

// `what` completes the sentence, so callers pass a noun phrase: "resource loader" ends the line
// with "resource loader skipped".
void skipped(const char *what) {
    logging::log(LOG_INFO, "Application", temp_printf("Resource loading is not available: %s skipped", what));
}

} // namespace

BundleDatabase *open_bundle_database(Allocator &, FileClient &) {
    skipped("bundle database");
    return nullptr;
}

void destroy_bundle_database(Allocator &, BundleDatabase *) {}

ExplodedDatabase *create_loose_database(Allocator &, const char *, void **) {
    skipped("loose resource database");
    return nullptr;
}

void destroy_loose_database(Allocator &, ExplodedDatabase *) {}

ResourceLoader *create_resource_loader(Allocator &, ThreadManager &, BundleDatabase *, ExplodedDatabase *) {
    skipped("resource loader");
    return nullptr;
}

void shutdown_resource_loader(ResourceLoader *) {}

void destroy_resource_loader(Allocator &, ResourceLoader *) {}

// The array's length is part of the parameter type, so the loop covers exactly RESOURCE_HOOK_COUNT
// slots, and an uninitialised array comes back all null.
void create_resource_hooks(Allocator &, void *(&hooks)[RESOURCE_HOOK_COUNT]) {
    for (void *&hook : hooks)
        hook = nullptr;
}

void destroy_resource_hooks(Allocator &, void *(&hooks)[RESOURCE_HOOK_COUNT]) {
    for (void *&hook : hooks)
        hook = nullptr;
}

ResourcePackage *load_package(Allocator &, ResourceManager &, BundleDatabase *, FileClient *,
                              IdString64 name) {
    // `skipped` formats this text a second time, so the inner temp_printf result must stay
    // readable while the outer one is built.
    skipped(temp_printf("package %s", name.to_string()));
    return nullptr;
}

void unload_package(Allocator &, ResourcePackage *) {}

void destroy_package(Allocator &, ResourcePackage *) {}

void release_deferred_unloads(ResourceManager &) {}

DLCList *create_dlc_list(ThreadManager &, const char *) {
    skipped("installed content scan");
    return nullptr;
}

void destroy_dlc_list(DLCList *) {}

} // namespace tarrowen::resource_system
