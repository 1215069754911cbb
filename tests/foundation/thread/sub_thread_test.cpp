#include "foundation/thread/sub_thread.h"
#include "locked_test_allocator.h"

using namespace tarrowen;
using tarrowen::test::LockedTestAllocator;

namespace {

// Sleeps until woken or stopped. Stopping reaches it through the stop event's link, as in a worker
// that waits for either event.
class Sleeper : public SubThread {
public:
    Sleeper(Allocator &a, ThreadManager &m) : SubThread(a, m, -1) { start("sleeper"); }
    ~Sleeper() override { stop(); }
    void run() override {
        while (!stop_event.wait(0))
            wait_for_either(stop_event, wake);
    }
    Event wake{false, false, "wake"};
};

} // namespace

TEST(SubThread, StopEndsARunThatWaitsForEitherEventAndUnregistersIt) {
    LockedTestAllocator allocator;
    {
        ThreadManager manager(allocator, "main");
        Sleeper s(allocator, manager);
        EXPECT_EQ(s.running, 1);
        const u32 id = os::thread_id(s.thread_handle);
        EXPECT_TRUE(manager.is_registered(id));
        EXPECT_STREQ(manager.thread_name(id), "sleeper");

        s.stop();
        EXPECT_EQ(s.running, 0);
        EXPECT_FALSE(manager.is_registered(id));
        EXPECT_TRUE(s.stop_event.wait(0)); // manual reset: stays set
        s.stop();                          // a second stop does nothing
    }
    EXPECT_EQ(allocator.live_blocks(), 0u);
}
