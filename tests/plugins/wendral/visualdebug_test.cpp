// The plug-in's visual debug slots over its glue (development build): the port it is given serves
// a client on 127.0.0.1, and the camera reaches that client only while it is connected.
#include "wendral_test_support.h"

#include "navigation/support/loopbackport.h"
#include "navigation/support/orbmessages.h"
#include "wendral_plugin/nav_world.h"
#include "wendral_plugin/navworld_api.h"
#include "wendralruntime/blob/blobtypes.h"
#include "wendralruntime/threads/thread.h"
#include "wendralruntime/visualdebug/transport/orbconnection.h"
#include "wendralruntime/visualdebug/visualdebugserver.h"
#include "wendralruntime/world/world.h"

#include <chrono>
#include <cstring>
#include <memory>

namespace tarrowen::test {
namespace {

using wendral_plugin::NavWorld;
namespace navworld_api = wendral_plugin::navworld_api;

const float UNIT_TRANSFORM[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

class NavVisualDebugSlotTest : public WithGlobalAllocators {
protected:
    // The fixture's members are constructed before SetUp runs, so the static query already has its
    // host here.
    void SetUp() override { wendral_plugin::setup_game(FakeHost::query); }
    void TearDown() override { wendral_plugin::shutdown_game(); }

    // The blob type ids the client took off its connection, aggregated records included.
    static void Collect(Ostra::OrbConnection &client, std::vector<Ostra::BlobTypeId> &into) {
        // Drains the queue until no message is left and appends to the list, so ids from earlier
        // calls keep their places. Each message is released once its ids have been read, and
        // messages of other types are released without adding an id.
        while (Ostra::Message *m = client.GetNextReceivedMessage()) {
            if (!std::strcmp(m->GetTypeName(), Ostra::MessageBlob::TypeName)) {
                into.push_back(static_cast<Ostra::MessageBlob *>(m)->GetBlobTypeId());
            } else if (!std::strcmp(m->GetTypeName(), Ostra::MessageAggregatedBlob::TypeName)) {
                Ostra::MessageAggregatedBlob::Record r;
                auto *aggregated = static_cast<Ostra::MessageAggregatedBlob *>(m);
                // GetFirstRecord and GetNextRecord fill the same record and return whether they
                // found one, so an aggregate without records adds nothing.
                for (bool more = aggregated->GetFirstRecord(r); more; more = aggregated->GetNextRecord(r))
                    into.push_back(r.typeId);
            }
            m->Release();
        }
    }

    FakeHost host;
    LogCapture log;
};

TEST_F(NavVisualDebugSlotTest, TheGivenPortServesAClientAndTheCameraGoesOnlyToIt) {
    NavWorld *world = navworld_api::create(UNIT_TRANSFORM);
    const float position[3] = {1, 2, 3}, target[3] = {4, 5, 6}, up[3] = {0, 0, 1};
    navworld_api::set_visual_debug_camera_transform(world, position, target, up); // no server: nothing
    // A port that is free at this moment lets the test run beside other programs that use fixed
    // ports.
    const Ostra::u16 port = navtest::FreeLoopbackPort();
    navworld_api::init_visual_debug_server(world, port);
    Ostra::VisualDebugServer *server = world->world->GetVisualDebugServer();
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->GetConfig().serverPort, port);
    EXPECT_EQ(server->GetConfig().bindAddress, Ostra::String("127.0.0.1"));
    // The server exists but has no client yet, so the camera call that follows has nobody to reach
    // and must simply return.
    EXPECT_FALSE(server->IsConnected());
    navworld_api::set_visual_debug_camera_transform(world, position, target, up);

    {
        // The server listens once the slot returned: the client connects to it.
        auto types = std::make_unique<Ostra::MessageTypeRegistry>();
        navtest::RegisterServerTypes(*types);
        // The connection gets the registry as a raw pointer. The registry is declared first and is
        // therefore destroyed after the client.
        Ostra::Ptr<Ostra::OrbConnection> client = navtest::Owned(
            new Ostra::OrbConnection(true, nullptr, nullptr, nullptr, nullptr, types.get(), -1, 0));
        ASSERT_TRUE(client->Start("127.0.0.1", port, 0));
        std::vector<Ostra::BlobTypeId> blobs;
        // The deadline turns a connection that never comes up, or a camera that never arrives,
        // into a failed check instead of an endless loop.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool sawCamera = false;
        while (!sawCamera && std::chrono::steady_clock::now() < end) {
            // Each pass moves both ends on: the world updates, the server flushes what it has, a
            // short sleep gives the transfer time, and the client's messages are collected. The
            // connection may take several passes, so the camera is sent again in every connected
            // pass until its id shows up.
            world->world->Update(1.0f / 30);
            if (server->IsConnected())
                navworld_api::set_visual_debug_camera_transform(world, position, target, up);
            server->Flush();
            Ostra::Thread::MSleep(1);
            Collect(*client, blobs);
            for (Ostra::BlobTypeId id : blobs)
                sawCamera = sawCamera || id == Ostra::BlobTypeTraits<Ostra::GameCameraBlob>::typeId;
        }
        // Reading the first id needs a list that is not empty. As the list only grows, its first
        // entry is the first blob the client ever received, which must be the SDK version, ahead
        // of the camera.
        ASSERT_FALSE(blobs.empty());
        EXPECT_EQ(blobs[0], Ostra::BlobTypeTraits<Ostra::SdkVersionBlob>::typeId);
        EXPECT_TRUE(sawCamera);
        // The client stops while the world and its server are still alive, and the world is
        // destroyed last.
        client->Stop();
    }
    navworld_api::destroy(world);
}

} // namespace
} // namespace tarrowen::test
