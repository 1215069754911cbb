/*
 * Drives a resource loader directly: tests post load requests, a separate loader thread fills them
 * in, and the test takes them back in posting order with get_result, which waits, or
 * try_get_result, which does not. A null source on a request means loose files found through the
 * exploded database; otherwise the data comes from the given bundle. What a load callback returns
 * travels in the request's data field and belongs to the test, which has to free it. The fixture
 * owns the database and the loader, and the loader has to go first because it keeps a pointer to
 * the database.
 */
#include "foundation/io/file_queue_fixture.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/resource/bundle.h"
#include "foundation/resource/exploded_database.h"
#include "foundation/resource/resource_loader.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/log.h"
#include "foundation/utility/log_capture.h"
#include "game_data/exploded_database_writer.h"
#include "support/bundle_writer.h"
#include "support/test_file_system.h"

#include <atomic>
#include <memory>

namespace tarrowen::test {
using namespace game_data;
namespace {

constexpr uint64_t UNIT = 0x1001, PACKAGE_TYPE_ID = 0x3003;

// Load callbacks hand back the bytes they read as a heap string.
void *read_as_string(void *user_data, const IdString64 *, InputArchive &archive, Allocator &, void *) {
    // The counter is optional and atomic, because callbacks run on the loader's thread while the
    // test reads it from its own.
    auto *calls = static_cast<std::atomic<int> *>(user_data);
    if (calls) ++*calls;
    auto *s = new std::string(archive.size, '\0');
    archive.read(s->data(), u32(s->size()));
    return s;
}

std::string take_string(LoadRequest &r) {
    auto *s = static_cast<std::string *>(r.data);
    std::string out = s ? *s : "<none>";
    delete s;
    r.data = nullptr;
    return out;
}

LoadRequest resource_request(uint64_t type, uint64_t name, Bundle *source = nullptr,
                             ResourceTypeCallbacks::Load load = read_as_string, void *user_data = nullptr) {
    LoadRequest r = {};
    r.kind = LoadRequest::RESOURCE;
    r.package = 0x77;
    r.type = IdString64(type);
    r.name = IdString64(name);
    r.source = source;
    r.allocator = &memory_globals::default_allocator();
    r.alignment = 4;
    r.load = load;
    r.user_data = user_data;
    // Both stream fields start as NO_STREAM, so real values in a result, such as 200 and 30 in the
    // bundle test, must have come from the loader.
    r.stream_offset = r.stream_size = LoadRequest::NO_STREAM;
    return r;
}

// A fence carries only its id, in epoch; its return tells that everything posted before it has
// come back.
LoadRequest fence_request(u32 id) {
    LoadRequest r = {};
    r.kind = LoadRequest::FENCE;
    r.epoch = id;
    return r;
}

class ResourceLoaderTest : public FileQueueTest {
protected:
    // The loader uses both the database and the base fixture's file manager, so it is destroyed
    // before either of them.
    void TearDown() override {
        loader.reset();
        database.reset();
        FileQueueTest::TearDown();
    }

    // Loose data: resource names 1..n of type UNIT, each in the file of id 0x100 + name.
    void start_loose(int n) {
        ExplodedDatabaseFixture f;
        for (int i = 1; i <= n; ++i) {
            // For i = 2 this lists name 2 in file 0x102, whose contents are "loose 2".
            f.entries.push_back({UNIT, uint64_t(i), 0, uint64_t(0x100 + i), 0});
            ExplodedDatabaseFixture::write_data(dir, 0x100 + i, "loose " + std::to_string(i));
        }
        f.write(dir);
        database = std::make_unique<ExplodedDatabase>(dir.path.c_str(), memory_globals::default_allocator());
        loader = std::make_unique<ResourceLoader>(*manager, database.get());
    }

