#pragma once
// Persona names, the played-with list and the overlay (recorded only: no overlay shows).
#include "steamlo/steam_types.h"

namespace steamlo {
struct UserContext;
}

struct FriendGameInfo_t {
    uint64_t game_id; // the app id in the low 24 bits, its type in bits 24 to 31
    uint32_t game_ip;
    uint16_t game_port;
    uint16_t query_port;
    uint64_t lobby;
};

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
    // False when the friend plays nothing; the record as the friend's game set it.
    bool GetFriendGamePlayed(uint64_t steam_id, FriendGameInfo_t *game);
    // Recorded with its connect text; false for an id the core does not know.
    bool InviteUserToGame(uint64_t steam_id, const char *connect);
    // A null or empty value clears the key; at most 20 keys of 63 bytes, values of 255.
    bool SetRichPresence(const char *key, const char *value);
    // Friends whose flags meet `flags`, by index among them; relationships, persona states; clans.
    int32_t GetFriendCount(int32_t flags);
    uint64_t GetFriendByIndex(int32_t index, int32_t flags);
    int32_t GetFriendRelationship(uint64_t steam_id);
    int32_t GetFriendPersonaState(uint64_t steam_id);
    bool HasFriend(uint64_t steam_id, int32_t flags);
    int32_t GetClanCount();
    uint64_t GetClanByIndex(int32_t index);
    // Valid for the next 15 texts this user reads.
    const char *GetClanName(uint64_t clan);
    const char *GetClanTag(uint64_t clan);
    // "" for a key the friend has not set; valid for the next 15 texts this user reads.
    const char *GetFriendRichPresence(uint64_t steam_id, const char *key);

private:
    steamlo::UserContext *context;
};
