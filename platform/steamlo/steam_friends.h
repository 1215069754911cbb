#pragma once
// Persona names, the played-with list and the overlay (recorded only: no overlay shows).
#include "steamlo/steam_types.h"

namespace steamlo {
struct UserContext;
}

class ISteamFriends {
public:
    explicit ISteamFriends(steamlo::UserContext &context) : context(&context) {}
    // "" for an id the core does not know. The text stays valid while the user exists.
    const char *GetFriendPersonaName(uint64_t steam_id);
    void SetPlayedWith(uint64_t steam_id);
    // False when the name is known already; true means it was asked for.
    bool RequestUserInformation(uint64_t steam_id, bool name_only);
    void ActivateGameOverlay(const char *dialog);
    void ActivateGameOverlayToWebPage(const char *url);
    void ActivateGameOverlayToStore(AppId_t app_id, int32_t flag);

private:
    steamlo::UserContext *context;
};
