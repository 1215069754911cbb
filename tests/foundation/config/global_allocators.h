#pragma once

#include "foundation/memory/memory_globals.h"

#include <gtest/gtest.h>

namespace tarrowen::test {

// Parsing and compiling settings take temp memory, which comes from the global allocators.
class WithGlobalAllocators : public testing::Test {
protected:
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }
};

} // namespace tarrowen::test
