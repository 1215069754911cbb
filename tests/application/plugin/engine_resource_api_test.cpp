/*
 * Drives the resource, stream and file system tables that plug-ins receive against a real resource
 * manager, loader and file queue. The base fixture writes loose data to a temporary directory,
 * builds database, loader and manager over it, and hands the manager to PluginManager before it
 * asks for the tables. The stream fixture adds a bundle on top of that. Loads are queued, so the
 * tests put a fence behind them and flush or wait before they look. What the plug-in side
 * allocates comes from one plug-in allocator, whose total must be back at zero when a test ends.
 */
#include "application/plugin/engine_api.h"
#include "application/plugin/engine_api_query.h"
#include "application/plugin/file_api.h"
#include "application/plugin/plugin_api.h"
#include "application/plugin/plugin_manager.h"
#include "application/plugin/resource_manager_api.h"
#include "foundation/collection/array.h"
#include "foundation/config/global_allocators.h"
#include "foundation/io/file_queue_fixture.h"
#include "foundation/resource/bundle.h"
#include "foundation/resource/exploded_database.h"
#include "foundation/resource/resource_loader.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/log_capture.h"
#include "game_data/exploded_database_writer.h"
#include "support/bundle_writer.h"
#include "support/crash_capture.h"
#include "support/test_file_system.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace tarrowen::test {
using namespace game_data;
namespace {

const IdString64 THING("thing"), PLUGIN_TYPE("plugin_type");
constexpr u32 PACKAGE = 0x77;

// What the plug-in's callbacks received.
struct PluginCalls {
    std::vector<uint64_t> loaded_names;
    // The last argument of each flush call, kept to compare with the manager that was passed in.
    std::vector<void *> flushed_managers;
    int online = 0;
};

// Without a destroy callback the engine gives the data back to the type's allocator.
void *plugin_load(void *user, uint64_t name_id, void *, void *allocator, void *) {
    static_cast<PluginCalls *>(user)->loaded_names.push_back(name_id);
    // The block has to come from the allocator passed in, because that is where the engine returns
    // it. Its eight bytes stay unwritten: the tests look at the arguments of the call, not at the
    // data.
    return static_cast<Allocator *>(allocator)->allocate(8, 8).pointer;
}

// A plug-in's view of the engine over a real resource manager, with "thing" 1..3 as loose data
// and thing 9 in a bundle whose stream file holds counting bytes.
class PluginResourceApiTest : public FileQueueTest {
protected:
    // Builds from the bottom up: the data files and the index have to be on disk before the
    // database opens the directory, and the manager has to exist before PluginManager is given it.
    void SetUp() override {
        FileQueueTest::SetUp();
        ExplodedDatabaseFixture f;
        for (uint64_t name = 1; name <= 3; ++name) {
            // The fourth value ties the entry to its data file: thing 2 gets 0x102, and the file
            // written under 0x102 holds the text "thing 2".
            f.entries.push_back({THING.id(), name, 0, 0x100 + name, 0});
            ExplodedDatabaseFixture::write_data(dir, 0x100 + name, "thing " + std::to_string(name));
        }
        f.entries.push_back({PLUGIN_TYPE.id(), 5, 0, 0x105, 0});
        ExplodedDatabaseFixture::write_data(dir, 0x105, "plugin data");
        // The entries were pushed by hand, things first and the plug-in type last, so they are put
        // in order once all are there and before they are written.
        f.sort();
        f.write(dir);
        database = std::make_unique<ExplodedDatabase>(dir.path.c_str(), memory_globals::default_allocator());
        loader = std::make_unique<ResourceLoader>(*manager, database.get());
        resources = std::make_unique<ResourceManager>(loader.get(), nullptr);
        // Only "thing" is registered here. "plugin_type" has data on disk but no type yet, so that
        // a test can register it through the plug-in table.
        resources->register_type("thing");
        PluginManager::setup_resources(resources.get());
        api = static_cast<ResourceManagerApi *>(get_engine_api(RESOURCE_MANAGER_API_ID));
        allocators = static_cast<AllocatorApi *>(get_engine_api(ALLOCATOR_API_ID));
        plugin_allocator = allocators->make_plugin_allocator("plugin_resources");
        // A copy of the real table in which only allocate is replaced. It can be paired with the
        // real plugin_allocator, so a call made with it fails for want of memory and for no other
        // reason.
        failing = *allocators;
        failing.allocate = [](EngineAllocator *, uint64_t, uint32_t) -> void * { return nullptr; };
    }
    // The total is read while the plug-in allocator still exists. Then PluginManager lets go of
    // the manager before that is deleted, and manager, loader and database go in reverse order of
    // construction, since each was built on a pointer to the next.
    void TearDown() override {
        EXPECT_EQ(allocators->total_allocated(plugin_allocator), 0u)
            << "the plug-in's memory is all given back";
        allocators->destroy_plugin_allocator(plugin_allocator);
        PluginManager::shutdown_resources();
        PluginManager::state = {};
        resources.reset();
        loader.reset();
        database.reset();
        FileQueueTest::TearDown();
    }

