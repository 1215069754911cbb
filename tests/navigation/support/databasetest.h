// A started base system with one database made inside it (its grids use the library's heaps) and
// destroyed before the leak check.
#pragma once

#include "navigation/support/basesystemtest.h"
#include "navigation/support/testmesh.h"

#include "wendralruntime/database/database.h"

#include <list>
#include <memory>
#include <vector>

namespace navtest {

class DatabaseTest : public BaseSystemTest {
protected:
    // With the test mesh's metrics already set, or none.
    explicit DatabaseTest(bool withMetrics = false) : m_withMetrics(withMetrics) {}
    void SetUp() override {
        BaseSystemTest::SetUp();
        database = std::make_unique<Ostra::Database>();
        if (m_withMetrics) database->SetupGenMetrics(TestMesh().parameters);
    }
    void TearDown() override {
        loadedNavData.clear();
        database.reset();
        BaseSystemTest::TearDown();
    }
    // Loads a ".NavData" image (kept until the end of the test) and asks for its addition.
    Ostra::NavData *LoadAndRequestAdd(std::vector<Ostra::u8> image) {
        navDataImages.push_back(std::move(image));
        Ostra::Ptr<Ostra::NavData> navData;
        navData.Adopt(new Ostra::NavData());
        EXPECT_TRUE(navData->LoadFromMemory(navDataImages.back().data(), navDataImages.back().size()));
        EXPECT_TRUE(navData->Init(database.get()));
        EXPECT_TRUE(navData->AddToDatabase());
        loadedNavData.push_back(navData);
        return navData.Get();
    }

    std::unique_ptr<Ostra::Database> database;
    std::list<std::vector<Ostra::u8>> navDataImages;
    std::vector<Ostra::Ptr<Ostra::NavData>> loadedNavData;

private:
    bool m_withMetrics;
};

} // namespace navtest
