#pragma once
// An in-process core for one test: users made on demand, fake game servers, and the current user
// switched around each peer's calls.
#include "steamlo/client.h"
#include "steamlo/hooks.h"
#include "steamlo/steamlo.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace tarrowen::test {

// Makes `user` current for its scope and restores the one before.
class ScopedSteamUser {
public:
    explicit ScopedSteamUser(steamlo::UserContext &user) : previous(steamlo::current_user()) {
        steamlo::set_current_user(&user);
    }
    ~ScopedSteamUser() { steamlo::set_current_user(previous); }
    ScopedSteamUser(const ScopedSteamUser &) = delete;
    ScopedSteamUser &operator=(const ScopedSteamUser &) = delete;

private:
    steamlo::UserContext *previous;
};

class SteamWorld {
public:
    SteamWorld() {
        client = steamlo::start_local();
        EXPECT_NE(client, nullptr) << "a steamlo client was left running";
    }
    ~SteamWorld() { steamlo::stop(); }
    SteamWorld(const SteamWorld &) = delete;
    SteamWorld &operator=(const SteamWorld &) = delete;

    steamlo::UserContext &add_user(const char *persona, u32 account = 0, u32 app_id = 480,
                                   const char *data_folder = "") {
        steamlo::hooks::NewUser u;
        u.account = account;
        u.persona = persona;
        u.app_id = app_id;
        u.data_folder = data_folder;
        const u64 id = steamlo::hooks::add_user(u);
        EXPECT_NE(id, 0u) << persona;
        return *client->open_user(id);
    }

    // A game-server user at ip:query_port with details, rules and players set by the caller after.
    steamlo::UserContext &add_game_server(const char *name, u32 ip, u16 connection_port, u16 query_port,
                                          u32 app_id = 480) {
        steamlo::hooks::NewUser u;
        u.type = steamlo::ACCOUNT_GAME_SERVER;
        u.persona = name;
        u.app_id = app_id;
        const u64 id = steamlo::hooks::add_user(u);
        EXPECT_NE(id, 0u) << name;
        SteamServerDetails d = {};
        d.address = {ip, connection_port, query_port};
        d.app_id = app_id;
        d.max_players = 8;
        snprintf(d.server_name, sizeof d.server_name, "%s", name);
        snprintf(d.map, sizeof d.map, "%s", "arena");
        EXPECT_TRUE(steamlo::hooks::set_server(id, d));
        return *client->open_user(id);
    }

    // Runs `user`'s callbacks as SteamAPI_RunCallbacks would in that user's process.
    static void run_callbacks(steamlo::UserContext &user) {
        ScopedSteamUser scope(user);
        SteamAPI_RunCallbacks();
    }

    static std::vector<std::string> recorded(steamlo::UserContext &user) {
        std::vector<std::string> lines;
        char line[256];
        const u32 n = steamlo::hooks::recorded(user.id, 0, line, sizeof line);
        for (u32 i = 0; i < n; ++i) {
            steamlo::hooks::recorded(user.id, i, line, sizeof line);
            lines.push_back(line);
        }
        return lines;
    }

    steamlo::Client *client;
};

// Records the payloads of one callback id that reach one user's registration.
template <typename Param> struct CallbackLog {
    explicit CallbackLog(steamlo::UserContext &user, bool game_server = false) {
        ScopedSteamUser scope(user);
        callback = std::make_unique<SteamCallback<CallbackLog, Param>>(this, &CallbackLog::on, game_server);
    }
    void on(Param *p) { seen.push_back(*p); }
    std::vector<Param> seen;
    std::unique_ptr<SteamCallback<CallbackLog, Param>> callback;
};

} // namespace tarrowen::test