    // The null bundle makes these loads come from the loose data. The fence and the flush finish
    // the queued work, so a caller can look the things up as soon as this returns.
    void load_things() {
        for (uint64_t name = 1; name <= 3; ++name)
            resources->load(PACKAGE, THING, IdString64(name), nullptr);
        resources->insert_fence();
        resources->flush();
    }
    void unload_things() {
        for (uint64_t name = 1; name <= 3; ++name)
            resources->unload(THING, IdString64(name), nullptr);
    }
    // Lists a type through the plug-in table and returns a sorted copy, so that tests don't depend
    // on the order of the listing. The caller owns the list it gets back, and this helper does
    // both halves of giving it up.
    std::vector<u64> listed(uint64_t type) {
        auto *list = static_cast<Array<u64> *>(api->list_resources(allocators, plugin_allocator, type));
        EXPECT_NE(list, nullptr);
        // ASSERT macros return without a value and can't be used in a function that returns one,
        // so the null case leaves by hand.
        if (!list) return {};
        const u64 *data = static_cast<const u64 *>(api->array_data(list));
        std::vector<u64> out(data, data + api->array_size(list));
        // The array object itself lives in plug-in memory, so it is taken apart in two steps: the
        // destructor gives up the elements, then deallocate returns the object. Leaving out either
        // would show as a total above zero in TearDown. The ids were copied out before this.
        list->~Array<u64>();
        allocators->deallocate(plugin_allocator, list);
        std::sort(out.begin(), out.end());
        return out;
    }

    std::unique_ptr<ExplodedDatabase> database;
    std::unique_ptr<ResourceLoader> loader;
    std::unique_ptr<ResourceManager> resources;
    ResourceManagerApi *api = nullptr;
    AllocatorApi *allocators = nullptr;
    AllocatorApi failing;
    EngineAllocator *plugin_allocator = nullptr;
};

// The change count moves by one for each load and again for each unload: three loads make it 3,
// three unloads make it 6. It never goes back, so a plug-in can compare it with an earlier value
// to notice changes.
TEST_F(PluginResourceApiTest, LooksUpWhatTheManagerHolds) {
    EXPECT_EQ(api->resource_change_count(), 0u);
    EXPECT_TRUE(listed(THING.id()).empty()) << "a type without resources lists nothing, not null";
    EXPECT_FALSE(api->can_get("thing", "x"));

    load_things();
    EXPECT_EQ(api->resource_change_count(), 3u);
    EXPECT_EQ(listed(THING.id()), (std::vector<u64>{1, 2, 3}));
    EXPECT_TRUE(listed(IdString64("unknown").id()).empty());
    EXPECT_TRUE(api->can_get_by_id(THING.id(), 2));
    EXPECT_FALSE(api->can_get_by_id(THING.id(), 4));
    EXPECT_STREQ(static_cast<const char *>(api->get_by_id(THING.id(), 2)), "thing 2");
    // The table returns the manager's own pointer, not a copy, so it is good only while the
    // resource stays loaded.
    EXPECT_EQ(api->get_by_id(THING.id(), 1), resources->find(THING, IdString64(u64(1))));

    // The type has three things loaded here, so the null comes from the failed allocation. An
    // empty type gives an empty list instead.
    EXPECT_EQ(api->list_resources(&failing, plugin_allocator, THING.id()), nullptr);
    EXPECT_EQ(api->open_stream(&failing, plugin_allocator, "thing", "x"), nullptr);
    unload_things();
    EXPECT_EQ(api->resource_change_count(), 6u);
}

// Where can_get answers false, get treats a missing resource as fatal, so a plug-in must ask first
// when it isn't sure. The call runs inside the crash capture, which keeps the report for the
// checks on its text.
TEST_F(PluginResourceApiTest, GettingAResourceThatIsNotLoadedEndsTheProcess) {
    CrashCapture crash;
    crash.exit_code_of([&] { api->get("thing", "missing"); });
    ASSERT_FALSE(crash.reports.empty());
    EXPECT_NE(crash.reports[0].message.find("Resource not loaded, type: `"), std::string::npos)
        << crash.reports[0].message;
}

TEST_F(PluginResourceApiTest, APluginTypeGetsForwardersForItsOwnCallbacksOnly) {
    PluginCalls calls;
    // Only the address of this variable matters: it shows that the pointer is carried over
    // unchanged. Nothing may allocate through it.
    int type_allocator_stand_in;
    // Zeroed, so every callback not set below is null. The checks on destroy and bring_offline
    // rely on that: a null callback must stay null and not become a forwarder to nothing.
    PluginResourceType record = {};
    record.user_data = &calls;
    record.load = plugin_load;
    record.bring_online = [](void *user, void *) { ++static_cast<PluginCalls *>(user)->online; };
    record.flush = [](void *user, void *, void *manager) {
        static_cast<PluginCalls *>(user)->flushed_managers.push_back(manager);
    };
    record.allocator = reinterpret_cast<EngineAllocator *>(&type_allocator_stand_in);
    record.alignment = 32;
    // The result is the callbacks entry the manager itself uses, so the change to c->allocator
    // further down takes effect for the load that follows.
    auto *c = static_cast<ResourceTypeCallbacks *>(
        api->register_resource_type_with_callbacks("plugin_type", &record));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->destroy, nullptr);
    EXPECT_EQ(c->bring_offline, nullptr);
    EXPECT_EQ(reinterpret_cast<void *>(c->allocator), &type_allocator_stand_in);
    EXPECT_EQ(c->alignment, 32u);
    EXPECT_EQ(api->register_resource_type("plugin_type"), c) << "a known type is found, not added";
    // The type's allocator is a stand-in: the load goes through the forwarder only.
    c->allocator = &resources->allocator;

