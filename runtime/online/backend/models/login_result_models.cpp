#include "online/backend/models/login_result_models.h"

#include "online/backend/models/model_fields.h"

namespace PlayFab::ClientModels {

namespace {

const Field ENTITY_KEY_FIELDS[] = {
    BACKEND_FIELD(EntityKey, STRING, "Id", id),
    BACKEND_FIELD(EntityKey, STRING, "Type", type),
};

const Field ENTITY_TOKEN_INFO_FIELDS[] = {
    BACKEND_MODEL(EntityTokenInfo, MODEL, "Entity", entity, EntityKey),
    BACKEND_FIELD(EntityTokenInfo, STRING, "EntityToken", entity_token),
    BACKEND_FIELD(EntityTokenInfo, DATE_TIME, "TokenExpiration", token_expiration),
};

const Field USER_SETTINGS_FIELDS[] = {
    BACKEND_FIELD(UserSettings, BOOL, "GatherDeviceInfo", gather_device_info),
    BACKEND_FIELD(UserSettings, BOOL, "GatherFocusInfo", gather_focus_info),
    BACKEND_FIELD(UserSettings, BOOL, "NeedsAttribution", needs_attribution),
};

const Field PLAYER_INFO_PAYLOAD_FIELDS[] = {
    BACKEND_MODEL(PlayerInfoPayload, MODEL, "AccountInfo", account_info, UserAccountInfo),
    BACKEND_MODEL(PlayerInfoPayload, MODEL_ARRAY, "CharacterInventories", character_inventories,
                  CharacterInventory),
    BACKEND_MODEL(PlayerInfoPayload, MODEL_ARRAY, "CharacterList", character_list, CharacterEntry),
    BACKEND_MODEL(PlayerInfoPayload, MODEL, "PlayerProfile", player_profile, PlayerProfile),
    BACKEND_MODEL(PlayerInfoPayload, MODEL_ARRAY, "PlayerStatistics", player_statistics, StatisticValue),
    BACKEND_FIELD(PlayerInfoPayload, STRING_MAP, "TitleData", title_data),
    BACKEND_MODEL(PlayerInfoPayload, MODEL_MAP, "UserData", user_data, UserDataRecord),
    BACKEND_FIELD(PlayerInfoPayload, U32, "UserDataVersion", user_data_version),
    BACKEND_MODEL(PlayerInfoPayload, MODEL_ARRAY, "UserInventory", user_inventory, ItemInstance),
    BACKEND_MODEL(PlayerInfoPayload, MODEL_MAP, "UserReadOnlyData", user_read_only_data, UserDataRecord),
    BACKEND_FIELD(PlayerInfoPayload, U32, "UserReadOnlyDataVersion", user_read_only_data_version),
    BACKEND_FIELD(PlayerInfoPayload, I32_MAP, "UserVirtualCurrency", user_virtual_currency),
    BACKEND_MODEL(PlayerInfoPayload, MODEL_MAP, "UserVirtualCurrencyRechargeTimes",
                  user_virtual_currency_recharge_times, VirtualCurrencyRechargeTime),
};

const Field LOGIN_RESULT_FIELDS[] = {
    BACKEND_MODEL(LoginResult, MODEL, "EntityToken", entity_token, EntityTokenInfo),
    BACKEND_MODEL(LoginResult, MODEL, "InfoResultPayload", info_result_payload, PlayerInfoPayload),
    BACKEND_FIELD(LoginResult, DATE_TIME, "LastLoginTime", last_login_time),
    BACKEND_FIELD(LoginResult, BOOL, "NewlyCreated", newly_created),
    BACKEND_FIELD(LoginResult, STRING, "PlayFabId", play_fab_id),
    BACKEND_FIELD(LoginResult, STRING, "SessionTicket", session_ticket),
    BACKEND_MODEL(LoginResult, MODEL, "SettingsForUser", settings_for_user, UserSettings),
};

} // namespace

BACKEND_MODEL_JSON(EntityKey, field_table(ENTITY_KEY_FIELDS))
BACKEND_MODEL_JSON(EntityTokenInfo, field_table(ENTITY_TOKEN_INFO_FIELDS))
BACKEND_MODEL_JSON(UserSettings, field_table(USER_SETTINGS_FIELDS))
BACKEND_MODEL_JSON(PlayerInfoPayload, field_table(PLAYER_INFO_PAYLOAD_FIELDS))
BACKEND_MODEL_JSON(LoginResult, field_table(LOGIN_RESULT_FIELDS))

} // namespace PlayFab::ClientModels
