/*
 * Follows resources from a load request through the loader thread to being online, and back out
 * through unload. Requests made between two fences form an epoch; a later epoch goes to the loader
 * only once the earlier fence is collected on the main thread. Collecting a result either records
 * the resource or, if it is already there, destroys the duplicate and adds a reference. Further
 * tests cover contexts whose release is delayed by frames, and the stream sources that bundles
 * attach to a resource. The callbacks count what happens in a shared `Calls`, which is read after
 * the results are collected.
 */
#include "foundation/io/file_queue_fixture.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/resource/bundle.h"
#include "foundation/resource/exploded_database.h"
#include "foundation/resource/resource_loader.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/log_capture.h"
#include "game_data/exploded_database_writer.h"
#include "support/bundle_writer.h"
#include "support/fake_resource_context_provider.h"
#include "support/test_file_system.h"

#include <memory>

namespace tarrowen::test {
using namespace game_data;
namespace {

const IdString64 THING("thing"), MISSING_TYPE("nothing");
// Marks requests as one package's; PACKAGE + 1 plays the second package.
constexpr u32 PACKAGE = 0x5151;

IdString64 id(uint64_t name) {
    return IdString64(name);
}

// What the "thing" type's callbacks saw. A thing is a copy of its compiled bytes.
struct Calls {
    int loads = 0, destroys = 0, online = 0, offline = 0;
    std::vector<u32> load_contexts, destroy_contexts; // context numbers; none without a provider
};

// Copies the bytes and adds a terminator, so that tests can compare the data as text. Returning
// null means that no resource is recorded.
void *load_thing(void *user_data, const IdString64 *, InputArchive &archive, Allocator &a, void *context) {
    Calls &calls = *static_cast<Calls *>(user_data);
    ++calls.loads; // the main thread reads the counts only after collecting the result
    if (context) calls.load_contexts.push_back(FakeResourceContextProvider::number(context));
    const u32 size = u32(archive.remaining());
    // An empty resource builds nothing.
    if (size == 0) return nullptr;
    char *data = static_cast<char *>(a.allocate(size + 1, 4).pointer);
    archive.read(data, size);
    data[size] = 0;
    return data;
}

// Also runs for a duplicate result that was read but never went online, so destroys can exceed
// offlines.
void destroy_thing(void *user_data, void *data, Allocator &a, void *context) {
    Calls &calls = *static_cast<Calls *>(user_data);
    ++calls.destroys;
    if (context) calls.destroy_contexts.push_back(FakeResourceContextProvider::number(context));
    a.deallocate(data);
}

class ResourceLoadPipelineTest : public FileQueueTest {
protected:
    void SetUp() override {
        FileQueueTest::SetUp();
        ExplodedDatabaseFixture f;
        // Loose things 1..5; thing 5 is empty.
        for (uint64_t name = 1; name <= 5; ++name) {
            // Data ids run from 0x101 to 0x105, with no properties and no stream.
            f.entries.push_back({THING.id(), name, 0, 0x100 + name, 0});
            ExplodedDatabaseFixture::write_data(dir, 0x100 + name,
                                                name == 5 ? "" : "thing " + std::to_string(name));
        }
        f.sort();
        f.write(dir);
        database = std::make_unique<ExplodedDatabase>(dir.path.c_str(), memory_globals::default_allocator());
        loader = std::make_unique<ResourceLoader>(*manager, database.get());
        resources = std::make_unique<ResourceManager>(loader.get(), nullptr);
        ResourceTypeCallbacks &c = resources->register_type("thing");
        c.user_data = &calls;
        c.load = load_thing;
        c.destroy = destroy_thing;
        // Lambdas without captures, since the callbacks are plain function pointers; the counts
        // are reached through user_data.
        c.bring_online = [](void *u, void *) { ++static_cast<Calls *>(u)->online; };
        c.bring_offline = [](void *u, void *) { ++static_cast<Calls *>(u)->offline; };
    }
    // Goes against the order of construction: the manager uses the loader, the loader uses the
    // database, and the loader also runs on the base fixture's thread manager, which therefore
    // goes last.
    void TearDown() override {
        resources.reset();
        loader.reset();
        database.reset();
        FileQueueTest::TearDown();
    }

