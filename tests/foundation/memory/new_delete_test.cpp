#include "foundation/memory/memory_globals.h"

#include <gtest/gtest.h>

using namespace tarrowen;

// The replacement exists only without AddressSanitizer and ThreadSanitizer, which keep their own
// operators.
#include "foundation/os/address_sanitizer.h"

#if !defined(TW_ADDRESS_SANITIZER) && !defined(TW_THREAD_SANITIZER)

TEST(NewDeleteTrapDeathTest, ArrayNewReportsWhileTheTrapIsSet) {
    // Off: the operators serve the call.
    char *p = new char[16];
    delete[] p;

    EXPECT_EXIT(
        {
            memory_globals::new_delete_trap = true;
            char *q = new char[16];
            q[0] = 0;
        },
        ::testing::ExitedWithCode(0x03), "FA718003");
}

#endif
