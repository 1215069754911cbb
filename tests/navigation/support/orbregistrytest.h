#pragma once

#include "navigation/support/basesystemtest.h"
#include "navigation/support/orbmessages.h"

namespace navtest {

// A started library and a registry numbered like both ends of a link.
class OrbRegistryTest : public BaseSystemTest {
protected:
    void SetUp() override {
        BaseSystemTest::SetUp();
        registry = new Ostra::MessageTypeRegistry();
        RegisterAllTypes(*registry);
    }
    void TearDown() override {
        delete registry;
        BaseSystemTest::TearDown();
    }

    Ostra::MessageTypeRegistry *registry = nullptr;
};

} // namespace navtest
