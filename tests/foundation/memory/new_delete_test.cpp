#include "foundation/memory/memory_globals.h"

#include "foundation/os/event.h"
#include "foundation/os/thread.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

using namespace tarrowen;

// The replacement exists only without AddressSanitizer and ThreadSanitizer, which keep their own
// operators.
#include "foundation/os/address_sanitizer.h"
#include "foundation/os/thread_sanitizer.h"

#if !defined(TW_ADDRESS_SANITIZER) && !defined(TW_THREAD_SANITIZER)

namespace {

// Where the allocations go, so that the optimiser cannot drop a new and delete pair.
char *volatile sink;

void new_and_delete() {
    sink = new char[16];
    delete[] sink;
}

} // namespace

TEST(NewDeleteTrapDeathTest, ArrayNewReportsWhileTheTrapIsSet) {
    // Off: the operators serve the call.
    new_and_delete();

    EXPECT_EXIT(
        {
            memory_globals::new_delete_trap_thread = true;
            memory_globals::new_delete_trap = true;
            sink = new char[16];
        },
        ::testing::ExitedWithCode(0x03), "FA718003");
}

// A thread the engine did not start (a graphics driver's worker) is not trapped; one it started is.
TEST(NewDeleteTrapDeathTest, OnlyTheEnginesOwnThreadsAreTrapped) {
    EXPECT_EXIT(
        {
            memory_globals::new_delete_trap_thread = true;
            memory_globals::new_delete_trap = true;
            std::thread foreign(new_and_delete);
            foreign.join();
            fprintf(stderr, "foreign thread served\n");
            const os::ThreadHandle engine = os::begin_thread(
                [](void *) -> u32 {
                    new_and_delete();
                    return 0;
                },
                nullptr);
            os::resume_thread(engine);
            os::wait_for_thread(engine, os::WAIT_INFINITE);
        },
        ::testing::ExitedWithCode(0x03), "foreign thread served(.|\n)*FA718003");
}

#endif
