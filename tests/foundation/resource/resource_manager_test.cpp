/*
 * Checks the resource manager's bookkeeping with entries put into its tables by hand instead of
 * loaded. Types are registered first, then resources or streams are recorded under them, and
 * lookups, fallbacks, locks and stream opening run against that state. Calls that end the process
 * run inside a CrashCapture, which lets the test go on and read the report. The first fixture has
 * no loader at all; the stream test needs a real one, because opening a stream goes through the
 * file queue.
 */
#include "foundation/io/file_queue_fixture.h"
#include "foundation/resource/bundle.h"
#include "foundation/resource/resource_loader.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/log_capture.h"
#include "support/crash_capture.h"
#include "support/test_allocator.h"

#include <algorithm>
#include <vector>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

const IdString64 UNIT_TYPE("unit"), TEXTURE_TYPE("texture"), LUA("lua");

// Records a resource the way a completed load does.
void record(ResourceManager &m, IdString64 type, const char *name, void *data) {
    // The tables are changed under the manager's lock. The type has to be registered already,
    // since the result of find_type is used without a check; the 1 is the reference count.
    ScopedLock l(m.lock);
    m.find_type(type.id())->resources[IdString64(name)] = {data, 1};
}

std::string id_text(IdString64 id) {
    return id.to_string();
}

class ResourceManagerTest : public testing::Test {
protected:
    // The manager is destroyed before the check, so every block it took from the allocator has to
    // be back by then.
    void TearDown() override {
        manager.reset();
        EXPECT_TRUE(allocator.blocks.empty());
    }

    TestAllocator allocator;
    std::unique_ptr<ResourceManager> manager = std::make_unique<ResourceManager>(nullptr, nullptr, allocator);
    // Refers to the object that manager owns, so it dangles once TearDown has reset the pointer.
    ResourceManager &m = *manager;
    // Their addresses serve as resource data; the default callbacks have no destroy function, so
    // the manager does not try to free them.
    int a = 1, b = 2;
};

TEST_F(ResourceManagerTest, TypesStaySortedAndStartWithDefaultCallbacks) {
    // Type ids are hashes of the names, so the sorted order has nothing to do with this one. Each
    // type carries its own name as user data, which shows later that find_type returned the right
    // entry.
    for (const char *name : {"unit", "texture", "lua", "package"})
        m.register_type(name).user_data = const_cast<char *>(name);
    ASSERT_EQ(m.types.size(), 4u);
    for (u32 i = 1; i < m.types.size(); ++i)
        EXPECT_LT(m.types[i - 1].type_id, m.types[i].type_id);

    // Not used after the second registration of "unit" below, because inserting into the sorted
    // array can move its entries.
    ResourceTypeEntry *unit = m.find_type(UNIT_TYPE.id());
    ASSERT_NE(unit, nullptr);
    EXPECT_STREQ(static_cast<const char *>(unit->callbacks.user_data), "unit");
    EXPECT_EQ(unit->callbacks.allocator, &m.allocator);
    EXPECT_EQ(unit->callbacks.alignment, 4u);
    EXPECT_EQ(unit->callbacks.load, nullptr);
    EXPECT_EQ(unit->callbacks.destroy, nullptr);
    EXPECT_EQ(unit->fallback_name, IdString64());
    EXPECT_EQ(m.find_type(IdString64("mesh").id()), nullptr);

    // A name registered again is a second entry under the same id.
    m.register_type("unit");
    EXPECT_EQ(m.types.size(), 5u);
    EXPECT_EQ(
        std::count_if(m.types.begin(), m.types.end(), [](auto &t) { return t.type_id == UNIT_TYPE.id(); }),
        2);
}

