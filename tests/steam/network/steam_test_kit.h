#pragma once

#include "application/network/connection_manager.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/log_capture.h"
#include "steam/network/steam_client.h"
#include "support/network/test_clock.h"
#include "support/steam/steam_world.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tarrowen::test {

// The texts logged on one channel at any level, without stamp, level label and line end.
inline std::vector<std::string> lines(const LogCapture &log, const char *channel) {
    std::vector<std::string> out;
    const std::string tag = std::string("[") + channel + "] ";
    for (const std::string &w : log.writes) {
        const size_t at = w.find(tag);
        // A tag found further in than position 30 counts as message text, not as the prefix.
        if (at == std::string::npos || at > 30) continue;
        // The last 1 drops the line end: a 4-character tag at 12 in a 19-character write leaves 19
        // - 12 - 4 - 1 = 2 characters.
        out.push_back(w.substr(at + tag.size(), w.size() - at - tag.size() - 1));
    }
    return out;
}

inline bool has_line(const LogCapture &log, const char *channel, const std::string &text) {
    const std::vector<std::string> all = lines(log, channel);
    return std::find(all.begin(), all.end(), text) != all.end();
}

inline std::string hex(u64 id) {
    char text[24];
    snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(id));
    return text;
}

// One player's process: its user, its network client and a connection manager over the client's
// transport. Every call runs as that user.
struct SteamPeer {
    explicit SteamPeer(steamlo::UserContext &user) : user(&user) {
        ScopedSteamUser scope(user);
        client = std::make_unique<tarrowen::SteamClient>();
        manager = ConnectionManager::create(client->transport(), nullptr, 16384, 16384, 0, nullptr, 0, 0);
    }
    ~SteamPeer() {
        ScopedSteamUser scope(*user);
        // The manager was created over the client's transport, so it goes first. The client is
        // reset by hand because its member destructor would run only after scope has ended.
        ConnectionManager::destroy(manager);
        client.reset();
    }

    static void on_stream(void *context, PeerId peer, u32, const u8 *bytes, u32 size, float) {
        static_cast<SteamPeer *>(context)->streams[peer].emplace_back(reinterpret_cast<const char *>(bytes),
                                                                      size);
    }

    // The network update of one frame.
    void frame(float dt) {
        ScopedSteamUser scope(*user);
        client->update(dt, MessageHandler{nullptr, nullptr}, ObjectEventHandler{nullptr, nullptr});
        manager->update(dt);
        manager->receive(StreamHandler{&SteamPeer::on_stream, this}, nullptr);
        manager->transmit(nullptr);
    }

    steamlo::UserContext *user;
    std::unique_ptr<tarrowen::SteamClient> client;
    ConnectionManager *manager;
    std::map<PeerId, std::vector<std::string>> streams;
};

} // namespace tarrowen::test
