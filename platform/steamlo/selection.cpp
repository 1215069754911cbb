// SteamAPI_Init's choice of backend, from the environment (README): off unless asked for.
#include "steamlo/client.h"
#include "steamlo/hooks.h"
#include "steamlo/socket_backend.h"

#include "foundation/utility/log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace steamlo;

namespace {

const char *variable(const char *name, const char *fallback) {
    const char *v = getenv(name);
    return v && *v ? v : fallback;
}

// A decimal number that fits 32 bits, nothing else.
bool read_number(const char *text, u32 &out) {
    u64 v = 0;
    if (!*text) return false;
    for (const char *p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + u64(*p - '0');
        if (v > 0xFFFFFFFFull) return false;
    }
    out = u32(v);
    return true;
}

void say(u32 level, const char *format, const char *value) {
    char line[256];
    snprintf(line, sizeof line, format, value);
    logging::log(level, "steamlo", line);
}

bool read_identity(u32 &account, u32 &app) {
    const char *account_text = variable("STEAMLO_ACCOUNT", "1");
    const char *app_text = variable("STEAMLO_APP_ID", "0");
    if (!read_number(account_text, account) || account == 0) {
        say(1, "STEAMLO_ACCOUNT is not an account number: %s", account_text);
        return false;
    }
    if (!read_number(app_text, app)) {
        say(1, "STEAMLO_APP_ID is not an app id: %s", app_text);
        return false;
    }
    return true;
}

// The user's folders are the daemon's (its --root).
bool start_socket_user(const char *path) {
    u32 account = 1, app = 0;
    if (!read_identity(account, app)) return false;
    if (!start_socket(path)) return false;
    const u64 id = socket_backend()->connect_user(account, app, variable("STEAMLO_USER", "player"),
                                                  variable("STEAMLO_LANGUAGE", "english"));
    if (!id) {
        say(1, "no steamlo daemon took this user at %s", path);
        stop();
        return false;
    }
    set_current_user(client()->open_user(id));
    client()->started_by_init = true;
    return true;
}

bool start_local_user() {
    u32 account = 1, app = 0;
    if (!read_identity(account, app)) return false;
    char folder[PATH_LIMIT] = {};
    if (const char *root = getenv("STEAMLO_ROOT"); root && *root) {
        const int n = snprintf(folder, sizeof folder, "%s/%u/userdata", root, account);
        if (n < 0 || u32(n) >= sizeof folder) {
            say(1, "STEAMLO_ROOT is too long: %s", root);
            return false;
        }
    }
    if (!start_local()) return false;
    hooks::NewUser user;
    user.account = account;
    user.persona = variable("STEAMLO_USER", "player");
    user.app_id = app;
    user.language = variable("STEAMLO_LANGUAGE", "english");
    user.data_folder = folder;
    const u64 id = hooks::add_user(user);
    if (!id) {
        say(1, "STEAMLO_USER or STEAMLO_LANGUAGE is too long: %s", user.persona);
        stop();
        return false;
    }
    set_current_user(client()->open_user(id));
    client()->started_by_init = true;
    return true;
}

} // namespace

bool SteamAPI_Init() {
    if (client()) return true; // a harness, or an earlier init
    const char *mode = getenv("STEAMLO");
    if (!mode || !*mode || strcmp(mode, "off") == 0) return false;
    if (strcmp(mode, "local") == 0) return start_local_user();
    if (strncmp(mode, "unix:", 5) == 0 && mode[5]) return start_socket_user(mode + 5);
    say(1, "STEAMLO is neither off, local nor unix:PATH: %s", mode);
    return false;
}

void SteamAPI_Shutdown() {
    Client *c = client();
    if (c && c->started_by_init) stop();
}
