#include "online/backend/models/account_info_models.h"

#include "online/backend/models/model_fields.h"

namespace PlayFab::ClientModels {

namespace {

const Field ANDROID_DEVICE_INFO_FIELDS[] = {
    BACKEND_FIELD(AndroidDeviceInfo, STRING, "AndroidDeviceId", android_device_id),
};
const Field CUSTOM_ID_INFO_FIELDS[] = {
    BACKEND_FIELD(CustomIdInfo, STRING, "CustomId", custom_id),
};
const Field FACEBOOK_INFO_FIELDS[] = {
    BACKEND_FIELD(FacebookInfo, STRING, "FacebookId", facebook_id),
    BACKEND_FIELD(FacebookInfo, STRING, "FullName", full_name),
};
const Field FACEBOOK_INSTANT_GAMES_ID_INFO_FIELDS[] = {
    BACKEND_FIELD(FacebookInstantGamesIdInfo, STRING, "FacebookInstantGamesId", facebook_instant_games_id),
};
const Field GAME_CENTER_INFO_FIELDS[] = {
    BACKEND_FIELD(GameCenterInfo, STRING, "GameCenterId", game_center_id),
};
const Field GOOGLE_INFO_FIELDS[] = {
    BACKEND_FIELD(GoogleInfo, STRING, "GoogleEmail", google_email),
    BACKEND_FIELD(GoogleInfo, STRING, "GoogleGender", google_gender),
    BACKEND_FIELD(GoogleInfo, STRING, "GoogleId", google_id),
    BACKEND_FIELD(GoogleInfo, STRING, "GoogleLocale", google_locale),
    BACKEND_FIELD(GoogleInfo, STRING, "GoogleName", google_name),
};
const Field IOS_DEVICE_INFO_FIELDS[] = {
    BACKEND_FIELD(IosDeviceInfo, STRING, "IosDeviceId", ios_device_id),
};
const Field KONGREGATE_INFO_FIELDS[] = {
    BACKEND_FIELD(KongregateInfo, STRING, "KongregateId", kongregate_id),
    BACKEND_FIELD(KongregateInfo, STRING, "KongregateName", kongregate_name),
};
const Field NINTENDO_SWITCH_DEVICE_ID_INFO_FIELDS[] = {
    BACKEND_FIELD(NintendoSwitchDeviceIdInfo, STRING, "NintendoSwitchDeviceId", nintendo_switch_device_id),
};
const Field OPEN_ID_INFO_FIELDS[] = {
    BACKEND_FIELD(OpenIdInfo, STRING, "ConnectionId", connection_id),
    BACKEND_FIELD(OpenIdInfo, STRING, "Issuer", issuer),
    BACKEND_FIELD(OpenIdInfo, STRING, "Subject", subject),
};
const Field PRIVATE_INFO_FIELDS[] = {
    BACKEND_FIELD(PrivateInfo, STRING, "Email", email),
};
const Field PSN_INFO_FIELDS[] = {
    BACKEND_FIELD(PsnInfo, STRING, "PsnAccountId", psn_account_id),
    BACKEND_FIELD(PsnInfo, STRING, "PsnOnlineId", psn_online_id),
};
const Field TWITCH_INFO_FIELDS[] = {
    BACKEND_FIELD(TwitchInfo, STRING, "TwitchId", twitch_id),
    BACKEND_FIELD(TwitchInfo, STRING, "TwitchUserName", twitch_user_name),
};
const Field WINDOWS_HELLO_INFO_FIELDS[] = {
    BACKEND_FIELD(WindowsHelloInfo, STRING, "WindowsHelloDeviceName", windows_hello_device_name),
    BACKEND_FIELD(WindowsHelloInfo, STRING, "WindowsHelloPublicKeyHash", windows_hello_public_key_hash),
};
const Field XBOX_INFO_FIELDS[] = {
    BACKEND_FIELD(XboxInfo, STRING, "XboxUserId", xbox_user_id),
};

const Field STEAM_INFO_FIELDS[] = {
    BACKEND_ENUM(SteamInfo, "SteamActivationStatus", steam_activation_status, STEAM_ACTIVATION_STATUS),
    BACKEND_FIELD(SteamInfo, STRING, "SteamCountry", steam_country),
    BACKEND_ENUM(SteamInfo, "SteamCurrency", steam_currency, CURRENCY_CODE),
    BACKEND_FIELD(SteamInfo, STRING, "SteamId", steam_id),
    BACKEND_FIELD(SteamInfo, STRING, "SteamName", steam_name),
};

// "isBanned" with a lower-case i, as the backend writes it (reading ignores case anyway).
const Field TITLE_INFO_FIELDS[] = {
    BACKEND_FIELD(TitleInfo, STRING, "AvatarUrl", avatar_url),
    BACKEND_FIELD(TitleInfo, DATE_TIME, "Created", created),
    BACKEND_FIELD(TitleInfo, STRING, "DisplayName", display_name),
    BACKEND_FIELD(TitleInfo, DATE_TIME, "FirstLogin", first_login),
    BACKEND_FIELD(TitleInfo, BOOL, "isBanned", is_banned),
    BACKEND_FIELD(TitleInfo, DATE_TIME, "LastLogin", last_login),
    BACKEND_ENUM(TitleInfo, "Origination", origination, ACCOUNT_ORIGINATION),
    BACKEND_MODEL(TitleInfo, MODEL, "TitlePlayerAccount", title_player_account, EntityKey),
};

const Field USER_ACCOUNT_INFO_FIELDS[] = {
    BACKEND_MODEL(UserAccountInfo, MODEL, "AndroidDeviceInfo", android_device_info, AndroidDeviceInfo),
    BACKEND_FIELD(UserAccountInfo, DATE_TIME, "Created", created),
    BACKEND_MODEL(UserAccountInfo, MODEL, "CustomIdInfo", custom_id_info, CustomIdInfo),
    BACKEND_MODEL(UserAccountInfo, MODEL, "FacebookInfo", facebook_info, FacebookInfo),
    BACKEND_MODEL(UserAccountInfo, MODEL, "FacebookInstantGamesIdInfo", facebook_instant_games_id_info,
                  FacebookInstantGamesIdInfo),
    BACKEND_MODEL(UserAccountInfo, MODEL, "GameCenterInfo", game_center_info, GameCenterInfo),
    BACKEND_MODEL(UserAccountInfo, MODEL, "GoogleInfo", google_info, GoogleInfo),
    BACKEND_MODEL(UserAccountInfo, MODEL, "IosDeviceInfo", ios_device_info, IosDeviceInfo),
    BACKEND_MODEL(UserAccountInfo, MODEL, "KongregateInfo", kongregate_info, KongregateInfo),
    BACKEND_MODEL(UserAccountInfo, MODEL, "NintendoSwitchDeviceIdInfo", nintendo_switch_device_id_info,
                  NintendoSwitchDeviceIdInfo),
    BACKEND_MODEL(UserAccountInfo, MODEL_ARRAY, "OpenIdInfo", open_id_info, OpenIdInfo),
    BACKEND_FIELD(UserAccountInfo, STRING, "PlayFabId", play_fab_id),
    BACKEND_MODEL(UserAccountInfo, MODEL, "PrivateInfo", private_info, PrivateInfo),
    BACKEND_MODEL(UserAccountInfo, MODEL, "PsnInfo", psn_info, PsnInfo),
    BACKEND_MODEL(UserAccountInfo, MODEL, "SteamInfo", steam_info, SteamInfo),
    BACKEND_MODEL(UserAccountInfo, MODEL, "TitleInfo", title_info, TitleInfo),
    BACKEND_MODEL(UserAccountInfo, MODEL, "TwitchInfo", twitch_info, TwitchInfo),
    BACKEND_FIELD(UserAccountInfo, STRING, "Username", username),
    BACKEND_MODEL(UserAccountInfo, MODEL, "WindowsHelloInfo", windows_hello_info, WindowsHelloInfo),
    BACKEND_MODEL(UserAccountInfo, MODEL, "XboxInfo", xbox_info, XboxInfo),
};

} // namespace

BACKEND_MODEL_JSON(AndroidDeviceInfo, field_table(ANDROID_DEVICE_INFO_FIELDS))
BACKEND_MODEL_JSON(CustomIdInfo, field_table(CUSTOM_ID_INFO_FIELDS))
BACKEND_MODEL_JSON(FacebookInfo, field_table(FACEBOOK_INFO_FIELDS))
BACKEND_MODEL_JSON(FacebookInstantGamesIdInfo, field_table(FACEBOOK_INSTANT_GAMES_ID_INFO_FIELDS))
BACKEND_MODEL_JSON(GameCenterInfo, field_table(GAME_CENTER_INFO_FIELDS))
BACKEND_MODEL_JSON(GoogleInfo, field_table(GOOGLE_INFO_FIELDS))
BACKEND_MODEL_JSON(IosDeviceInfo, field_table(IOS_DEVICE_INFO_FIELDS))
BACKEND_MODEL_JSON(KongregateInfo, field_table(KONGREGATE_INFO_FIELDS))
BACKEND_MODEL_JSON(NintendoSwitchDeviceIdInfo, field_table(NINTENDO_SWITCH_DEVICE_ID_INFO_FIELDS))
BACKEND_MODEL_JSON(OpenIdInfo, field_table(OPEN_ID_INFO_FIELDS))
BACKEND_MODEL_JSON(PrivateInfo, field_table(PRIVATE_INFO_FIELDS))
BACKEND_MODEL_JSON(PsnInfo, field_table(PSN_INFO_FIELDS))
BACKEND_MODEL_JSON(TwitchInfo, field_table(TWITCH_INFO_FIELDS))
BACKEND_MODEL_JSON(WindowsHelloInfo, field_table(WINDOWS_HELLO_INFO_FIELDS))
BACKEND_MODEL_JSON(XboxInfo, field_table(XBOX_INFO_FIELDS))
BACKEND_MODEL_JSON(SteamInfo, field_table(STEAM_INFO_FIELDS))
BACKEND_MODEL_JSON(TitleInfo, field_table(TITLE_INFO_FIELDS))
BACKEND_MODEL_JSON(UserAccountInfo, field_table(USER_ACCOUNT_INFO_FIELDS))

} // namespace PlayFab::ClientModels