    resources->load(PACKAGE, PLUGIN_TYPE, IdString64(u64(5)), nullptr);
    resources->insert_fence();
    resources->flush();
    EXPECT_EQ(calls.loaded_names, std::vector<uint64_t>{5}) << "the name id itself";
    EXPECT_EQ(calls.online, 1);
    const IdString64 name(u64(5));
    c = &resources->find_type(PLUGIN_TYPE.id())->callbacks;
    // The engine's flush takes four arguments and the plug-in's takes three. Calling it by hand
    // shows that the forwarder passes the manager as the last one and leaves the name out.
    c->flush(c->user_data, &calls, &name, resources.get());
    EXPECT_EQ(calls.flushed_managers, std::vector<void *>{resources.get()}) << "the key is dropped";
    // With no destroy callback set, this returns the eight bytes from plugin_load to
    // resources->allocator, the allocator put in place above.
    resources->unload(PLUGIN_TYPE, name, nullptr);
}

// The table has room for 64 plug-in types. The count goes back to zero in shutdown_resources, so
// the full table doesn't carry over into the next test.
TEST_F(PluginResourceApiTest, ThePluginTypeTableRefusesA65thType) {
    PluginResourceType record = {};
    // The names run from type_0 to type_63 and have to differ: a name that is already known is
    // found again and would take no new slot.
    for (int i = 0; i < 64; ++i)
        ASSERT_NE(api->register_resource_type_with_callbacks(("type_" + std::to_string(i)).c_str(), &record),
                  nullptr);
    LogCapture log;
    EXPECT_EQ(api->register_resource_type_with_callbacks("one_too_many", &record), nullptr);
    EXPECT_NE(log.text().find("`one_too_many`"), std::string::npos) << log.text();
    ScopedLock l(resources->lock);
    // A refused type must not be left half registered, so the manager is asked directly as well.
    EXPECT_EQ(resources->find_type(IdString64("one_too_many").id()), nullptr);
}

