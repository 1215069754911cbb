/*
 * Drives the thread manager with real threads held at a gate, so each test decides when a thread's
 * work and its removal from the registry may happen. A test starts threads, checks what is
 * registered while they wait, opens the gates and joins them before reading what they recorded.
 * The global manager pointer is shared state: helpers such as is_main_thread() answer through it,
 * so tests install it when needed and the fixture clears it. The arena tests check naming, chunk
 * source and repeated create and destroy calls.
 */
#include "foundation/memory/arena_allocator.h"
#include "foundation/memory/large_page_allocator.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/thread/event.h"
#include "foundation/thread/thread_arena.h"
#include "foundation/thread/thread_manager.h"
#include "foundation/utility/murmur_hash.h"
#include "locked_test_allocator.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

using namespace tarrowen;
using tarrowen::test::LockedTestAllocator;

namespace {

// A started thread that runs until its gate opens and then runs `then`.
struct Gated {
    Event started{true, false, "started"};
    Event gate{true, false, "gate"};
    void (*then)(Gated &) = nullptr;
    std::string seen;
    // main_thread starts true, so a false result later can only have been written by `then` on the
    // started thread.
    bool main_thread = true, render_thread = false;

    // Runs on the new thread and uses the Gated in the starter's scope, so that object must
    // outlive the thread; the tests ensure this by joining first. A gate opened before the start
    // simply lets the thread pass.
    static void entry(void *user_data) {
        Gated &g = *static_cast<Gated *>(user_data);
        g.started.set();
        g.gate.wait();
        if (g.then) g.then(g);
    }
};

// Holds the manager's lock while copying, because threads that start or end change the list. The
// ids keep registry order, unsorted, and the tests depend on that order.
std::vector<u32> registered_ids(ThreadManager &m) {
    ScopedLock l(m.lock);
    std::vector<u32> ids;
    for (ThreadContext *c : m.threads)
        ids.push_back(c->thread_id);
    return ids;
}

struct ThreadManagerTest : ::testing::Test {
    ~ThreadManagerTest() override {
        // The global pointer is cleared before the manager goes, so no helper can reach a deleted
        // object. The block count comes last because the manager's own memory must be back by
        // then.
        thread_globals::thread_manager = nullptr;
        delete manager;
        EXPECT_EQ(allocator.live_blocks(), 0u);
    }
    // Declared before the manager, whose initializer already uses it.
    LockedTestAllocator allocator;
    ThreadManager *manager = new ThreadManager(allocator, "main");
};

} // namespace

TEST_F(ThreadManagerTest, ThreadThatEndsAtOnceIsUnregisteredAndItsEarlierHandleStillWaits) {
    Gated g;
    const u32 id = manager->start_thread("quick", Gated::entry, &g, 0, NO_AFFINITY);
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(manager->is_registered(id));
    EXPECT_STREQ(manager->thread_name(id), "quick");
    // Index 0 is the main thread, so the first started thread sits at 1. The gate is still closed,
    // which keeps that entry in place.
    EXPECT_EQ(manager->threads[1]->id_hash, murmur_hash_32(&id, 4, 0));
    // Taken while the thread is certain to be alive. After the join the manager no longer gives
    // out a handle for this id, but this one can still be waited on and must be closed here.
    os::ThreadHandle earlier = manager->thread_handle(id);
    ASSERT_NE(earlier, os::INVALID_THREAD_HANDLE);

    g.gate.set();
    manager->join(id);
    EXPECT_FALSE(manager->is_registered(id));
    EXPECT_EQ(manager->thread_handle(id), os::INVALID_THREAD_HANDLE);
    EXPECT_STREQ(manager->thread_name(id), "");
    manager->join(id); // not registered: returns at once
    EXPECT_EQ(os::wait_for_thread(earlier, os::WAIT_INFINITE), os::WAIT_SIGNALED);
    os::close_thread_handle(earlier);
    EXPECT_EQ(registered_ids(*manager), std::vector<u32>{os::current_thread_id()});
}

TEST_F(ThreadManagerTest, RemovingAThreadMovesTheLastOneIntoItsPlace) {
    Gated a, b, c;
    const u32 ida = manager->start_thread("a", Gated::entry, &a, 0, NO_AFFINITY);
    const u32 idb = manager->start_thread("b", Gated::entry, &b, -1, NO_AFFINITY);
    const u32 idc = manager->start_thread("c", Gated::entry, &c, 0, 1); // pinned to processor 0
    const u32 main_id = os::current_thread_id();
    EXPECT_EQ(registered_ids(*manager), (std::vector<u32>{main_id, ida, idb, idc}));

    a.gate.set();
    manager->join(ida);
    // With main, a, b, c registered, removing index 1 puts c there and shortens the list, giving
    // main, c, b.
    EXPECT_EQ(registered_ids(*manager), (std::vector<u32>{main_id, idc, idb}));
    b.gate.set();
    c.gate.set();
    manager->join(idb);
    manager->join(idc);
    EXPECT_EQ(registered_ids(*manager), std::vector<u32>{main_id});
}