TEST_F(ResourceManagerTest, LookupsSeeOnlyRecordedResourcesWithData) {
    m.register_type("unit");
    record(m, UNIT_TYPE, "a", &a);
    // An entry with null data exists but cannot be got: can_get is false and find gives null, yet
    // list_resources still names it.
    record(m, UNIT_TYPE, "empty", nullptr);

    EXPECT_TRUE(m.can_get(UNIT_TYPE, IdString64("a")));
    EXPECT_EQ(m.find(UNIT_TYPE, IdString64("a")), &a);
    EXPECT_FALSE(m.can_get(UNIT_TYPE, IdString64("empty")));
    EXPECT_EQ(m.find(UNIT_TYPE, IdString64("empty")), nullptr);
    EXPECT_FALSE(m.can_get(UNIT_TYPE, IdString64("missing")));
    EXPECT_FALSE(m.can_get(TEXTURE_TYPE, IdString64("a")));
    EXPECT_EQ(m.find(TEXTURE_TYPE, IdString64("a")), nullptr);

    TestAllocator list_allocator;
    Array<u64> listed(list_allocator);
    m.list_resources(UNIT_TYPE, listed);
    // The order of the listing is left open, so both sides are sorted before they are compared.
    std::vector<u64> names(listed.begin(), listed.end());
    std::sort(names.begin(), names.end());
    std::vector<u64> expected = {IdString64("a").id(), IdString64("empty").id()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    listed.clear();
    m.list_resources(TEXTURE_TYPE, listed);
    EXPECT_TRUE(listed.empty());
}

TEST_F(ResourceManagerTest, GetVoidPtrFallsBackOnceAndEndsTheProcessWithoutData) {
    m.register_type("unit");
    m.register_type("texture");
    record(m, UNIT_TYPE, "a", &a);
    record(m, UNIT_TYPE, "default", &b);
    m.set_fallback_resource(UNIT_TYPE.id(), IdString64("default").id());
    m.set_fallback_resource(IdString64("mesh").id(), IdString64("default").id()); // unregistered: ignored
    LogCapture log;

    EXPECT_EQ(m.get_void_ptr(UNIT_TYPE, IdString64("a")), &a);
    // A direct hit is silent; only a switch to the fallback logs.
    EXPECT_TRUE(log.writes.empty());

    const IdString64 missing("missing");
    EXPECT_EQ(m.get_void_ptr(UNIT_TYPE, missing), &b);
    ASSERT_EQ(log.writes.size(), 1u);
    EXPECT_EQ(without_time_stamp(log.writes[0]),
              "warning: [ResourceManager] Can't find `" + id_text(missing) + "." + id_text(UNIT_TYPE) +
                  "` -- using default '" + id_text(IdString64("default")) + "'\n");

    // The reported name is the last one tried. In the first case "missing" is not there, one
    // warning announces "gone", that is not there either, and the crash names "gone". In the
    // second the fallback is the name itself, so it ends at once without a warning.
    struct Case {
        const char *what;
        IdString64 type, name, fallback, reported;
        size_t warnings;
    };
    const Case cases[] = {
        {"a missing fallback is named", UNIT_TYPE, missing, IdString64("gone"), IdString64("gone"), 1},
        {"a fallback equal to the name is not followed", UNIT_TYPE, IdString64("gone"), IdString64("gone"),
         IdString64("gone"), 0},
        {"no fallback", TEXTURE_TYPE, missing, IdString64(), missing, 0},
        {"an unregistered type", LUA, missing, IdString64(), missing, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The fallback stays on the type from one case to the next, so each case sets its own.
        m.set_fallback_resource(c.type.id(), c.fallback.id());
        log.writes.clear();
        CrashCapture crash;
        EXPECT_EQ(crash.exit_code_of([&] { m.get_void_ptr(c.type, c.name); }), EXIT_CODE_CRASH);
        EXPECT_EQ(log.writes.size(), c.warnings);
        ASSERT_EQ(crash.reports.size(), 1u);
        EXPECT_EQ(crash.reports[0].message, "Resource not loaded, type: `" + id_text(c.type) + "`, name: `" +
                                                id_text(c.reported) + "`");
    }
}

TEST_F(ResourceManagerTest, LocksCountAndAnUnloadMarkWarnsOnce) {
    // Locks are keyed by the address of the data; the second argument of lock_resource is only the
    // id shown in messages.
    const u64 key = reinterpret_cast<u64>(&a);
    LogCapture log;
    m.lock_resource(key, 0x1234abcd);
    m.lock_resource(key, 0x1234abcd);
    m.unlock_resource(key);
    EXPECT_TRUE(m.is_locked(key));
    EXPECT_EQ(m.locks[key].count, 1u);
    m.unlock_resource(key);
    // The count goes 2, 1, 0, and at zero the entry is removed rather than kept with an empty
    // count.
    EXPECT_EQ(m.locks.find(key), HASH_MAP_END);

    // Asking about an unlocked resource has a side effect: it leaves an unload mark. The first
    // lock after that warns and removes the mark, so the second one is silent.
    EXPECT_FALSE(m.is_locked(key));
    EXPECT_NE(m.unload_marks.find(key), HASH_MAP_END);
    m.lock_resource(key, 0x1234abcd);
    m.lock_resource(key, 0x1234abcd);
    ASSERT_EQ(log.writes.size(), 1u);
    EXPECT_EQ(without_time_stamp(log.writes[0]),
              "warning: [ResourceManager] Locking a resource that is about to be unloaded!#ID[1234abcd]\n");
    EXPECT_EQ(m.unload_marks.find(key), HASH_MAP_END);
}

TEST_F(ResourceManagerTest, UnloadingALockedResourceEndsTheProcess) {
    const u64 key = reinterpret_cast<u64>(&a);
    EXPECT_FALSE(m.is_locked(key));
    m.ensure_unlocked(key);
    // The question above left a mark, and ensure_unlocked clears it when it finds no lock.
    EXPECT_EQ(m.unload_marks.find(key), HASH_MAP_END) << "the mark goes with the check";

    // Two locks give the "lock count: 2" in the message, and 0xfeed is printed padded to eight
    // digits.
    m.lock_resource(key, 0xfeed);
    m.lock_resource(key, 0xfeed);
    CrashCapture crash;
    EXPECT_EQ(crash.exit_code_of([&] { m.ensure_unlocked(key); }), EXIT_CODE_CRASH);
    ASSERT_EQ(crash.reports.size(), 1u);
    EXPECT_EQ(crash.reports[0].message, "Unloading a locked resource #ID[0000feed], lock count: 2, was "
                                        "cleared: false. Make sure you destroy all "
                                        "resources pointing to the package before unloading it.");
}

// Streams are opened through the file read queue.
class ResourceStreamTest : public FileQueueTest {};

TEST_F(ResourceStreamTest, OpenStreamGivesTheFirstSourcesWindow) {
    TestAllocator allocator;
    // Declared outside the inner block because the manager keeps a pointer to it and has to be
    // destroyed first.
    ResourceLoader loader(*manager, nullptr); // bundles only: no loose data
    {
        ResourceManager m(&loader, nullptr, allocator);
        m.register_type("unit");
        Bundle first(&fs, "one.bundle", "one.stream", 1), second(&fs, "two.bundle", "two.stream", 2);
        {
            ScopedLock l(m.lock);
            ResourceStreamList &list = m.find_type(UNIT_TYPE.id())->streams[IdString64("a")];
            // Sources are appended through count and the first one serves the stream, so the
            // second one's 7 and 8 must not turn up in the results.
            list.sources[list.count++] = {&first, 100, 50};
            list.sources[list.count++] = {&second, 7, 8};
        }
        struct Case {
            const char *what;
            StreamDescriptor d;
            u32 offset, size;
        };
        // A range is relative to the source's window: 100 + 10 gives 110, with the requested size
        // of 20. WHOLE_FILE as offset selects the full window, 100 and 50, and the size of 0 is
        // ignored.
        const Case cases[] = {
            {"the whole", m.open_stream(UNIT_TYPE, IdString64("a")), 100, 50},
            {"a window of it", m.open_stream_range(UNIT_TYPE, IdString64("a"), 10, 20), 110, 20},
            {"the whole as a range",
             m.open_stream_range(UNIT_TYPE, IdString64("a"), StreamDescriptor::WHOLE_FILE, 0), 100, 50},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_STREQ(c.d.path, "one.stream");
            EXPECT_EQ(c.d.offset, c.offset);
            EXPECT_EQ(c.d.size, c.size);
            // Each descriptor holds an open request, which has to be finished and released before
            // the bundles and the manager go.
            FileQueue::wait(c.d.request_id);
            FileQueue::release(c.d.request_id);
        }

        // There is no loose data to fall back on.
        CrashCapture crash;
        // "b" has no recorded source and the loader has no database, so opening it ends the
        // process.
        EXPECT_EQ(crash.exit_code_of([&] { m.open_stream(UNIT_TYPE, IdString64("b")); }), EXIT_CODE_CRASH);
        EXPECT_EQ(crash.reports.at(0).message, "Resource `" + id_text(IdString64("b")) + "." +
                                                   id_text(UNIT_TYPE) + "` has no streamable data");
    }
    EXPECT_TRUE(allocator.blocks.empty());
}

} // namespace
