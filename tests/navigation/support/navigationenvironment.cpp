#include "wendralruntime/memory/sysalloc.h"
#include "wendralruntime/memory/system.h"

#include <gtest/gtest.h>

namespace {
// Every navigation test runs with the library's memory system up, on the default allocator.
class NavigationEnvironment : public ::testing::Environment {
public:
    void SetUp() override { Ostra::System::Init(&Ostra::SysAllocCrt::GetDefault()); }
    void TearDown() override { Ostra::System::Destroy(); }
};

[[maybe_unused]] ::testing::Environment *const s_environment =
    ::testing::AddGlobalTestEnvironment(new NavigationEnvironment);
} // namespace