    std::unique_ptr<ExplodedDatabase> database;
    std::unique_ptr<ResourceLoader> loader;
};

TEST_F(ResourceLoaderTest, RequestsComeBackInPostingOrderBeforeTheirFence) {
    start_loose(3);
    LoadRequest none;
    EXPECT_FALSE(loader->get_result(none)); // nothing in flight: no wait

    // The last one is raw data, copied into a block of the request's alignment.
    LoadRequest raw = resource_request(UNIT, 3, nullptr, nullptr);
    // Nearly any heap block meets the helper's alignment of 4; 64 makes the address check below
    // mean something.
    raw.alignment = 64;
    for (const LoadRequest &r : {resource_request(UNIT, 1), resource_request(UNIT, 2), raw, fence_request(0)})
        loader->post(r);

    std::vector<LoadRequest> results(4);
    for (LoadRequest &r : results)
        ASSERT_TRUE(loader->get_result(r));
    EXPECT_EQ(take_string(results[0]), "loose 1");
    EXPECT_EQ(take_string(results[1]), "loose 2");
    ASSERT_EQ(results[2].name.id(), 3u);
    EXPECT_EQ(uintptr_t(results[2].data) % 64, 0u);
    // The raw block is not assumed to end in a zero, so the seven bytes of "loose 3" are counted
    // out.
    EXPECT_EQ(std::string(static_cast<char *>(results[2].data), 7), "loose 3");
    memory_globals::default_allocator().deallocate(results[2].data);
    EXPECT_EQ(results[3].kind, u32(LoadRequest::FENCE));
    // The fence counts as a request too: after four results the counter is back at zero, which is
    // why neither call below waits.
    EXPECT_EQ(loader->in_flight, 0u);
    EXPECT_FALSE(loader->get_result(none));
    EXPECT_FALSE(loader->try_get_result(none));
}

TEST_F(ResourceLoaderTest, CancelledAndAlreadyLoadedRequestsPassUntouched) {
    start_loose(4);
    std::atomic<int> calls{0};
    std::vector<LoadRequest> posted;
    for (uint64_t name = 1; name <= 4; ++name)
        posted.push_back(resource_request(UNIT, name, nullptr, read_as_string, &calls));
    posted[1].cancelled = 1;
    posted[2].already_loaded = 1;
    for (const LoadRequest &r : posted)
        loader->post(r);

    std::vector<LoadRequest> results;
    ASSERT_TRUE(eventually([&] {
        LoadRequest r;
        // Only this thread posts, so nothing can raise the counter between the sample and the
        // check.
        const u32 before = loader->in_flight;
        if (loader->try_get_result(r)) {
            EXPECT_EQ(loader->in_flight, before - 1); // one request per call
            results.push_back(r);
        }
        return results.size() == 4;
    }));
    // Requests 1 and 4 reach the callback; 2 and 3 keep their place in the queue but come back
    // with no data.
    EXPECT_EQ(calls.load(), 2);
    for (uint64_t i = 0; i < 4; ++i)
        EXPECT_EQ(results[i].name.id(), i + 1);
    EXPECT_EQ(results[1].data, nullptr);
    EXPECT_EQ(results[2].data, nullptr);
    EXPECT_EQ(take_string(results[0]), "loose 1");
    EXPECT_EQ(take_string(results[3]), "loose 4");
}

TEST_F(ResourceLoaderTest, ReadsBundleContentsAndResources) {
    BundleFixture f;
    // The third value decides the output list: the two entries with 0 go to resources, the one
    // with 3 to common packages and the one with 1 to withheld, hence the sizes 2, 1 and 1 below.
    f.entries = {{UNIT, 1, 0}, {UNIT, 2, 0}, {PACKAGE_TYPE_ID, 9, 3}, {UNIT, 5, 1}};
    f.records = {{UNIT, 1, 100, {{0, "first", 10}}}, {UNIT, 2, 200, {{0, "second", 30}}}};
    dir.write("p.bundle", f.file());
    Bundle bundle(&fs, "p.bundle", "p.stream", 0xABCD);
    loader = std::make_unique<ResourceLoader>(*manager, nullptr);

    Array<ResourceId> resources(memory_globals::default_allocator()),
        commons(memory_globals::default_allocator());
    // The loader's thread fills these three containers, so they are read only after the contents
    // request has come back.
    HashSet<ResourceId, ResourceIdHash> withheld(memory_globals::default_allocator());
    LoadRequest contents = {};
    contents.kind = LoadRequest::BUNDLE_CONTENTS;
    contents.source = &bundle;
    contents.resources_out = &resources;
    contents.common_packages_out = &commons;
    contents.withheld_out = &withheld;
    loader->post(contents);

    // Errors inside the load callback show what the thread is working on.
    LogCapture log;
    // The decorator list is global, so the destructor takes the entry out even when an ASSERT
    // leaves the test early.
    struct Decorated {
        Decorated() { logging::add_error_decorator(error_context::print_error_context, nullptr); }
        ~Decorated() { logging::remove_error_decorator(error_context::print_error_context); }
    } decorated;
    auto load = [](void *, const IdString64 *name, InputArchive &archive, Allocator &a, void *c) -> void * {
        logging::log_error("Test", "inside load");
        return read_as_string(nullptr, name, archive, a, c);
    };
    // The first record is skipped on the way to the second.
    loader->post(resource_request(UNIT, 2, &bundle, load));
    loader->post(resource_request(UNIT, 7, &bundle, load));

    LoadRequest r;
    ASSERT_TRUE(loader->get_result(r));
    EXPECT_EQ(r.kind, u32(LoadRequest::BUNDLE_CONTENTS));
    EXPECT_EQ(resources.size(), 2u);
    EXPECT_EQ(commons.size(), 1u);
    EXPECT_EQ(withheld.count, 1u);

    ASSERT_TRUE(loader->get_result(r));
    EXPECT_EQ(take_string(r), "second");
    EXPECT_EQ(r.stream_offset, 200u);
    EXPECT_EQ(r.stream_size, 30u);
    EXPECT_FALSE(r.not_found);
    // 0x77 is the package that resource_request fills in and 0xABCD the id given to the bundle's
    // constructor.
    const std::string expected = std::string("package\t") + IdString32(0x77).to_string() + "\nresource\t" +
                                 IdString64(2).to_string() + "\ntype\t" + IdString64(UNIT).to_string() +
                                 "\nbundle\t" + IdString64(0xABCD).to_string() + "\nbundle name\tp.bundle\n";
    EXPECT_NE(log.text().find(expected), std::string::npos) << log.text();

    // Not in the bundle: the request comes back empty-handed.
    ASSERT_TRUE(loader->get_result(r));
    EXPECT_TRUE(r.not_found);
    EXPECT_EQ(r.data, nullptr);
}

TEST_F(ResourceLoaderTest, LooseDataThatCannotBeOpenedComesBackNotFound) {
    start_loose(1);
    LogCapture log;
    loader->post(resource_request(UNIT, 2));
    LoadRequest r;
    ASSERT_TRUE(loader->get_result(r));
    EXPECT_TRUE(r.not_found);
    EXPECT_EQ(r.data, nullptr);
    // Name 2 has no entry, so the path is built from file id 0: sixteen hex digits, in a directory
    // named after the first two.
    EXPECT_NE(log.text().find("data/00/0000000000000000"), std::string::npos) << log.text();
}

TEST_F(ResourceLoaderTest, ShutdownFinishesTheCurrentRequestAndDropsTheRest) {
    start_loose(3);
    // A load callback is a plain function pointer, so the lambda cannot capture the gate and
    // reaches it through a static, set anew on each run.
    static Gate *building;
    building = &gate;
    auto slow = [](void *, const IdString64 *name, InputArchive &archive, Allocator &a, void *c) -> void * {
        building->wait();
        return read_as_string(nullptr, name, archive, a, c);
    };
    for (uint64_t name = 1; name <= 3; ++name)
        loader->post(resource_request(UNIT, name, nullptr, slow));
    // Shutdown must not start before request 1 is inside its callback, or the loader could stop
    // with nothing finished.
    gate.wait_entered();
    // Shutdown waits for the request held at the gate, so calling it on this thread would keep the
    // release below from being reached.
    std::thread stopper([&] { loader->shutdown(); });
    // The gate opens only once quit is set, so the loader sees it before taking request 2: one
    // result in output, two requests left in input.
    ASSERT_TRUE(eventually([&] { return loader->quit.load() != 0; }));
    gate.release();
    stopper.join();

    EXPECT_FALSE(manager->is_registered(loader->thread_id));
    EXPECT_EQ(loader->output.size(), 1u);
    EXPECT_EQ(loader->input.size(), 2u);
    LoadRequest r;
    ASSERT_TRUE(loader->try_get_result(r));
    EXPECT_EQ(take_string(r), "loose 1");
}

TEST_F(ResourceLoaderTest, StreamDescriptorsOfBundlesAndLooseData) {
    ExplodedDatabaseFixture f;
    // The last value is the stream's file id, which becomes data/02/0200000000000001 in the cases
    // below.
    f.entries = {{UNIT, 1, 0, 0x101, 0x0200000000000001}};
    f.write(dir);
    database = std::make_unique<ExplodedDatabase>(dir.path.c_str(), memory_globals::default_allocator());
    loader = std::make_unique<ResourceLoader>(*manager, database.get());
    Bundle bundle(&fs, "p.bundle", "p.stream", 1);

    // An explicit offset and size pass through unchanged; a WHOLE_FILE offset overrides the size,
    // so 32 turns into WHOLE_FILE.
    const struct {
        Bundle *source;
        u32 offset, size;
        const char *path;
        u32 want_offset, want_size;
    } cases[] = {
        {&bundle, 16, 32, "p.stream", 16, 32},
        {nullptr, 16, 32, "data/02/0200000000000001", 16, 32},
        {nullptr, StreamDescriptor::WHOLE_FILE, 32, "data/02/0200000000000001", StreamDescriptor::WHOLE_FILE,
         StreamDescriptor::WHOLE_FILE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        StreamDescriptor d =
            loader->stream_descriptor(IdString64(UNIT), IdString64(1), c.source, c.offset, c.size);
        EXPECT_STREQ(d.path, c.path);
        EXPECT_EQ(d.offset, c.want_offset);
        EXPECT_EQ(d.size, c.want_size);
        // The open must be over before the database's file client goes.
        FileQueue::wait(d.request_id);
        FileQueue::release(d.request_id);
    }
}

} // namespace
} // namespace tarrowen::test
