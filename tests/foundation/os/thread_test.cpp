/*
 * Tests the thread layer: threads that are created suspended, handles that are shared by
 * reference, waits that outlast thread-local destructors, and names as the kernel shows them. Most
 * tests start probe_routine, which records its run and then blocks on the event in its Probe until
 * the test sets it. The usual order is create, resume, set the event, wait, close the handle.
 */
#include "foundation/os/thread.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>

using namespace tarrowen;
using namespace tarrowen::os;

namespace {

// Shared between a test and its thread. It must outlive the thread, which blocks on the event
// inside it, so tests wait for the thread before the Probe leaves scope. The event is manual-reset
// and stays set even if the thread reaches its wait late.
struct Probe {
    std::atomic<int> runs{0};
    std::atomic<u32> seen_id{0};
    EventObject release;
    Probe() { create_event(release, true, false); }
    ~Probe() { close_event(release); }
};

u32 probe_routine(void *argument) {
    Probe *p = static_cast<Probe *>(argument);
    p->seen_id = current_thread_id();
    p->runs++;
    wait_for_event(p->release, WAIT_INFINITE);
    return 0;
}

// Reads the name the kernel holds for a thread of this process. The result is empty once the
// thread is gone, because the file can no longer be opened.
std::string comm_of(u32 id) {
    std::ifstream file("/proc/self/task/" + std::to_string(id) + "/comm");
    std::string name;
    std::getline(file, name);
    return name;
}

} // namespace

TEST(OsThread, RunsOnlyAfterResumeAndKnowsItsIdBefore) {
    Probe probe;
    u32 id = 0;
    ThreadHandle t = create_thread(probe_routine, &probe, &id);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, current_thread_id());
    EXPECT_EQ(thread_id(t), id);
    // A thread that had started too early would time out here as well, blocked on its event. It is
    // the run count of 0 that proves it has not begun.
    EXPECT_EQ(wait_for_thread(t, 20), WAIT_TIMEOUT);
    EXPECT_EQ(probe.runs.load(), 0);

    resume_thread(t);
    set_event(probe.release);
    EXPECT_EQ(wait_for_thread(t, WAIT_INFINITE), WAIT_SIGNALED);
    EXPECT_EQ(probe.runs.load(), 1);
    EXPECT_EQ(probe.seen_id.load(), id);
    close_thread_handle(t);
}

TEST(OsThread, EveryReferenceCanWaitAfterTheThreadHasEnded) {
    Probe probe;
    set_event(probe.release);
    ThreadHandle t = create_thread(probe_routine, &probe, nullptr);
    ThreadHandle copy = duplicate_thread_handle(t);
    // Duplicating gives the same pointer back and adds a reference, so both t and copy need their
    // own close.
    EXPECT_EQ(copy, t);
    resume_thread(t);
    EXPECT_EQ(wait_for_thread(t, WAIT_INFINITE), WAIT_SIGNALED);
    close_thread_handle(t);
    EXPECT_EQ(wait_for_thread(copy, WAIT_INFINITE), WAIT_SIGNALED);
    EXPECT_EQ(wait_for_thread(copy, 0), WAIT_SIGNALED);
    close_thread_handle(copy);

    EXPECT_EQ(wait_for_thread(INVALID_THREAD_HANDLE, WAIT_INFINITE), WAIT_FAILED);
    EXPECT_EQ(wait_for_thread(nullptr, WAIT_INFINITE), WAIT_FAILED);
    close_thread_handle(INVALID_THREAD_HANDLE);
    close_thread_handle(nullptr);
}

// What a thread keeps in thread-local storage (a library's per-thread state, freed by its
// destructor when the thread ends) is gone when a wait for the thread returns, however slowly the
// destructor runs: the process may end right after the wait.
namespace {

std::atomic<bool> slow_state_freed{false};
struct SlowThreadState {
    // The delay makes a wait that returns as soon as the routine ends find the flag still false.
    ~SlowThreadState() {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        slow_state_freed = true;
    }
};

u32 keep_slow_state(void *) {
    // Constructed when the thread passes this line, and destroyed after the routine has returned,
    // as the thread exits.
    static thread_local SlowThreadState state;
    (void)state;
    return 0;
}

} // namespace

TEST(OsThread, AWaitEndsAfterTheThreadLocalStateIsFreed) {
    ThreadHandle t = create_thread(keep_slow_state, nullptr, nullptr);
    ASSERT_NE(t, nullptr);
    resume_thread(t);
    EXPECT_EQ(wait_for_thread(t, WAIT_INFINITE), WAIT_SIGNALED);
    EXPECT_TRUE(slow_state_freed.load());
    close_thread_handle(t);
}

TEST(OsThread, NamesAreCutToFifteenBytes) {
    Probe probe;
    u32 id = 0;
    ThreadHandle t = create_thread(probe_routine, &probe, &id);
    set_thread_name(id, "a_rather_long_thread_name");
    EXPECT_EQ(comm_of(id), "a_rather_long_t");
    set_thread_name(id, "short");
    EXPECT_EQ(comm_of(id), "short");
    // The thread was named while still suspended. It has to run to its end now, before the Probe
    // it uses is destroyed.
    resume_thread(t);
    set_event(probe.release);
    wait_for_thread(t, WAIT_INFINITE);
    close_thread_handle(t);
}

TEST(OsThread, ThreadsStartedWhileTheNameIsHiddenDoNotInheritIt) {
    std::string started_name, caller_after;
    std::thread caller([&] {
        set_thread_name(current_thread_id(), "renderer");
        {
            ThreadNameHidden hidden;
            ThreadNameHidden nested; // an inner driver call leaves the outer one's restore alone
            std::thread started([&] { started_name = comm_of(current_thread_id()); });
            started.join();
        }
        // Read by the thread itself while it is alive, since its entry under /proc vanishes with
        // it.
        caller_after = comm_of(current_thread_id());
    });
    caller.join();
    // On Linux a new thread takes its creator's name, so without the hiding this would read
    // "renderer".
    EXPECT_EQ(started_name, std::string(program_invocation_short_name).substr(0, 15));
    EXPECT_EQ(caller_after, "renderer");
}
