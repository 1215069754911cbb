// A viewer for a game's visual-debug server, for the release run that serves one: it picks a free
// port on 127.0.0.1 and writes it to <game folder>/viewer_port.txt for the boot script, connects
// once the engine listens, synchronises after the server's version, and waits for one frame's
// blobs holding a bot's configuration and then a frame end. It then leaves
// <game folder>/viewer_done.txt, which tells the script to quit, and exits 0 (1 when nothing came
// within 50 seconds).
//   visual_debug_viewer <game folder>
#include "navigation/support/loopbackport.h"
#include "navigation/support/orbmessages.h"
#include "navigation/support/visualdebugviewer.h"

#include "wendralruntime/base/basesystem.h"

#include <chrono>
#include <cstdio>
#include <string>

using namespace Ostra;

namespace {

bool WriteText(const std::string &path, const std::string &text) {
    FILE *file = std::fopen(path.c_str(), "w");
    if (!file) return false;
    const bool written = std::fputs(text.c_str(), file) >= 0;
    return std::fclose(file) == 0 && written;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: visual_debug_viewer <game folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const u16 port = navtest::FreeLoopbackPort();
    if (port == 0 || !WriteText(folder + "/viewer_port.txt", std::to_string(port) + "\n")) {
        std::fprintf(stderr, "viewer: cannot offer a port in %s\n", folder.c_str());
        return 1;
    }
    BaseSystemConfig config;
    BaseSystem::Init(config);
    bool seen = false;
    {
        MessageTypeRegistry types;
        navtest::RegisterServerTypes(types);
        Ptr<OrbConnection> client =
            navtest::Owned(new OrbConnection(true, nullptr, nullptr, nullptr, nullptr, &types, -1, 0));
        // The client's thread tries again every second until the engine listens.
        if (client->Start("127.0.0.1", port, 0))
            seen = navtest::WatchBotFrame(*client, std::chrono::seconds(50)).frameEnd;
        client->Stop();
    }
    BaseSystem::Destroy();
    if (!seen) {
        std::printf("viewer: nothing arrived on port %u\n", unsigned(port));
        return 1;
    }
    WriteText(folder + "/viewer_done.txt", "done\n");
    std::printf("viewer: the bot's configuration and a frame end arrived\n");
    return 0;
}
