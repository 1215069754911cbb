/*
 * Runs threads both by overriding Run and by passing a function, and checks their states, flags
 * and exit codes. A test normally waits for the run to end before it releases its reference; the
 * FinishAllThreads test releases first and relies on the run holding the object.
 */
#include "wendralruntime/threads/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace Ostra;

namespace {
// Stays in Run until told to leave, by its own flag or the thread's exit flag, so a test can look
// at the running state for as long as it needs. The count shows how often Run was entered.
struct Worker : Thread {
    std::atomic<int> runs{0};
    std::atomic<bool> leave{false};
    int Run() override {
        ++runs;
        while (!leave && !GetExitFlag())
            MSleep(1);
        return 7;
    }
};
} // namespace

TEST(Thread, StartsRunsAndFinishes) {
    auto *t = new Worker;
    EXPECT_EQ(t->GetStackSize(), 131072u);
    EXPECT_EQ(t->GetAffinityMask(), -1);
    EXPECT_FALSE(t->Start(Thread::NotRunning));
    EXPECT_EQ(t->GetThreadState(), Thread::NotRunning);
    ASSERT_TRUE(t->Start(Thread::Running));
    EXPECT_FALSE(t->Resume());
    EXPECT_FALSE(t->IsSuspended());
    t->SetExitFlag(true);
    EXPECT_TRUE(t->Wait(5000));
    EXPECT_TRUE(t->IsFinished());
    EXPECT_EQ(t->GetExitCode(), 7);
    EXPECT_EQ(t->GetThreadState(), Thread::NotRunning);
    // A finished thread satisfies even a zero timeout.
    EXPECT_TRUE(t->Wait(0));

    ASSERT_TRUE(t->Start(Thread::Running)); // a new run clears the exit flag
    EXPECT_FALSE(t->GetFlags() & Thread::ThreadFlag_Exit);
    t->SetExitFlag(true);
    t->SetExitFlag(false);
    // The start-suspended bit is masked out, so it may have either value; the rest must be exactly
    // Running, which proves the exit flag was cleared.
    EXPECT_EQ(t->GetFlags() & ~u32(Thread::ThreadFlag_StartSuspended), u32(Thread::ThreadFlag_Running));
    t->leave = true;
    EXPECT_TRUE(t->Wait(5000));
    EXPECT_EQ(t->runs, 2);
    t->Release();
}

TEST(Thread, StartedSuspendedRunsNothingUntilResumed) {
    auto *t = new Worker;
    ASSERT_TRUE(t->Start(Thread::Suspended));
    while (t->GetThreadState() != Thread::Suspended)
        std::this_thread::yield();
    // Leaves time for a run that wrongly started to show up in the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(t->runs, 0);
    EXPECT_TRUE(t->Resume());
    while (t->runs == 0)
        std::this_thread::yield();
    EXPECT_EQ(t->GetThreadState(), Thread::Running);
    t->leave = true;
    EXPECT_TRUE(t->Wait(WaitInfinite));
    t->Release();
}

TEST(Thread, FinishAllThreadsWaitsForEveryRun) {
    std::atomic<int> left{0};
    auto body = [](Thread *, void *user) {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        ++*static_cast<std::atomic<int> *>(user);
        return 0;
    };
    auto *a = new Thread(body, &left, 0x20000, -1, Thread::Running);
    auto *b = new Thread(body, &left, 0x20000, -1, Thread::Running);
    a->Release(); // the runs keep the objects alive
    b->Release();
    Thread::FinishAllThreads();
    // Reaches 2 only if the call outlasted both sleeping bodies. They write to this local through
    // a pointer, so they must end before the test returns.
    EXPECT_EQ(left, 2);
    Thread::FinishAllThreads(); // nothing left: returns at once
    EXPECT_GE(Thread::GetCPUCount(), 1);
}

TEST(Thread, UnknownPriorityRunsAtNormal) {
    Thread::CreateParams p;
    p.threadFn = [](Thread *, void *) { return 3; };
    p.priority = 9;
    p.initialState = Thread::Running;
    auto *t = new Thread(p);
    EXPECT_TRUE(t->Wait(5000));
    EXPECT_EQ(t->GetExitCode(), 3);
    t->Release();
}
