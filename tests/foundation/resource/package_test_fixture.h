#pragma once

#include "foundation/io/file_queue_fixture.h"
#include "foundation/resource/bundle.h"
#include "foundation/resource/bundle_database.h"
#include "foundation/resource/common_package_manager.h"
#include "foundation/resource/package_part_hook.h"
#include "foundation/resource/package_resource.h"
#include "foundation/resource/resource_database.h"
#include "foundation/resource/resource_loader.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/resource/resource_package.h"
#include "support/bundle_database_writer.h"
#include "support/bundle_writer.h"

#include <map>
#include <memory>

namespace tarrowen::test {

const IdString64 THING("thing"), PACKAGE_TYPE("package");

// What the "thing" type's callbacks saw. A thing is its compiled bytes as text; bytes that hold
// "refused" are refused.
struct ThingCalls {
    int loads = 0, destroys = 0;
    std::map<u64, int> flushes; // by name id
};

inline void *load_thing(void *user_data, const IdString64 *, InputArchive &archive, Allocator &a, void *) {
    ++static_cast<ThingCalls *>(user_data)->loads; // read on the main thread after the result is collected
    const u32 size = u32(archive.remaining());
    char *data = static_cast<char *>(a.allocate(size + 1, 4).pointer);
    archive.read(data, size);
    data[size] = 0;
    // A thing whose bytes say so is refused, as a type refuses data it cannot use.
    if (strstr(data, "refused")) {
        a.deallocate(data);
        return nullptr;
    }
    return data;
}

inline void destroy_thing(void *user_data, void *data, Allocator &a, void *) {
    ++static_cast<ThingCalls *>(user_data)->destroys;
    a.deallocate(data);
}

inline void flush_thing(void *user_data, void *, const IdString64 *name, ResourceManager *) {
    ++static_cast<ThingCalls *>(user_data)->flushes[name->id()];
}

// Records the parts each bundle package had when the hook ran.
struct RecordingPartHook : PackagePartHook {
    void add_parts(u32, const IdString64 &package_id, const PropertyPreferences &, ResourcePackage &,
                   Array<ResourcePackagePart *> &parts) override {
        seen.push_back({package_id.id(), parts.size()});
    }
    std::vector<std::pair<u64, u32>> seen;
};

// A resource manager with its loader thread over the file queue, the types "thing" and "package",
// and bundles and loose data written into the scratch directory.
class PackageTest : public FileQueueTest {
protected:
    void TearDown() override {
        resources.reset();
        loader.reset();
        FileQueueTest::TearDown();
    }

    // `loose` is null for bundles.
    void start(ResourceDatabase *loose = nullptr) {
        loader = std::make_unique<ResourceLoader>(*manager, loose);
        resources = std::make_unique<ResourceManager>(loader.get(), nullptr);
        ResourceTypeCallbacks &t = resources->register_type("thing");
        t.user_data = &calls;
        t.load = load_thing;
        t.destroy = destroy_thing;
        t.flush = flush_thing;
        ResourceTypeCallbacks &p = resources->register_type("package");
        p.load = package_resource::load;
        p.destroy = package_resource::destroy;
        resources->common_packages->sources = {&fs, &database, {}, &hook};
    }

    // A bundle whose things hold "<name> <label>"; only entries of mode 0 get a record.
    void write_bundle(const std::string &file, const std::vector<BundleFixture::Entry> &entries,
                      const std::string &label, const std::string &big = "") {
        BundleFixture f;
        f.entries = entries;
        for (const BundleFixture::Entry &e : entries)
            if (e.mode == Bundle::MODE_RESOURCE)
                f.records.push_back(
                    {e.type, e.name, 0, {{0, big.empty() ? std::to_string(e.name) + " " + label : big}}});
        dir.write(file, f.file());
    }
    // "bundle_database.data" listing, per package, its bundle files in order; then loads it.
    void write_database(const std::vector<std::pair<IdString64, std::vector<std::string>>> &packages) {
        BundleDatabaseFixture f;
        for (const auto &[name, files] : packages) {
            BundleDatabaseFixture::Package p{name.id(), {}};
            for (const std::string &file : files)
                p.records.push_back({file, file + ".stream"});
            f.packages.push_back(p);
        }
        dir.write("bundle_database.data", f.file());
        database.load(&fs);
    }

    std::unique_ptr<ResourcePackage> bundle_package(IdString64 name) {
        auto p = std::make_unique<ResourcePackage>(memory_globals::default_allocator(), resources.get(),
                                                   IdString32(name).id());
        p->add_bundle_parts(&fs, database, name, PropertyPreferences{}, &hook);
        return p;
    }
    std::unique_ptr<ResourcePackage> loose_package(IdString64 name, const std::vector<ResourceId> &list) {
        auto p = std::make_unique<ResourcePackage>(memory_globals::default_allocator(), resources.get(),
                                                   IdString32(name).id());
        ResourcePackagePart *part = p->add_loose_part();
        for (const ResourceId &r : list)
            part->resources.push_back(r);
        return p;
    }

    const char *thing(uint64_t name) {
        return static_cast<const char *>(resources->find(THING, IdString64(name)));
    }
    u32 references(uint64_t name) {
        ScopedLock l(resources->lock);
        const ResourceEntry *e = resources->find_entry(THING, IdString64(name));
        return e ? e->ref_count : 0;
    }
    // Runs frames as the application does until the condition holds.
    template <typename F> bool frames_until(F &&condition) {
        return eventually([&] {
            resources->bring_loaded_online();
            resources->release_deferred();
            return condition();
        });
    }

    ThingCalls calls;
    RecordingPartHook hook;
    BundleDatabase database{memory_globals::default_allocator()};
    std::unique_ptr<ResourceLoader> loader;
    std::unique_ptr<ResourceManager> resources;
};

inline ResourceId thing_id(uint64_t name) {
    return {THING, IdString64(name)};
}

} // namespace tarrowen::test
