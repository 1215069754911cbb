#pragma once

#include "online/backend/models/entity_key.h"
#include "online/backend/models/json_values.h"

namespace PlayFab::ClientModels {

// The linked identities of an account; every key is a string.
class AndroidDeviceInfo : public BackendModel {
public:
    BACKEND_MODEL_METHODS
    const char *android_device_id = EMPTY_TEXT;
};

class CustomIdInfo : public BackendModel {
public:
    BACKEND_MODEL_METHODS
    const char *custom_id = EMPTY_TEXT;
};

class FacebookInfo : public BackendModel {
public:
    BACKEND_MODEL_METHODS
    const char *facebook_id = EMPTY_TEXT;
    const char *full_name = EMPTY_TEXT;
};

class FacebookInstantGamesIdInfo : public BackendModel {
public:
    BACKEND_MODEL_METHODS
    const char *facebook_instant_games_id = EMPTY_TEXT;
};

class GameCenterInfo : public BackendModel {
public:
    BACKEND_MODEL_METHODS
    const char *game_center_id = EMPTY_TEXT;
};

class GoogleInfo : public BackendModel {
public:
    BACKEND_MODEL_METHODS
    const char *google_email = EMPTY_TEXT;
    const char *google_gender = EMPTY_TEXT;
    const char *google_id = EMPTY_TEXT;
    const char *google_locale = EMPTY_TEXT;
    const char *google_name = EMPTY_TEXT;
};

class IosDeviceInfo : public BackendModel {
public:
    BACKEND_MODEL_METHODS
    const char *ios_device_id = EMPTY_TEXT;
};

class KongregateInfo : public BackendModel {
public:
    BACKEND_MODEL_METHODS
    const char *kongregate_id = EMPTY_TEXT;
    const char *kongregate_name = EMPTY_TEXT;
};

class NintendoSwitchDeviceIdInfo : public BackendModel {
public:
    BACKEND_MODEL_METHODS
    const char *nintendo_switch_device_id = EMPTY_TEXT;
};

class OpenIdInfo : public BackendModel {
public:
    BACKEND_MODEL_METHODS
    const char *connection_id = EMPTY_TEXT;
    const char *issuer = EMPTY_TEXT;
    const char *subject = EMPTY_TEXT;
};

class PrivateInfo : public BackendModel {
public:
    BACKEND_MODEL_METHODS
    const char *email = EMPTY_TEXT;
};

class PsnInfo : public BackendModel {
public:
    BACKEND_MODEL_METHODS
    const char *psn_account_id = EMPTY_TEXT;
    const char *psn_online_id = EMPTY_TEXT;
};

class TwitchInfo : public BackendModel {
public:
    BACKEND_MODEL_METHODS
    const char *twitch_id = EMPTY_TEXT;
    const char *twitch_user_name = EMPTY_TEXT;
};

class WindowsHelloInfo : public BackendModel {
public:
    BACKEND_MODEL_METHODS
    const char *windows_hello_device_name = EMPTY_TEXT;
    const char *windows_hello_public_key_hash = EMPTY_TEXT;
};

class XboxInfo : public BackendModel {
public:
    BACKEND_MODEL_METHODS
    const char *xbox_user_id = EMPTY_TEXT;
};

class SteamInfo : public BackendModel {
public:
    BACKEND_MODEL_METHODS
    tarrowen::u32 steam_activation_status = 0; // STEAM_ACTIVATION_STATUS
    const char *steam_country = EMPTY_TEXT;    // as sent, not a country code
    tarrowen::u32 steam_currency = 0;          // CURRENCY_CODE
    const char *steam_id = EMPTY_TEXT;
    const char *steam_name = EMPTY_TEXT;
};

// The account's data within the title.
class TitleInfo : public BackendModel {
public:
    BACKEND_MODEL_METHODS
    const char *avatar_url = EMPTY_TEXT;
    tarrowen::i64 created = 0;
    const char *display_name = EMPTY_TEXT;
    tarrowen::i64 first_login = 0;
    bool is_banned = false;
    tarrowen::i64 last_login = 0;
    tarrowen::u32 origination = 0; // ACCOUNT_ORIGINATION
    EntityKey title_player_account;
};

// The player's account: its ids and one model per kind of linked identity.
class UserAccountInfo : public BackendModel {
public:
    explicit UserAccountInfo(tarrowen::Allocator &a) : open_id_info(a) {}
    BACKEND_MODEL_METHODS
    AndroidDeviceInfo android_device_info;
    tarrowen::i64 created = 0;
    CustomIdInfo custom_id_info;
    FacebookInfo facebook_info;
    FacebookInstantGamesIdInfo facebook_instant_games_id_info;
    GameCenterInfo game_center_info;
    GoogleInfo google_info;
    IosDeviceInfo ios_device_info;
    KongregateInfo kongregate_info;
    NintendoSwitchDeviceIdInfo nintendo_switch_device_id_info;
    tarrowen::Array<OpenIdInfo> open_id_info;
    const char *play_fab_id = EMPTY_TEXT;
    PrivateInfo private_info;
    PsnInfo psn_info;
    SteamInfo steam_info;
    TitleInfo title_info;
    TwitchInfo twitch_info;
    const char *username = EMPTY_TEXT;
    WindowsHelloInfo windows_hello_info;
    XboxInfo xbox_info;
};

} // namespace PlayFab::ClientModels