    // The lock covers only the lookup. Ask again after a load or unload instead of keeping the
    // pointer; null means not recorded.
    ResourceEntry *entry(uint64_t name) {
        ScopedLock l(resources->lock);
        return resources->find_entry(THING, id(name));
    }
    const char *data(uint64_t name) { return static_cast<const char *>(resources->find(THING, id(name))); }
    // Collects once per frame, as the application does, until the resource is recorded.
    void frames_until_loaded(uint64_t name) {
        // Suits only resources that will be recorded: for a refused or missing one the condition
        // never becomes true and the assertion fails.
        ASSERT_TRUE(eventually([&] {
            resources->bring_loaded_online();
            return resources->can_get(THING, id(name));
        }));
    }

    Calls calls;
    std::unique_ptr<ExplodedDatabase> database;
    std::unique_ptr<ResourceLoader> loader;
    std::unique_ptr<ResourceManager> resources;
};

TEST_F(ResourceLoadPipelineTest, LoadsBringsOnlineAndUnloads) {
    ResourceManager &m = *resources;
    m.load(PACKAGE, THING, id(1), nullptr);
    // Fences are numbered from 0 while completed_fences is a count, so finishing fence 0 makes it
    // 1.
    const u32 fence = m.insert_fence();
    EXPECT_EQ(fence, 0u);
    m.flush();
    EXPECT_EQ(m.completed_fences, 1u);
    EXPECT_STREQ(data(1), "thing 1");
    EXPECT_EQ(entry(1)->ref_count, 1u);
    EXPECT_EQ(calls.online, 1);
    // Recording the resource is one change and removing it below is another, counted both for the
    // manager and for its type.
    EXPECT_EQ(m.change_count, 1u);

    m.unload(THING, id(1), nullptr);
    EXPECT_EQ(entry(1), nullptr);
    EXPECT_EQ(calls.offline, 1);
    EXPECT_EQ(calls.destroys, 1);
    EXPECT_EQ(m.change_count, 2u);
    EXPECT_EQ(m.find_type(THING.id())->change_count, 2u);
}

// What bringing a resource online reads of its data fails naming the resource, as the read on the
// loader thread does: a damaged count found there ended with the archive's words alone.
TEST_F(ResourceLoadPipelineTest, ErrorsBringingOnlineNameTheResourceAndType) {
    // The error context belongs to a thread. Resources are brought online on the thread that calls
    // flush, so this thread needs one of its own.
    error_context::make_thread_error_context(memory_globals::default_allocator());
    logging::add_error_decorator(error_context::print_error_context, nullptr);
    resources->find_type(THING.id())->callbacks.bring_online = [](void *, void *) {
        logging::log_error("Test", "inside online");
    };
    LogCapture log;
    resources->load(PACKAGE, THING, id(2), nullptr);
    resources->insert_fence();
    resources->flush();
    // The decorator reads the context, so it is removed before the context is shut down.
    logging::remove_error_decorator(error_context::print_error_context);
    error_context::shutdown_thread(memory_globals::default_allocator());
    const std::string expected =
        "resource\t" + std::string(id(2).to_string()) + "\ntype\t" + THING.to_string() + "\n";
    EXPECT_NE(log.text().find(expected), std::string::npos) << log.text();
}

// Neither request can know of the other's result when it goes out, because both belong to one
// epoch.
TEST_F(ResourceLoadPipelineTest, TwoLoadsInOneEpochKeepOneResourceWithTwoReferences) {
    ResourceManager &m = *resources;
    m.load(PACKAGE, THING, id(1), nullptr);
    m.load(PACKAGE + 1, THING, id(1), nullptr);
    m.insert_fence();
    m.flush();
    // Both were read; the second result is destroyed and only adds a reference.
    EXPECT_EQ(calls.loads, 2);
    EXPECT_EQ(calls.destroys, 1);
    EXPECT_EQ(calls.online, 1);
    EXPECT_EQ(entry(1)->ref_count, 2u);
    EXPECT_EQ(m.change_count, 1u);

    m.unload(THING, id(1), nullptr);
    // The one destroy so far is the duplicate's. The first unload only lowers the count to 1 and
    // the data stays usable.
    EXPECT_EQ(calls.destroys, 1);
    EXPECT_STREQ(data(1), "thing 1");
    m.unload(THING, id(1), nullptr);
    EXPECT_EQ(calls.destroys, 2);
    EXPECT_EQ(entry(1), nullptr);
}

TEST_F(ResourceLoadPipelineTest, LaterEpochsWaitForEarlierFencesAndLoadedResourcesAreNotReadAgain) {
    ResourceManager &m = *resources;
    m.load(PACKAGE, THING, id(1), nullptr);
    const u32 first = m.insert_fence();
    // Comes after the first fence, so it belongs to the next epoch, as does the load of thing 2.
    m.load(PACKAGE + 1, THING, id(1), nullptr);
    m.load(PACKAGE + 1, THING, id(2), nullptr);
    m.insert_fence();
    // Nothing of the second package goes to the loader before the first fence is collected.
    EXPECT_EQ(m.requests.size(), 3u);
    m.wait_for_fence(first);
    EXPECT_EQ(m.completed_fences, 1u);
    EXPECT_STREQ(data(1), "thing 1");
    // Collecting the first fence also hands the second epoch's requests over, which empties the
    // list.
    EXPECT_TRUE(m.requests.empty());
    m.flush();
    // Thing 1 was loaded when its second request went out: a reference, no second read.
    EXPECT_EQ(calls.loads, 2);
    EXPECT_EQ(entry(1)->ref_count, 2u);
    EXPECT_STREQ(data(2), "thing 2");
    // A flush with nothing outstanding returns at once.
    m.flush();
    EXPECT_EQ(m.completed_fences, 2u);
}

TEST_F(ResourceLoadPipelineTest, CancelledRequestsTakeNoReference) {
    ResourceManager &m = *resources;
    m.load(PACKAGE, THING, id(1), nullptr);
    m.insert_fence();
    m.flush();

    // Both wait behind an uncollected fence; thing 1 is loaded already, thing 2 is not.
    const u32 fence = m.insert_fence();
    m.load(PACKAGE + 1, THING, id(1), nullptr);
    m.load(PACKAGE + 1, THING, id(2), nullptr);
    EXPECT_TRUE(m.cancel_load(THING, id(1), fence + 1));
    EXPECT_TRUE(m.cancel_load(THING, id(2), fence + 1));
    // Thing 3 was never requested, so there is nothing to cancel.
    EXPECT_FALSE(m.cancel_load(THING, id(3), fence + 1));
    EXPECT_FALSE(m.cancel_load(THING, id(1), fence)); // another epoch
    m.insert_fence();
    m.flush();
    // The count stays at the first load's 1: cancelling also prevents the reference that an
    // already loaded resource would have gained.
    EXPECT_EQ(entry(1)->ref_count, 1u);
    EXPECT_EQ(entry(2), nullptr);
    EXPECT_EQ(calls.loads, 1);
}

// An unknown type is turned away in load itself and never becomes a request. The other two go
// through the loader, fail there, and leave no entry, no online call and no change count.
TEST_F(ResourceLoadPipelineTest, UnknownTypesAndMissingResourcesAreNotRecorded) {
    ResourceManager &m = *resources;
    LogCapture log;
    m.load(PACKAGE, MISSING_TYPE, id(1), nullptr);
    EXPECT_TRUE(m.requests.empty());
    EXPECT_NE(log.text().find(std::string("Don't know how to load `") + MISSING_TYPE.to_string() + "` `" +
                              id(1).to_string() + "`"),
              std::string::npos)
        << log.text();

    // Not in the database, and a load callback that builds nothing.
    m.load(PACKAGE, THING, id(9), nullptr);
    m.load(PACKAGE, THING, id(5), nullptr);
    m.insert_fence();
    m.flush();
    Array<u64> listed(memory_globals::default_allocator());
    m.list_resources(THING, listed);
    EXPECT_EQ(listed.size(), 0u);
    EXPECT_EQ(calls.online, 0);
    EXPECT_EQ(m.change_count, 0u);
    EXPECT_NE(log.text().find("Failed to load"), std::string::npos) << log.text();
}

// Each batch is the number of contexts deferred in one frame, oldest first. A call with fewer than
// three batches only opens a new one: {2, 1} becomes {2, 1, 0}. With three, the front batch is
// released and drops out: {2, 1, 0} releases 2 and becomes {1, 0, 0}.
TEST_F(ResourceLoadPipelineTest, ReleaseDeferredReleasesTheOldestBatchAfterTwoFrames) {
    const struct {
        std::vector<u32> batches;
        size_t released;
        std::vector<u32> after;
    } cases[] = {
        {{2}, 0, {2, 0}},
        {{2, 1}, 0, {2, 1, 0}},
        {{2, 1, 0}, 2, {1, 0, 0}},
        {{0, 0, 0}, 0, {0, 0, 0}},
    };
    for (const auto &c : cases) {
        // Declared before the manager so that it outlives it: the manager's destructor hands the
        // remaining contexts back to it.
        FakeResourceContextProvider fake;
        ResourceManager m(loader.get(), nullptr);
        m.context_provider = fake.provider();
        // Makes the list hold only the case's batches, whatever a new manager starts with.
        m.batches.clear();
        u32 contexts = 0;
        for (u32 n : c.batches) {
            m.batches.push_back(n);
            contexts += n;
        }
        for (u32 i = 0; i < contexts; ++i)
            m.deferred.push_back(FakeResourceContextProvider::acquire(&fake));
        m.release_deferred();
        EXPECT_EQ(std::vector<u32>(m.batches.begin(), m.batches.end()), c.after);
        EXPECT_EQ(fake.released.size(), c.released);
        EXPECT_EQ(m.deferred.size(), contexts - c.released);
        // The rest go when the manager does.
    }
}

TEST_F(ResourceLoadPipelineTest, RenderContextsAreCommittedOnCompletionAndReleasedTwoFramesLater) {
    ResourceManager &m = *resources;
    FakeResourceContextProvider fake;
    m.context_provider = fake.provider();
    m.load(PACKAGE, THING, id(1), nullptr);
    // The context is taken during load itself, before any result is collected.
    EXPECT_EQ(fake.contexts.size(), 1u);
    frames_until_loaded(1);
    EXPECT_EQ(calls.load_contexts, std::vector<u32>{0});
    EXPECT_EQ(fake.committed, std::vector<u32>{0});
    // frames_until_loaded does not release, so these calls are counted from the commit. The
    // batches go from {1} to {1, 0} and {1, 0, 0}, and the third call lets the context go.
    m.release_deferred(); // the frame of the commit
    m.release_deferred();
    EXPECT_TRUE(fake.released.empty());
    m.release_deferred();
    EXPECT_EQ(fake.released, std::vector<u32>{0});

    // A destroy records into a context of its own, which a flush releases at once.
    m.unload(THING, id(1), nullptr);
    EXPECT_EQ(calls.destroy_contexts, std::vector<u32>{1});
    EXPECT_EQ(fake.committed, (std::vector<u32>{0, 1}));
    // Releases everything without waiting for frames and leaves one empty batch. It also matters
    // for the end of the test, since the fixture's manager outlives `fake` and must not hold any
    // of its contexts then.
    m.flush();
    EXPECT_EQ(fake.released, (std::vector<u32>{0, 1}));
    EXPECT_EQ(std::vector<u32>(m.batches.begin(), m.batches.end()), std::vector<u32>{0});

    // Destroying the manager releases what is still deferred.
    {
        ResourceManager other(loader.get(), nullptr);
        other.context_provider = fake.provider();
        other.deferred.push_back(FakeResourceContextProvider::acquire(&fake));
    }
    EXPECT_EQ(fake.released, (std::vector<u32>{0, 1, 2}));
}

// Bundles: a resource with streamable data keeps one stream source per bundle that gave it.
class ResourceStreamSourcesTest : public ResourceLoadPipelineTest {
protected:
    // A bundle holding thing 1 with `stream_size` bytes of streamable data at `stream_offset`.
    std::unique_ptr<Bundle> bundle(const std::string &name, u32 stream_offset, u32 stream_size = 8) {
        BundleFixture f;
        f.entries = {{THING.id(), 1}};
        // The record's place in the stream file is its offset, and the size sits with the data; a
        // size of 0 means nothing to stream.
        f.records = {{THING.id(), 1, stream_offset, {{0, "bundled", stream_size}}}};
        dir.write(name, f.file());
        return std::make_unique<Bundle>(&fs, name.c_str(), (name + ".stream").c_str(), 0x77);
    }
    // Reads the bundle's contents and then thing 1 from it, as a package does.
    void load_from(Bundle &b) {
        ResourceManager &m = *resources;
        Array<ResourceId> list(memory_globals::default_allocator()),
            commons(memory_globals::default_allocator());
        HashSet<ResourceId, ResourceIdHash> withheld(memory_globals::default_allocator());
        m.load_bundle_contents(PACKAGE, &b, &list, &commons, &withheld);
        // The loader fills the three locals through their pointers, so the fence must be collected
        // before they are read or go out of scope.
        m.wait_for_fence(m.insert_fence());
        EXPECT_EQ(list.size(), 1u);
        // Passing the bundle makes the read come from it and ties the stream source to it.
        m.load(PACKAGE, THING, id(1), &b);
        m.wait_for_fence(m.insert_fence());
    }
    ResourceStreamList *streams() {
        // Null means that thing 1 has no source list at all, as opposed to an empty one. The
        // pointer leads into the map, so it is fetched anew for each check.
        ResourceTypeEntry *t = resources->find_type(THING.id());
        const u32 i = t->streams.find(id(1));
        return i == HASH_MAP_END ? nullptr : &t->streams.entries[i].value;
    }
};

// Sources stand in load order and open_stream takes the first. Unloading with a bundle removes
// that bundle's source, so the second one moves to the front; when the last goes, the list goes
// too.
TEST_F(ResourceStreamSourcesTest, EachBundleAddsASourceAndTakesItAwayOnUnload) {
    ResourceManager &m = *resources;
    auto first = bundle("first.bundle", 100), second = bundle("second.bundle", 200);
    load_from(*first);
    load_from(*second);
    // Read again for the second source; that result is destroyed.
    EXPECT_EQ(calls.loads, 2);
    EXPECT_EQ(calls.destroys, 1);
    EXPECT_EQ(entry(1)->ref_count, 2u);
    ASSERT_NE(streams(), nullptr);
    ASSERT_EQ(streams()->count, 2u);
    EXPECT_EQ(streams()->sources[0].source, first.get());
    EXPECT_EQ(streams()->sources[0].offset, 100u);
    EXPECT_EQ(streams()->sources[1].source, second.get());
    EXPECT_EQ(streams()->sources[1].size, 8u);

    StreamDescriptor d = m.open_stream(THING, id(1));
    EXPECT_STREQ(d.path, "first.bundle.stream");
    // The opened descriptor holds a request, which the caller has to give back.
    FileQueue::release(d.request_id);

    m.unload(THING, id(1), first.get());
    ASSERT_EQ(streams()->count, 1u);
    EXPECT_EQ(streams()->sources[0].source, second.get());
    m.unload(THING, id(1), second.get());
    EXPECT_EQ(streams(), nullptr);
    EXPECT_EQ(entry(1), nullptr);
}

TEST_F(ResourceStreamSourcesTest, AFullSourceListDropsTheNewSourceButKeepsTheReference) {
    auto first = bundle("first.bundle", 100), second = bundle("second.bundle", 200);
    load_from(*first);
    ASSERT_NE(streams(), nullptr);
    // Fills the list with copies of the first source, so that the second bundle finds no room
    // without many bundles having to be written.
    for (u32 i = 1; i < ResourceStreamList::MAX_SOURCES; ++i)
        streams()->sources[streams()->count++] = streams()->sources[0];
    LogCapture log;
    load_from(*second);
    EXPECT_EQ(streams()->count, ResourceStreamList::MAX_SOURCES);
    // The reference is counted even though the source was dropped, so the unload for that bundle
    // still balances.
    EXPECT_EQ(entry(1)->ref_count, 2u);
    EXPECT_NE(log.text().find("stream sources already"), std::string::npos) << log.text();
    // The second bundle has no source to remove, yet its unload must work. Both run here because
    // the bundles are locals and end before the fixture's manager.
    resources->unload(THING, id(1), second.get());
    resources->unload(THING, id(1), first.get());
}

// Coming from a bundle is not enough: with a stream size of 0 the thing loads as usual and no list
// is made.
TEST_F(ResourceStreamSourcesTest, ResourcesWithoutStreamableDataHaveNoSourceList) {
    auto b = bundle("plain.bundle", 0, 0);
    load_from(*b);
    EXPECT_STREQ(data(1), "bundled");
    EXPECT_EQ(streams(), nullptr);
    resources->unload(THING, id(1), b.get());
}

} // namespace
} // namespace tarrowen::test
