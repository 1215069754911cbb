// The engine with the development navigation plug-in serves a viewer: the boot script (the release
// run visual_debug's) starts the world's visual debug server on the port the test chose, and this
// test, as the viewer on 127.0.0.1, gets the handshake, synchronises and receives the bot's
// configuration and a frame end.
// Built where the test program links the development navigation library (its viewer's transport).
#ifdef WENDRAL_DEV
#include "engine_run_support.h"
#include "navigation/support/loopbackport.h"
#include "navigation/support/orbmessages.h"
#include "navigation/support/visualdebugviewer.h"

#include "wendralruntime/base/basesystem.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/memory/sysalloc.h"
#include "wendralruntime/memory/system.h"
#include "wendralruntime/threads/thread.h"
#include "wendralruntime/visualdebug/transport/orbconnection.h"

#include <chrono>
#include <memory>

namespace tarrowen::test {
namespace {

// The release run's game: its boot script serves the port the viewer offers in viewer_port.txt.
const char *const VISUAL_DEBUG_OVERLAY = ULM_RELEASE_RUNS "/visual_debug";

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
    folder.write("source/scripts/boot.lua",
                 read_whole_file(fs::path(VISUAL_DEBUG_OVERLAY) / "scripts" / "boot.lua"));
    folder.write("viewer_port.txt", std::to_string(port) + "\n");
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

    const navtest::ViewerFrame seen = navtest::WatchBotFrame(*client, std::chrono::seconds(60));
    EXPECT_TRUE(seen.version);
    EXPECT_TRUE(seen.config);
    EXPECT_TRUE(seen.frameEnd);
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
