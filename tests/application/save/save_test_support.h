#pragma once

#include "foundation/memory/memory_globals.h"
#include "support/captured_log.h"

#include <gtest/gtest.h>

namespace tarrowen::test {

// Temp memory and the save allocator need the global allocators.
struct GlobalAllocatorsTest : ::testing::Test {
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }
};

} // namespace tarrowen::test
