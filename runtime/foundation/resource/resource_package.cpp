/*
 * Loads a named group of resources through the resource manager and later gives it back. In bundle
 * mode `load` requests the bundles' tables of contents behind a fence; once it passes, the tables
 * are merged into one list per part and the resources are requested behind a second fence. A loose
 * package starts at that second step. `has_loaded` polls through these steps, while `flush` and
 * `unload` block until pending ones are over. The `held` and `common_held` flags tie both ends
 * together: loading sets them and unloading releases the entries they mark.
 */
#include "foundation/resource/resource_package.h"

#include "foundation/memory/temp_allocator.h"
#include "foundation/resource/bundle.h"
#include "foundation/resource/bundle_database.h"
#include "foundation/resource/common_package_manager.h"
#include "foundation/resource/package_part_hook.h"
#include "foundation/resource/resource_database.h"
#include "foundation/resource/resource_loader.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

namespace tarrowen {

ResourcePackagePart::ResourcePackagePart(Allocator &allocator_, ResourceManager *manager_, u32 name_)
    : allocator(&allocator_), manager(manager_), name(name_), resources(allocator_),
      common_packages(allocator_), held(allocator_), common_held(allocator_), bundle_resources(allocator_),
      bundle_common_packages(allocator_), withheld(allocator_), property_preferences(), bundle(nullptr) {}

ResourcePackagePart::~ResourcePackagePart() {
    make_delete(*allocator, bundle);
}

// Call it once per part, since the pointer is overwritten without deleting an earlier bundle. The
// preferences only wait here: `collect_bundle_contents` hands them to the bundle.
void ResourcePackagePart::bind_bundle(FileSystem *file_system, const char *path, const char *stream_path,
                                      u64 package_id, const PropertyPreferences &preferences) {
    bundle = make_new<Bundle>(*allocator, file_system, path, stream_path, package_id);
    property_preferences = preferences;
}

ResourcePackage::ResourcePackage(Allocator &backing, ResourceManager *manager_, u32 name_)
    : allocator("ResourcePackage", backing), manager(manager_), name(name_), from_bundles(0), state(CREATED),
      fence(NO_FENCE), parts(backing) {}

ResourcePackage::~ResourcePackage() {
    if (state != CREATED && state != UNLOADED) unload();
    // The parts and their lists live in `allocator`, a member, so they must go here in the body,
    // before the members are destroyed.
    for (ResourcePackagePart *part : parts)
        make_delete(allocator, part);
}

ResourcePackagePart *ResourcePackage::add_part() {
    ResourcePackagePart *part = make_new<ResourcePackagePart>(allocator, allocator, manager, name);
    parts.push_back(part);
    return part;
}

ResourcePackagePart *ResourcePackage::add_loose_part() {
    return add_part();
}

ResourcePackagePart *ResourcePackage::add_bundle_part() {
    from_bundles = 1;
    return add_part();
}

// With bundles a, b, c in the database's list, front insertion gives the parts c, b, a, and a
// resource in both a and c is then taken from c.
void ResourcePackage::add_bundle_parts(FileSystem *file_system, const BundleDatabase &database,
                                       const IdString64 &package_id, const PropertyPreferences &preferences,
                                       PackagePartHook *hook) {
    from_bundles = 1;
    if (const Array<BundleRecord> *bundles = database.find_package(package_id)) {
        for (const BundleRecord &record : *bundles) {
            ResourcePackagePart *part = make_new<ResourcePackagePart>(allocator, allocator, manager, name);
            part->bind_bundle(file_system, record.path.c_str(), record.stream_path.c_str(), package_id.id(),
                              preferences);
            // The bundle listed last loads first: a newer bundle overrides older ones.
            parts.insert(parts.begin(), part);
        }
    }
    if (hook) hook->add_parts(name, package_id, preferences, *this, parts);
    // Checked after the hook, so a package that no bundle holds still passes when the hook
    // supplies a part.
    if (parts.empty())
        fatal_error(
            "Resource '%s' was not found!\n%s", package_id.to_string(),
            "Make sure that you have all game files by <VERIFY INTEGRITY OF GAME FILES...> in steam.");
}

void ResourcePackage::load() {
    if (state == UNLOADED) {
        // Bundle parts list their contents again; a loose part's list is its creator's.
        for (ResourcePackagePart *part : parts) {
            if (!part->bundle) continue;
            // `collect_bundle_contents` appends to these lists, so entries left from the previous
            // load would be requested again.
            part->resources.clear();
            part->common_packages.clear();
        }
    } else if (state != CREATED) {
        logging::log(LOG_WARNING, "ResourcePackage",
                     temp_printf("%s.package: already loading or loaded", IdString32(name).to_string()));
        return;
    }
    // A loose part's lists are already filled, so there is no table to read and the package goes
    // straight to QUEUED.
    if (!from_bundles) {
        queue_resources();
        return;
    }
    // The requests keep pointers into the parts, so these lists must not be touched, nor the parts
    // deleted, until the fence has passed.
    for (ResourcePackagePart *part : parts)
        manager->load_bundle_contents(name, part->bundle, &part->bundle_resources,
                                      &part->bundle_common_packages, &part->withheld);
    fence = manager->insert_fence();
    state = READING_CONTENTS;
}

// Turns the tables into load lists. If part 0 lists A and B and part 1 lists B and C, part 0 loads
// A and B and part 1 only C; were C withheld by part 0, part 1 would load nothing.
void ResourcePackage::collect_bundle_contents() {
    manager->wait_for_fence(fence);
    fence = NO_FENCE;
    TempAllocator2048 temp;
    HashSet<ResourceId, ResourceIdHash> seen(temp);
    for (ResourcePackagePart *part : parts) {
        // An explicit list stays as its creator filled it, but the bundle's table still enters
        // `seen` below and so blocks later parts.
        if (!part->explicit_list)
            for (const ResourceId &r : part->bundle_resources)
                if (seen.find(r) == HASH_MAP_END) part->resources.push_back(r);
        for (const ResourceId &r : part->bundle_common_packages)
            if (seen.find(r) == HASH_MAP_END) part->common_packages.push_back(r);
        // Entered only after this part's own lists are built, so what a part withholds blocks
        // later parts but not itself. Indexing alone inserts the key; no value is needed.
        for (const ResourceId &r : part->bundle_resources)
            seen[r];
        for (const ResourceId &r : part->bundle_common_packages)
            seen[r];
        for (const auto &w : part->withheld)
            seen[w.key];
        if (part->bundle) part->bundle->set_property_preferences(part->property_preferences);
        part->bundle_resources.clear();
        part->bundle_common_packages.clear();
        part->withheld = HashSet<ResourceId, ResourceIdHash>(allocator);
    }
    state = QUEUEING;
    queue_resources();
}

// Without a loader or a source every loose resource counts as missing: it is logged and skipped,
// and the load still completes without it.
bool ResourcePackage::can_load(const ResourceId &r) {
    if (from_bundles) return true;
    ResourceDatabase *loose = manager->loader ? manager->loader->source : nullptr;
    return loose && loose->has_resource(r.type, r.name);
}

void ResourcePackage::log_missing(const ResourceId &r) {
    logging::log_error("ResourcePackage",
                       temp_printf("%s.package: Failed loading `%s` named `%s`", IdString32(name).to_string(),
                                   r.type.to_string(), r.name.to_string()));
}

void ResourcePackage::queue_resources() {
    // Sized before any request refers to them: completions write into these flags.
    for (ResourcePackagePart *part : parts) {
        part->held.clear();
        part->held.resize(part->resources.size());
        part->common_held.clear();
        part->common_held.resize(part->common_packages.size());
    }
    // All common packages are requested before any part's resources. Their flag is set right after
    // the call, whereas `held` is left to the request.
    for (ResourcePackagePart *part : parts)
        for (u32 i = 0; i < part->common_packages.size(); ++i) {
            const ResourceId &r = part->common_packages[i];
            if (!can_load(r)) {
                log_missing(r);
                continue;
            }
            manager->common_packages->load_package(r.name);
            part->common_held[i] = 1;
        }
    for (ResourcePackagePart *part : parts)
        for (u32 i = 0; i < part->resources.size(); ++i) {
            const ResourceId &r = part->resources[i];
            if (can_load(r))
                manager->load(name, r.type, r.name, part->bundle, &part->held[i]);
            else
                log_missing(r);
        }
    fence = manager->insert_fence();
    state = QUEUED;
}

bool ResourcePackage::common_packages_loaded() {
    for (ResourcePackagePart *part : parts)
        for (u32 i = 0; i < part->common_packages.size(); ++i)
            if (part->common_held[i] && !manager->common_packages->update(part->common_packages[i].name))
                return false;
    return true;
}

// Fence n has passed once `completed_fences` exceeds n: fence 5 is pending at 5 and done at 6.
// NO_FENCE is the largest u32, so it never compares as passed.
bool ResourcePackage::has_loaded() {
    // LOADED covers only the package's own resources; the common packages can still be loading, so
    // they are asked on every poll.
    if (state == LOADED || state == FLUSHED) return common_packages_loaded();
    // Also false while no fence is pending.
    if (fence >= manager->completed_fences) return false;
    if (state == READING_CONTENTS) {
        collect_bundle_contents();
        return false;
    }
    if (state == QUEUED) {
        finish_loading();
        return common_packages_loaded();
    }
    return false;
}

// Blocks until the package's own resources are in, but does not wait for common packages. From
// READING_CONTENTS it waits twice: collecting waits for the tables and leaves the state QUEUED,
// then the resources' fence is awaited.
void ResourcePackage::finish_loading() {
    if (state == READING_CONTENTS) collect_bundle_contents();
    if (state != QUEUED) return;
    manager->wait_for_fence(fence);
    fence = NO_FENCE;
    state = LOADED;
}

// Closes only: the objects stay with their parts, because `unload` still passes them to the
// manager and a later `load` reads from them again.
void ResourcePackage::close_bundles() {
    for (ResourcePackagePart *part : parts)
        if (part->bundle) part->bundle->close();
}

void ResourcePackage::flush() {
    if (state != READING_CONTENTS && state != QUEUED && state != LOADED) return;
    finish_loading();
    for (ResourcePackagePart *part : parts)
        for (u32 i = 0; i < part->common_packages.size(); ++i)
            if (part->common_held[i]) manager->common_packages->flush(part->common_packages[i].name);
    for (ResourcePackagePart *part : parts)
        for (const ResourceId &r : part->resources) {
            ScopedLock l(manager->lock);
            ResourceTypeEntry *t = manager->find_type(r.type.id());
            if (!t) {
                logging::log(
                    LOG_WARNING, "ResourceManager",
                    temp_printf(
                        "Ignoring resource lookup for unknown resource type `#ID[%016llx].#ID[%016llx]`",
                        (unsigned long long)r.name.id(), (unsigned long long)r.type.id()));
                continue;
            }
            if (!t->callbacks.flush) continue;
            // A resource that was never recorded gets an entry without data, as any lookup by name
            // would make.
            const ResourceEntry &e = t->resources[r.name];
            if (e.data) t->callbacks.flush(t->callbacks.user_data, e.data, &r.name, manager);
        }
    state = FLUSHED;
    // Every resource is read: the bundles are not needed any more.
    if (from_bundles) close_bundles();
}

void ResourcePackage::unload() {
    if (state == CREATED || state == UNLOADED) return;
    // The loader thread may still be writing into the parts, so the tables have to be awaited.
    // This also requests the resources; the state is then QUEUED and the loop below cancels them.
    if (state == READING_CONTENTS) collect_bundle_contents();

    // A request stopped before it took a reference leaves its flag clear.
    if (state != FLUSHED)
        for (ResourcePackagePart *part : parts)
            for (const ResourceId &r : part->resources)
                manager->cancel_load(r.type, r.name, fence);
    // A request can have set its flag before the cancel reached it; only after the fence are the
    // flags final.
    if (state == QUEUED) {
        manager->wait_for_fence(fence);
        fence = NO_FENCE;
    }
    state = FLUSHED;
    if (from_bundles) close_bundles();

    // The renderer must be done with the resources before they go.
    if (manager->context_provider.sync) manager->context_provider.sync(manager->context_provider.context);

    // Every request has completed: the flags say what this package holds. Whether a resource is
    // loaded says nothing about who holds it.
    for (ResourcePackagePart *part : parts)
        for (u32 i = 0; i < part->resources.size(); ++i) {
            if (!part->held[i]) continue;
            part->held[i] = 0;
            manager->unload(part->resources[i].type, part->resources[i].name, part->bundle);
        }
    for (ResourcePackagePart *part : parts)
        for (u32 i = 0; i < part->common_packages.size(); ++i) {
            if (!part->common_held[i]) continue;
            part->common_held[i] = 0;
            manager->common_packages->unload_package(part->common_packages[i].name);
        }
    state = UNLOADED;
}

bool ResourcePackage::find_locked_resources(Array<u64> *names) {
    bool found = false;
    for (ResourcePackagePart *part : parts)
        for (const ResourceId &r : part->resources) {
            ScopedLock l(manager->lock);
            const ResourceEntry *e = manager->find_entry(r.type, r.name);
            // Only a resource whose last reference this package holds would go.
            if (!e || !e->data || e->ref_count > 1) continue;
            // Locks are looked up by the address of the data, not by the resource's name.
            if (!manager->is_locked(u64(uintptr_t(e->data)))) continue;
            if (!names) return true;
            found = true;
            names->push_back(r.name.id());
        }
    return found;
}

bool ResourcePackage::has_locked_resources() {
    return find_locked_resources(nullptr);
}

void ResourcePackage::get_locked_resources(Array<u64> &names) {
    find_locked_resources(&names);
}

} // namespace tarrowen