class PluginStreamApiTest : public PluginResourceApiTest {
protected:
    void SetUp() override {
        PluginResourceApiTest::SetUp();
        BundleFixture f;
        f.entries = {{THING.id(), 9}};
        // The stream part of thing 9 is 40 bytes long and starts at byte 100 of the stream file,
        // so position 10 in the stream is byte 110 of the file.
        f.records = {{THING.id(), 9, 100, {{0, "bundled", 40}}}};
        dir.write("b.bundle", f.file());
        // The file is longer than the part in use, bytes 100 to 139 of 200. Counting content makes
        // a read from the wrong offset show up as wrong bytes.
        dir.write("b.bundle.stream", counting_bytes(200));
        bundle = std::make_unique<Bundle>(&fs, "b.bundle", "b.bundle.stream", 0x77);
        Array<ResourceId> list(memory_globals::default_allocator()),
            commons(memory_globals::default_allocator());
        HashSet<ResourceId, ResourceIdHash> withheld(memory_globals::default_allocator());
        resources->load_bundle_contents(PACKAGE, bundle.get(), &list, &commons, &withheld);
        // The first wait lets the bundle's contents finish before thing 9 is requested from it,
        // and the second lets that load finish before a test opens the stream.
        resources->wait_for_fence(resources->insert_fence());
        resources->load(PACKAGE, THING, IdString64(u64(9)), bundle.get());
        resources->wait_for_fence(resources->insert_fence());
        files = static_cast<FileQueueApi *>(get_engine_api(FILE_QUEUE_API_ID));
        archives = static_cast<InputArchiveApi *>(get_engine_api(INPUT_ARCHIVE_API_ID));
    }
    // The unload names the bundle, so it runs while the bundle is still alive. The base class goes
    // last because it deletes the manager that the unload needs.
    void TearDown() override {
        resources->unload(THING, IdString64(u64(9)), bundle.get());
        bundle.reset();
        PluginResourceApiTest::TearDown();
    }

    std::unique_ptr<Bundle> bundle;
    FileQueueApi *files = nullptr;
    InputArchiveApi *archives = nullptr;
};

TEST_F(PluginStreamApiTest, ReadsAStreamThroughAnArchive) {
    void *stream = api->open_stream_by_id(allocators, plugin_allocator, THING.id(), 9);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(files->stream_size(stream), 40u);
    // A failed archive leaves the stream usable: the next call makes one from the same stream.
    EXPECT_EQ(files->make_input_archive(stream, &failing, plugin_allocator), nullptr);
    void *archive = files->make_input_archive(stream, allocators, plugin_allocator);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archives->size(archive), 40u);
    // Archive positions count from the start of the stream, so this is 0 although the data starts
    // at byte 100 of the file.
    EXPECT_EQ(static_cast<InputArchive *>(archive)->position, 0u);
    archives->set_position(archive, 10);
    char bytes[5];
    archives->read(archive, bytes, sizeof bytes);
    EXPECT_EQ(std::string(bytes, 5), counting_bytes(200).substr(110, 5));
    // The reader under the archive stands at the archive's position once flushed.
    archives->set_position(archive, 20);
    // The reader under the archive counts from the start of the file, so archive position 20
    // appears as 100 + 20 = 120.
    auto *reader = static_cast<InputBuffer *>(archives->flush(archive));
    auto *readers = static_cast<StreamReaderApi *>(get_engine_api(STREAM_READER_API_ID));
    EXPECT_EQ(readers->position(reader), 120u);
    // ensure may make more bytes available than asked for, hence the comparison with at least 2.
    // It comes before the cursor is read, so that there are bytes to look at.
    ASSERT_GE(readers->ensure(reader, 2), 2u);
    EXPECT_EQ(*static_cast<const char *>(readers->cursor(reader)), counting_bytes(200)[120]);
    // The archive goes before the stream it was made from, and both get the same allocator pair
    // they were made with.
    files->destroy_input_archive(archive, allocators, plugin_allocator);
    api->close_stream(stream, allocators, plugin_allocator);

    // A stream given up unread.
    stream = api->open_stream_by_id(allocators, plugin_allocator, THING.id(), 9);
    files->release(stream);
    api->close_stream(stream, allocators, plugin_allocator);
}

using PluginFileSystemApi = WithGlobalAllocators;

// These calls need no resource manager, so the fixture sets up just the global allocators. The
// root starts out empty, so make_tree has to create "a" as well as "a/b". Destroying a null file
// system is allowed and does nothing.
TEST_F(PluginFileSystemApi, MakesTreesBelowItsRoot) {
    TempDirectory dir;
    auto *api = static_cast<FileSystemApi *>(get_engine_api(FILE_SYSTEM_API_ID));
    void *file_system = api->make_file_system(dir.path.c_str());
    ASSERT_NE(file_system, nullptr);
    EXPECT_FALSE(api->exists(file_system, "a/b"));
    api->make_tree(file_system, "a/b");
    EXPECT_TRUE(api->exists(file_system, "a/b"));
    api->destroy_file_system(file_system);
    api->destroy_file_system(nullptr);
}

} // namespace
} // namespace tarrowen::test
