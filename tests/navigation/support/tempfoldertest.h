#pragma once

#include "navigation/support/basesystemtest.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace navtest {

// A base-system test with a fresh folder under /tmp, removed with everything in it afterwards.
class TempFolderTest : public BaseSystemTest {
protected:
    void SetUp() override {
        BaseSystemTest::SetUp();
        std::string pattern = (std::filesystem::temp_directory_path() / "navtestXXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        BaseSystemTest::TearDown();
    }
    std::string Out(const std::string &name) const { return dir + "/out/" + name; }

    std::string dir;
};

} // namespace navtest
