// The engine with the development navigation plug-in serves a viewer: the boot script starts the
// world's visual debug server on the port the test chose, and this test, as the viewer on
// 127.0.0.1, gets the handshake, synchronises and receives the bot's configuration and a frame end.
// Built where the test program links the development navigation library (its viewer's transport).
#ifdef WENDRAL_DEV
#include "engine_run_support.h"
#include "navigation/support/loopbackport.h"
#include "navigation/support/orbmessages.h"

#include "wendralruntime/base/basesystem.h"
#include "wendralruntime/blob/blobtypes.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/memory/sysalloc.h"
#include "wendralruntime/memory/system.h"
#include "wendralruntime/threads/thread.h"
#include "wendralruntime/visualdebug/transport/orbconnection.h"

#include <chrono>
#include <cstring>
#include <memory>

namespace tarrowen::test {
namespace {

const char *const VISUAL_DEBUG_BOOT = R"(
local W, B, V = trw.WendralWorld, trw.WendralBot, trw.Vector3
local STEP = 1 / 30
local world, bot
local frames = 0

function init()
    world = W.create()
    if W.add_navdata(world, 'nav/arena') == nil then error('no arena') end
    bot = B.create(world, 0, 0, 5, V(2.56, 10.24, 0), nil)
    W.init_visual_debug_server(world, PORT)
    print('VisualDebug: serving')
end

-- Runs until the viewer is done (it leaves a file), within a bound of frames.
function update(dt)
    frames = frames + 1
    W.update(world, STEP)
    local done = io.open('viewer_done.txt', 'r')
    if done then
        done:close()
        print('VisualDebug: viewer done')
        trw.Application.quit()
    elseif frames == 200000 then
        print('VisualDebug: no viewer')
        trw.Application.quit()
    end
end

function render()
end

function shutdown()
    B.destroy(bot)
    W.destroy(world)
end
)";

using Clock = std::chrono::steady_clock;

// The viewer's side runs in the navigation library's own base system.
class VisualDebugRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        Ostra::System::Destroy();
        Ostra::BaseSystemConfig config;
        Ostra::BaseSystem::Init(config);
    }
    void TearDown() override {
        if (client) {
            client->Stop();
            client.Reset();
        }
        types.reset();
        Ostra::BaseSystem::Destroy();
        Ostra::System::Init(&Ostra::SysAllocCrt::GetDefault());
    }

    std::unique_ptr<Ostra::MessageTypeRegistry> types;
    Ostra::Ptr<Ostra::OrbConnection> client;
};

TEST_F(VisualDebugRunTest, TheViewerReceivesTheBotsConfigurationAndAFrameEnd) {
    using namespace Ostra;
    TempDirectory folder;
    const u16 port = navtest::FreeLoopbackPort();
    const fs::path source = fs::path(folder.path) / "source";
    fs::create_directories(source / "scripts");
    folder.write("source/settings.ini",
                 "boot_package = \"boot\"\nboot_script = \"scripts/boot\"\nrender_config = \"boot\"\n"
                 "win32 = { local_console_log = \"sample_game.log\" }\n");
    std::string boot = VISUAL_DEBUG_BOOT;
    boot.replace(boot.find("PORT"), 4, std::to_string(port));
    folder.write("source/scripts/boot.lua", boot);
    const fs::path tool = bin_folder().parent_path() / "tools" / "write_arena_navdata";
    ASSERT_EQ(run_in(folder.path, {tool.string(), (source / "nav" / "arena.navdata").string()}).status, 0);
    ASSERT_EQ(write_game_data(source, folder.path), 0);
    // The development plug-in under the name the engine loads.
    fs::create_directories(fs::path(folder.path) / "plugins");
    fs::copy_file(bin_folder() / "plugins" / "wendral_pluginw64_dev.so",
                  fs::path(folder.path) / "plugins" / "wendral_pluginw64.so");
    const pid_t engine = start_in(folder.path, {copy_engine(folder.path)});

    // Connect once the server listens: the script says so after starting it.
    const auto generous = Clock::now() + std::chrono::seconds(120);
    const fs::path log = fs::path(folder.path) / "sample_game.log";
    while (read_whole_file(log).find("VisualDebug: serving") == std::string::npos && Clock::now() < generous)
        Thread::MSleep(10);
    ASSERT_NE(read_whole_file(log).find("VisualDebug: serving"), std::string::npos) << read_whole_file(log);

    types = std::make_unique<MessageTypeRegistry>();
    navtest::RegisterServerTypes(*types);
    client = navtest::Owned(new OrbConnection(true, nullptr, nullptr, nullptr, nullptr, types.get(), -1, 0));
    ASSERT_TRUE(client->Start("127.0.0.1", port, 0));

    bool version = false, synchronised = false, config = false, frameEnd = false;
    const auto within = Clock::now() + std::chrono::seconds(60);
    while (!(config && frameEnd) && Clock::now() < within) {
        Message *m = client->GetNextReceivedMessage();
        if (!m) {
            Thread::MSleep(1);
            continue;
        }
        if (!std::strcmp(m->GetTypeName(), MessageBlob::TypeName)) {
            version = version || static_cast<MessageBlob *>(m)->GetBlobTypeId() ==
                                     BlobTypeTraits<SdkVersionBlob>::typeId;
        } else if (!std::strcmp(m->GetTypeName(), MessageAggregatedBlob::TypeName)) {
            auto *aggregated = static_cast<MessageAggregatedBlob *>(m);
            MessageAggregatedBlob::Record r;
            for (bool more = aggregated->GetFirstRecord(r); more; more = aggregated->GetNextRecord(r)) {
                config = config || r.typeId == 263;
                // Only a frame end after the bot's configuration counts.
                frameEnd = frameEnd || (config && r.typeId == BlobTypeTraits<EndOfFrameBlob>::typeId);
            }
        }
        m->Release();
        if (version && !synchronised) {
            MessageBlob *sync = client->GetRegistry().Create<MessageBlob>(nullptr, true);
            ASSERT_NE(sync, nullptr);
            ASSERT_TRUE(sync->SetBlobBytes(BlobTypeTraits<EndOfSynchronizationBlob>::typeId, 0, nullptr, 0));
            ASSERT_FALSE(client->SendMessage(sync));
            synchronised = true;
        }
    }
    EXPECT_TRUE(version);
    EXPECT_TRUE(config);
    EXPECT_TRUE(frameEnd);
    client->Stop();
    client.Reset();
    folder.write("viewer_done.txt", "done");

    const EngineRun run = finish_in(folder.path, engine, 120);
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    expect_in_order(run.log, {"VisualDebug: serving", "VisualDebug: viewer done", "[Log end]"});
    EXPECT_EQ(run.log.find("Failed loading plugin"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("could not be started"), std::string::npos) << run.log;
}

} // namespace
} // namespace tarrowen::test
#endif
