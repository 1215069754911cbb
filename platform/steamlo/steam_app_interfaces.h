#pragma once
// The small interfaces: the app id and notifications, the game language and the warning hook.
#include "steamlo/steam_types.h"

namespace steamlo {
struct UserContext;
}

using SteamAPIWarningMessageHook_t = void (*)(int32_t severity, const char *text);

class ISteamUtils {
public:
    explicit ISteamUtils(steamlo::UserContext &context) : context(&context) {}
    AppId_t GetAppID();
    void SetOverlayNotificationPosition(int32_t position);
    // The user's country code as a hook set it ("" by default); valid for the next 15 texts read.
    const char *GetIPCountry();
    bool IsOverlayEnabled();

private:
    steamlo::UserContext *context;
};

class ISteamApps {
public:
    explicit ISteamApps(steamlo::UserContext &context) : context(&context) {}
    // Valid until the next call for the same user.
    const char *GetCurrentGameLanguage();

private:
    steamlo::UserContext *context;
};

class ISteamClient {
public:
    explicit ISteamClient(steamlo::UserContext &context) : context(&context) {}
    // The hook hears this user's warnings inside its SteamAPI_RunCallbacks.
    void SetWarningMessageHook(SteamAPIWarningMessageHook_t hook);

private:
    steamlo::UserContext *context;
};
