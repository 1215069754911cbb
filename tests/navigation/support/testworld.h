// A navigation world for the tests: an element registry and a recording visual-debug server.
#pragma once

#include "navigation/support/recordingvisualdebug.h"

#include "wendralruntime/world/world.h"
#include "wendralruntime/world/worldelementregistry.h"

namespace navtest {

struct TestWorld {
    Ostra::WorldElementRegistry registry;
    RecordingVisualDebugServer server;
    Ostra::World world;

    TestWorld() {
        world.SetWorldElementRegistry(&registry);
        world.SetVisualDebugServer(&server);
    }
};

} // namespace navtest
