/*
 * Pushes commands that log their own execution, completion and destruction through a
 * `CommandThread`, then compares the logs. Calling `update` moves finished commands on to
 * `complete`, whose result decides who owns the command afterwards. Some tests never call `update`
 * and so check what destroying the thread does with commands still in flight. The fixture finally
 * checks that no allocation is left.
 */
#include "foundation/thread/command_thread.h"
#include "foundation/thread/event.h"
#include "locked_test_allocator.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace tarrowen;
using tarrowen::test::LockedTestAllocator;

namespace {

// Shared by the test and the command thread, so one mutex guards the three lists. `get` returns a
// copy made under the lock, which the caller can compare without holding it.
struct Log {
    std::mutex mutex;
    std::vector<int> executed, completed, destroyed;
    void add(std::vector<int> &to, int n) {
        std::lock_guard<std::mutex> l(mutex);
        to.push_back(n);
    }
    std::vector<int> get(std::vector<int> &from) {
        std::lock_guard<std::mutex> l(mutex);
        return from;
    }
};

// `done` is the answer `complete` gives: true lets the command be destroyed for the caller, false
// leaves it with the caller. The destructor writes to the log, so the log must outlive the
// command.
class Recorded : public Command {
public:
    Recorded(Log &log, int n, bool done = true) : log(log), n(n), done(done) {}
    ~Recorded() override { log.add(log.destroyed, n); }
    void execute() override { log.add(log.executed, n); }
    bool complete() override {
        log.add(log.completed, n);
        return done;
    }
    Log &log;
    int n;
    bool done;
};

// Holds the command thread inside `execute` until released.
class Blocker : public Recorded {
public:
    Blocker(Log &log, int n) : Recorded(log, n) {}
    void execute() override {
        // Signals before waiting, so the test knows the command is already executing when it fills
        // the ring behind it.
        started.set();
        release.wait();
        Recorded::execute();
    }
    Event started{true, false, "started"}, release{true, false, "release"};
};

std::vector<int> range(int from, int to) {
    std::vector<int> v;
    for (int i = from; i <= to; ++i)
        v.push_back(i);
    return v;
}

struct CommandThreadTest : ::testing::Test {
    ~CommandThreadTest() override {
        // The manager is a raw pointer so that it can be deleted here, before the live blocks are
        // counted.
        delete manager;
        EXPECT_EQ(allocator.live_blocks(), 0u);
    }

    // Calls update until `count` commands have completed; false after a generous time.
    bool update_until(CommandThread &t, size_t count) {
        for (int i = 0; i < 5000; ++i) {
            t.update();
            if (log.get(log.completed).size() >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    LockedTestAllocator allocator;
    ThreadManager *manager = new ThreadManager(allocator, "main");
    Log log;
};

} // namespace

TEST_F(CommandThreadTest, MoreCommandsThanTheRingsHoldAllExecuteInOrder) {
    CommandThread thread(allocator, *manager, 4, "worker");
    EXPECT_STREQ(manager->thread_name(thread.thread_id), "worker");
    for (int i = 1; i <= 50; ++i)
        thread.push(make_new<Recorded>(allocator, log, i));
    ASSERT_TRUE(update_until(thread, 50));
    EXPECT_EQ(log.get(log.executed), range(1, 50));
    EXPECT_EQ(log.get(log.completed), range(1, 50));
    // `update_until` waits for completions only, so this also requires that destruction has
    // happened by the time that `update` returns.
    EXPECT_EQ(log.get(log.destroyed), range(1, 50));
}

TEST_F(CommandThreadTest, CommandWhoseCompleteIsFalseStaysWithItsOwner) {
    Recorded *kept = make_new<Recorded>(allocator, log, 1, false);
    {
        CommandThread thread(allocator, *manager, 4, "worker");
        thread.push(kept);
        ASSERT_TRUE(update_until(thread, 1));
        // A further update, and then the thread's destruction, must leave the kept command alone.
        thread.update();
    }
    EXPECT_TRUE(log.get(log.destroyed).empty());
    // Comes after the log check, because this destructor adds an entry; without it the fixture
    // would find a live block.
    make_delete(allocator, kept);
}

TEST_F(CommandThreadTest, DestructionExecutesNothingPushedAfterAStopAndFreesEverything) {
    {
        CommandThread thread(allocator, *manager, 4, "worker");
        Blocker *blocker = make_new<Blocker>(allocator, log, 1);
        thread.push(blocker);
        blocker->started.wait();
        thread.push(make_new<Recorded>(allocator, log, 2));
        // A null command is the stop: 2, pushed before it, still executes, while 3 to 8 are
        // destroyed without executing.
        thread.push(nullptr);
        // The input ring is full from here on. Its slots free up only after the thread has ended, so
        // some of these are still in the overflow queue at destruction.
        for (int i = 3; i <= 8; ++i)
            thread.push(make_new<Recorded>(allocator, log, i));
        blocker->release.set();
    }
    EXPECT_EQ(log.get(log.executed), range(1, 2));
    // `update` was never called, and destruction must not call `complete` in its place.
    EXPECT_TRUE(log.get(log.completed).empty());
    auto destroyed = log.get(log.destroyed);
    // Sorted because the check is that each command is destroyed exactly once, in whatever order.
    std::sort(destroyed.begin(), destroyed.end());
    EXPECT_EQ(destroyed, range(1, 8));
}

TEST_F(CommandThreadTest, DestructionDoesNotHangOnAFullOutputRing) {
    {
        CommandThread thread(allocator, *manager, 4, "worker");
        // Nothing calls `update`, so finished commands pile up past what the output ring holds
        // while the destructor waits for the thread. With no null pushed among them, all 20 must
        // still execute.
        for (int i = 1; i <= 20; ++i)
            thread.push(make_new<Recorded>(allocator, log, i));
    }
    EXPECT_EQ(log.get(log.executed), range(1, 20));
    EXPECT_EQ(log.get(log.destroyed).size(), 20u);
}
