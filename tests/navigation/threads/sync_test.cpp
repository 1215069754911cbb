/*
 * Exercises events, mutexes, wait conditions and semaphores, directly and through the calls they
 * share as Waitable and AcquireInterface. A zero timeout probes the state without blocking, while
 * longer ones cover waits that another thread ends or that run out. Helper threads capture locals
 * by reference, so each is joined before its test returns.
 */
#include "wendralruntime/base/timer.h"
#include "wendralruntime/threads/event.h"
#include "wendralruntime/threads/semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace Ostra;

TEST(Event, PulseReleasesOneWaiterSetReleasesAll) {
    // Set from construction, and a successful wait leaves it set, unlike the pulse below, which
    // the first wait uses up.
    Event set(true);
    EXPECT_TRUE(set.Wait(0));
    EXPECT_TRUE(set.Wait(0)); // stays set

    Event pulsed;
    pulsed.PulseEvent();
    EXPECT_TRUE(pulsed.Wait(0));
    EXPECT_FALSE(pulsed.Wait(0)); // consumed

    Event e;
    std::atomic<int> released{0};
    auto waiter = [&] {
        e.Wait(WaitInfinite);
        ++released;
    };
    std::thread a(waiter), b(waiter);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    e.PulseEvent(); // kept until a waiter takes it, whether or not one waits yet
    // Bounded to roughly ten seconds, so a lost pulse fails the check below instead of hanging the
    // test.
    for (int i = 0; i < 10000 && released == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // room for a wrong second release
    EXPECT_EQ(released, 1);
    e.SetEvent();
    a.join();
    b.join();
    EXPECT_EQ(released, 2);
}

TEST(Waitable, TimedWaitNeedsAHandlerList) {
    Event plain;
    const u32 start = Timer::GetTicksMs();
    // At once: no handler list to be woken through. A wait far longer than a busy machine's pauses,
    // so that returning at once cannot be mistaken for a late wake-up.
    EXPECT_FALSE(plain.Waitable::Wait(60000));
    // Half of the requested 60000 ms: a wait that really ran would miss this bound by far, while a
    // slow machine still meets it.
    EXPECT_LT(Timer::GetTicksMs() - start, 30000u);

    Event multi(false, true);
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        multi.SetEvent();
    });
    EXPECT_TRUE(multi.Waitable::Wait(5000));
    setter.join();
    Event never(false, true);
    EXPECT_FALSE(never.Waitable::Wait(30));
}

TEST(Acquire, MultipleGivesBackWhatItTookAndOneTakesTheLowest) {
    Mutex m1(true, true), m2(true, true);
    Waitable *both[] = {&m1, &m2};
    EXPECT_TRUE(AcquireInterface::AcquireMultipleObjects(both, 2, 0));
    m1.Unlock();
    m2.Unlock();

    // The other thread keeps m2 until told to let go, so taking both gets m1 first, fails on m2
    // and has to undo m1.
    std::atomic<bool> held{false}, release{false};
    std::thread other([&] {
        m2.DoLock();
        held = true;
        while (!release)
            std::this_thread::yield();
        m2.Unlock();
    });
    while (!held)
        std::this_thread::yield();
    EXPECT_FALSE(AcquireInterface::AcquireMultipleObjects(both, 2, 0));
    EXPECT_EQ(m1.GetLockCount(), 0); // the first one was given back
    EXPECT_TRUE(m2.IsLockedByAnotherThread());

    Semaphore s(1, true);
    Waitable *choices[] = {&m2, &m1, &s};
    // m2 at index 0 is held elsewhere; m1 and the semaphore are both free, so the lower index, 1,
    // wins.
    EXPECT_EQ(AcquireInterface::AcquireOneOfMultipleObjects(choices, 3, 0), 1);
    EXPECT_FALSE(m1.IsLockedByAnotherThread());
    m1.Unlock();
    release = true;
    other.join();
    EXPECT_TRUE(AcquireInterface::AcquireMultipleObjects(both, 2, 1000));
    m1.Unlock();
    m2.Unlock();

    Event noList;
    Waitable *none[] = {&noList};
    // Index 0 is a valid success, so failure needs a negative answer.
    EXPECT_EQ(AcquireInterface::AcquireOneOfMultipleObjects(none, 1, 100), -1);
}

TEST(WaitCondition, RestoresTheFullDepthAfterATimeout) {
    Mutex m;
    WaitCondition c;
    EXPECT_FALSE(c.Wait(&m, 10)); // not held
    // Three levels deep: the wait must drop all three for the other thread to get in, then take
    // all three back, even though it times out.
    m.DoLock();
    m.DoLock();
    m.DoLock();
    std::atomic<bool> otherGotIt{false};
    std::thread other([&] {
        m.DoLock(); // only possible while the waiter has released every level
        otherGotIt = true;
        m.Unlock();
    });
    EXPECT_FALSE(c.Wait(&m, 100));
    EXPECT_EQ(m.GetLockCount(), 3);
    // This thread holds the mutex again, so the join returns only if the other thread got its turn
    // during the wait.
    other.join();
    EXPECT_TRUE(otherGotIt);
    m.Unlock();
    m.Unlock();
    m.Unlock();
}

TEST(Semaphore, CountsUnits) {
    // The value counts units taken, not units left: 2 means full and 0 means all are free.
    Semaphore s(2, true);
    EXPECT_FALSE(s.ObtainSemaphore(3, 0));
    EXPECT_TRUE(s.ObtainSemaphore(2, 0));
    EXPECT_FALSE(s.ObtainSemaphore(1, 20));
    EXPECT_TRUE(s.ReleaseSemaphore(0));
    EXPECT_EQ(s.GetValue(), 2);
    // Giving back more than is taken stops at zero: 2 - 5 leaves 0.
    s.ReleaseSemaphore(5);
    EXPECT_EQ(s.GetValue(), 0);
    EXPECT_EQ(++s, 1);

    // Takes two units in one step. With one of two already taken it has to wait; the giver's
    // decrement brings the value to 0, and the pair then raises it to 2.
    Waitable *pair = s.CreateWaitableIncrement(2);
    EXPECT_FALSE(pair->Acquire(0));
    std::thread giver([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        --s;
    });
    EXPECT_TRUE(pair->Acquire(5000));
    giver.join();
    EXPECT_EQ(s.GetValue(), 2);
    pair->Release();
}