TEST_F(ThreadManagerTest, MainAndRenderThreadAreKnownOnlyThroughTheGlobalManager) {
    EXPECT_FALSE(is_main_thread());
    EXPECT_FALSE(is_render_thread());
    EXPECT_EQ(processor_count(), 1u);
    EXPECT_STREQ(current_thread_name(), "");

    thread_globals::thread_manager = manager;
    // An overwritten count shows that the helper reads the manager's field instead of asking the
    // system again.
    manager->processor_count = 6;
    EXPECT_TRUE(is_main_thread());
    EXPECT_FALSE(is_render_thread());
    EXPECT_EQ(processor_count(), 6u);
    EXPECT_STREQ(current_thread_name(), "main");

    auto observe = [](Gated &g) {
        g.main_thread = is_main_thread();
        g.render_thread = is_render_thread();
        g.seen = current_thread_name();
    };
    Gated before;
    before.then = observe;
    before.gate.set();
    manager->join(manager->start_thread("renderer", Gated::entry, &before, 0, NO_AFFINITY));
    EXPECT_FALSE(before.main_thread);
    EXPECT_FALSE(before.render_thread); // no render thread has announced itself
    EXPECT_EQ(before.seen, "renderer");

    Gated render;
    render.then = [](Gated &g) {
        thread_globals::thread_manager->set_render_thread_id(os::current_thread_id());
        g.render_thread = is_render_thread();
    };
    render.gate.set();
    manager->join(manager->start_thread("renderer", Gated::entry, &render, 0, NO_AFFINITY));
    EXPECT_TRUE(render.render_thread);
    EXPECT_FALSE(is_render_thread());
    EXPECT_TRUE(is_main_thread());
}

TEST_F(ThreadManagerTest, ThreadArenaIsNamedAfterTheThreadAndCutToThirtyCharacters) {
    thread_globals::thread_manager = manager;
    struct Result {
        std::string name;
        u64 chunk_size = 0;
        u32 lock_flag = 1;
        bool same_after_second_create = false, gone_after_destroy = false;
    };
    // The lambda stored in `then` must convert to a plain function pointer and so cannot capture;
    // static locals remain reachable without a capture.
    static LockedTestAllocator *objects, *chunks;
    LockedTestAllocator object_allocator, chunk_allocator;
    objects = &object_allocator;
    chunks = &chunk_allocator;

    auto run_on_thread = [&](const char *thread_name) {
        static Result r;
        // A static is initialized only once, so results of the previous call are reset here.
        r = Result{};
        Gated g;
        g.then = [](Gated &) {
            memory_globals::create_thread_arena(*objects, *chunks);
            ArenaAllocator *arena = memory_globals::thread_arena();
            r.name = arena->name;
            r.chunk_size = arena->chunk_size;
            r.lock_flag = arena->lock_flag;
            arena->allocate(100, 8);
            memory_globals::create_thread_arena(*objects, *chunks);
            r.same_after_second_create = memory_globals::thread_arena() == arena;
            memory_globals::destroy_thread_arena();
            memory_globals::destroy_thread_arena();
            r.gone_after_destroy = memory_globals::thread_arena() == nullptr;
        };
        const u32 id = manager->start_thread(thread_name, Gated::entry, &g, 0, NO_AFFINITY);
        g.gate.set();
        manager->join(id);
        r.name += "|" + std::to_string(id);
        return r;
    };

    Result r = run_on_thread("io");
    const std::string id = r.name.substr(r.name.find('|') + 1);
    char expected[64];
    snprintf(expected, sizeof expected, "per_thread_arena_io_%#x", unsigned(std::stoul(id)));
    // The prefix "per_thread_arena_io_" has 20 characters and a 32-bit id in hex with 0x at most
    // 10, so this name just fits into 30.
    EXPECT_EQ(r.name.substr(0, r.name.find('|')), std::string(expected).substr(0, 30));
    EXPECT_EQ(r.chunk_size, 0x200000u);
    EXPECT_EQ(r.lock_flag, 0u);
    EXPECT_TRUE(r.same_after_second_create);
    EXPECT_TRUE(r.gone_after_destroy);

    r = run_on_thread("a_long_thread_name");
    // The 17 characters of "per_thread_arena_" leave room for 13 of the thread name; "_name" and
    // the id are dropped.
    EXPECT_EQ(r.name.substr(0, r.name.find('|')), "per_thread_arena_a_long_thread");
    EXPECT_EQ(object_allocator.live_blocks(), 0u);
    EXPECT_EQ(chunk_allocator.live_blocks(), 0u);
}

TEST(ThreadArena, DefaultArenaChunksComeFromTheLargePageAllocator) {
    memory_globals::init();
    memory_globals::create_thread_arena();
    ArenaAllocator *arena = memory_globals::thread_arena();
    ASSERT_NE(arena, nullptr);
    EXPECT_EQ(arena->backing, static_cast<Allocator *>(&memory_globals::large_page_allocator()));
    char expected[32];
    snprintf(expected, sizeof expected, "per_thread_arena__%#x", os::current_thread_id()); // no manager
    EXPECT_STREQ(arena->name, expected);
    EXPECT_NE(arena->allocate(64, 16).pointer, nullptr);
    // A 64-byte request still takes a whole chunk from the backing allocator.
    EXPECT_EQ(memory_globals::large_page_allocator().total_size(),
              u64(memory_globals::THREAD_ARENA_CHUNK_SIZE));
    // The arena must go before shutdown, since its chunk belongs to a global allocator.
    memory_globals::destroy_thread_arena();
    memory_globals::shutdown();
}
