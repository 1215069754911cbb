// A started base system with one database made inside it (its grids use the library's heaps) and
// destroyed before the leak check.
#pragma once

#include "navigation/support/basesystemtest.h"
#include "navigation/support/testmesh.h"

#include "wendralruntime/database/database.h"

#include <memory>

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
        database.reset();
        BaseSystemTest::TearDown();
    }

    std::unique_ptr<Ostra::Database> database;

private:
    bool m_withMetrics;
};

} // namespace navtest
