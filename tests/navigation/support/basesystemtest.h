#pragma once

#include "wendralruntime/base/basesystem.h"
#include "wendralruntime/blob/runtimeblobcategories.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/memory/sysalloc.h"
#include "wendralruntime/memory/system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace navtest {

// A log that keeps every text it is given.
struct CapturingLog : Ostra::DefaultLog {
    std::vector<std::pair<Ostra::u32, std::string>> seen;
    int closes = 0;

    void Output(const Ostra::LogMessageId &id, const char *text) override { seen.emplace_back(id, text); }
    void Close() override {
        ++closes;
        DefaultLog::Close();
    }
    bool Saw(const std::string &part) const {
        for (const auto &s : seen)
            if (s.second.find(part) != std::string::npos) return true;
        return false;
    }
};

// Runs a test inside a started base system with every blob category registered and a capturing
// log, and checks afterwards that the test freed everything it allocated.
class BaseSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        Ostra::System::Destroy();
        Ostra::BaseSystemConfig config;
        config.log = &log;
        Ostra::BaseSystem::Init(config);
        Ostra::GeneratorBlobCategoryBuilder().Register();
    }
    void TearDown() override {
        Ostra::BaseSystem::Destroy();
        EXPECT_FALSE(Ostra::System::hasMemoryLeaks);
        Ostra::System::Init(&Ostra::SysAllocCrt::GetDefault());
    }

    CapturingLog log;
};

} // namespace navtest
