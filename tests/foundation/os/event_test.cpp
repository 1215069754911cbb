/*
 * Pins down the signalling rules of events and semaphores: which waits consume a signal, how
 * counts are limited, and what a closed object answers. Most checks poll with a zero or short
 * timeout on one thread. Second threads are used where a blocked waiter has to be released.
 */
#include "foundation/os/event.h"
#include "foundation/os/semaphore.h"

#include <gtest/gtest.h>
#include <thread>

using namespace tarrowen;
using namespace tarrowen::os;

TEST(OsEvent, AutoResetSignalIsConsumedByOneWaitEvenAZeroPoll) {
    EventObject e;
    create_event(e, false, true);
    EXPECT_EQ(wait_for_event(e, 0), WAIT_SIGNALED);
    EXPECT_EQ(wait_for_event(e, 0), WAIT_TIMEOUT);
    set_event(e);
    EXPECT_EQ(wait_for_event(e, 10), WAIT_SIGNALED);
    EXPECT_EQ(wait_for_event(e, 10), WAIT_TIMEOUT);
    close_event(e);
}

TEST(OsEvent, ManualResetStaysSignalledUntilReset) {
    EventObject e;
    create_event(e, true, false);
    EXPECT_EQ(wait_for_event(e, 0), WAIT_TIMEOUT);
    set_event(e);
    EXPECT_EQ(wait_for_event(e, 0), WAIT_SIGNALED);
    // Would hang here if the wait before it had consumed the signal.
    EXPECT_EQ(wait_for_event(e, WAIT_INFINITE), WAIT_SIGNALED);
    reset_event(e);
    EXPECT_EQ(wait_for_event(e, 0), WAIT_TIMEOUT);
    close_event(e);
}

TEST(OsEvent, SetReleasesWaitersOnOtherThreads) {
    for (bool manual : {true, false}) {
        EventObject e;
        create_event(e, manual, false);
        int woken = 0;
        std::thread waiter([&] {
            if (wait_for_event(e, WAIT_INFINITE) == WAIT_SIGNALED) woken = 1;
        });
        // This may run before the waiter has begun to wait. The signal is kept, so both orders
        // must wake it.
        set_event(e);
        waiter.join();
        EXPECT_EQ(woken, 1);
        // The auto-reset signal went to the waiter.
        EXPECT_EQ(wait_for_event(e, 0), manual ? WAIT_SIGNALED : WAIT_TIMEOUT);
        close_event(e);
    }
}

TEST(OsEvent, ClosedEventRefusesEveryCall) {
    EventObject e;
    create_event(e, true, true);
    close_event(e);
    close_event(e);
    EXPECT_FALSE(event_is_open(e));
    // These calls return 0 on success, so any other value is the refusal.
    EXPECT_NE(set_event(e), 0u);
    EXPECT_NE(reset_event(e), 0u);
    EXPECT_EQ(wait_for_event(e, 0), WAIT_FAILED);
}

TEST(OsSemaphore, CountsUpToItsMaximum) {
    SemaphoreObject s;
    create_semaphore(s, 1, 3);
    u32 previous = 99;
    EXPECT_TRUE(release_semaphore(s, 2, &previous));
    EXPECT_EQ(previous, 1u);
    // The count is 1 + 2 = 3 by now. A refused release also leaves the output alone, or previous
    // would read 3.
    EXPECT_FALSE(release_semaphore(s, 1, &previous)); // would pass the maximum
    EXPECT_EQ(previous, 1u);
    // Three waits empty the semaphore and the fourth times out, which shows that the refused
    // release added nothing.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(wait_for_semaphore(s, 0), WAIT_SIGNALED);
    EXPECT_EQ(wait_for_semaphore(s, 10), WAIT_TIMEOUT);

    std::thread releaser([&] { release_semaphore(s, 1, nullptr); });
    EXPECT_EQ(wait_for_semaphore(s, WAIT_INFINITE), WAIT_SIGNALED);
    releaser.join();
    close_semaphore(s);
    EXPECT_FALSE(release_semaphore(s, 1, nullptr));
    EXPECT_EQ(wait_for_semaphore(s, 0), WAIT_FAILED);
}
