/*
 * Checks how events signal one another through `also_signal`, how `wait_for_either` uses those
 * links to wait on two events, and how a failed system call is reported. `wait(0)` serves as a
 * poll, but on an auto-reset event it also consumes the signal, so the order of the checks
 * matters.
 */
#include "foundation/thread/event.h"
#include "support/crash_capture.h"

#include <thread>

using namespace tarrowen;
using tarrowen::test::CrashCapture;

TEST(Event, SettingALinkedEventSignalsBothAndResetClearsOnlyTheFirst) {
    Event first(true, false, "first"), second(true, false, "second");
    first.also_signal = &second;
    first.set();
    EXPECT_TRUE(first.wait(0));
    EXPECT_TRUE(second.wait(0));
    first.reset();
    EXPECT_FALSE(first.wait(0));
    EXPECT_TRUE(second.wait(0));

    // Links chain: setting the head reaches the end.
    Event third(false, false, "third");
    second.reset();
    second.also_signal = &third;
    // The signal runs from `first` through `second` to `third`.
    first.set();
    EXPECT_TRUE(third.wait(0));
    EXPECT_FALSE(third.wait(0)); // auto reset
}

TEST(Event, WaitForEitherReturnsAtOnceWhenOneIsSetAndClearsBothLinks) {
    Event a(false, false, "a"), b(true, false, "b"), other(true, false, "other");
    a.also_signal = &other; // an earlier link is overwritten, not restored
    b.set();
    wait_for_either(a, b);
    EXPECT_EQ(a.also_signal, nullptr);
    EXPECT_EQ(b.also_signal, nullptr);
    EXPECT_TRUE(b.wait(0)); // manual reset: still set

    b.reset();
    a.set();
    wait_for_either(a, b);
    // Unlike `b` above, `a` is auto-reset, so returning from the wait has already cleared it.
    EXPECT_FALSE(a.wait(0)); // the poll consumed the auto-reset signal
}

TEST(Event, WaitForEitherWakesWhenTheSecondIsSetLater) {
    // Repeated because the setter may run before, during or after the linking of the two events.
    for (int round = 0; round < 20; ++round) {
        Event a(false, false, "a"), b(false, false, "b");
        std::thread setter([&] { b.set(); });
        wait_for_either(a, b);
        // Joined before the events go out of scope, as `set` may still be running when the wait
        // returns.
        setter.join();
        EXPECT_EQ(b.also_signal, nullptr);
    }
}

TEST(Event, FailedSystemCallIsAnAssertion) {
    CrashCapture capture;
    Event e(true, false, "broken");
    // Closing the handle behind the event's back makes the later set and reset calls fail.
    os::close_event(e.handle);
    EXPECT_EQ(capture.exit_code_of([&] { e.platform_set(); }), 0xFA718003u);
    ASSERT_EQ(capture.reports.size(), 1u);
    EXPECT_EQ(capture.reports[0].kind, u32(CRASH_KIND_ASSERTION));
    EXPECT_EQ(capture.reports[0].message, "SetEvent failed. Error: 0x00000009");
    EXPECT_NE(capture.reports[0].details.find("tarrowen::Event::platform_set"), std::string::npos);

    capture.exit_code_of([&] { e.reset(); });
    EXPECT_EQ(capture.reports.back().message, "ResetEvent failed. Error: 0x00000009");
}
