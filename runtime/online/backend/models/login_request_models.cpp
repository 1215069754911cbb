#include "online/backend/models/login_request_models.h"

#include "online/backend/models/model_fields.h"

namespace PlayFab::ClientModels {

namespace {

// The key is "...InUsd" here, "...InUSD" in the profile itself.
const Field PROFILE_VIEW_CONSTRAINTS_FIELDS[] = {
    BACKEND_FIELD(ProfileViewConstraints, BOOL, "ShowAvatarUrl", show_avatar_url),
    BACKEND_FIELD(ProfileViewConstraints, BOOL, "ShowBannedUntil", show_banned_until),
    BACKEND_FIELD(ProfileViewConstraints, BOOL, "ShowCampaignAttributions", show_campaign_attributions),
    BACKEND_FIELD(ProfileViewConstraints, BOOL, "ShowContactEmailAddresses", show_contact_email_addresses),
    BACKEND_FIELD(ProfileViewConstraints, BOOL, "ShowCreated", show_created),
    BACKEND_FIELD(ProfileViewConstraints, BOOL, "ShowDisplayName", show_display_name),
    BACKEND_FIELD(ProfileViewConstraints, BOOL, "ShowLastLogin", show_last_login),
    BACKEND_FIELD(ProfileViewConstraints, BOOL, "ShowLinkedAccounts", show_linked_accounts),
    BACKEND_FIELD(ProfileViewConstraints, BOOL, "ShowLocations", show_locations),
    BACKEND_FIELD(ProfileViewConstraints, BOOL, "ShowMemberships", show_memberships),
    BACKEND_FIELD(ProfileViewConstraints, BOOL, "ShowOrigination", show_origination),
    BACKEND_FIELD(ProfileViewConstraints, BOOL, "ShowPushNotificationRegistrations",
                  show_push_notification_registrations),
    BACKEND_FIELD(ProfileViewConstraints, BOOL, "ShowStatistics", show_statistics),
    BACKEND_FIELD(ProfileViewConstraints, BOOL, "ShowTags", show_tags),
    BACKEND_FIELD(ProfileViewConstraints, BOOL, "ShowTotalValueToDateInUsd", show_total_value_to_date_in_usd),
    BACKEND_FIELD(ProfileViewConstraints, BOOL, "ShowValuesToDate", show_values_to_date),
};

const Field PLAYER_INFO_REQUEST_PARAMS_FIELDS[] = {
    BACKEND_FIELD(PlayerInfoRequestParams, BOOL, "GetCharacterInventories", get_character_inventories),
    BACKEND_FIELD(PlayerInfoRequestParams, BOOL, "GetCharacterList", get_character_list),
    BACKEND_FIELD(PlayerInfoRequestParams, BOOL, "GetPlayerProfile", get_player_profile),
    BACKEND_FIELD(PlayerInfoRequestParams, BOOL, "GetPlayerStatistics", get_player_statistics),
    BACKEND_FIELD(PlayerInfoRequestParams, BOOL, "GetTitleData", get_title_data),
    BACKEND_FIELD(PlayerInfoRequestParams, BOOL, "GetUserAccountInfo", get_user_account_info),
    BACKEND_FIELD(PlayerInfoRequestParams, BOOL, "GetUserData", get_user_data),
    BACKEND_FIELD(PlayerInfoRequestParams, BOOL, "GetUserInventory", get_user_inventory),
    BACKEND_FIELD(PlayerInfoRequestParams, BOOL, "GetUserReadOnlyData", get_user_read_only_data),
    BACKEND_FIELD(PlayerInfoRequestParams, BOOL, "GetUserVirtualCurrency", get_user_virtual_currency),
    BACKEND_FIELD(PlayerInfoRequestParams, STRING_ARRAY, "PlayerStatisticNames", player_statistic_names),
    BACKEND_MODEL(PlayerInfoRequestParams, MODEL, "ProfileConstraints", profile_constraints,
                  ProfileViewConstraints),
    BACKEND_FIELD(PlayerInfoRequestParams, STRING_ARRAY, "TitleDataKeys", title_data_keys),
    BACKEND_FIELD(PlayerInfoRequestParams, STRING_ARRAY, "UserDataKeys", user_data_keys),
    BACKEND_FIELD(PlayerInfoRequestParams, STRING_ARRAY, "UserReadOnlyDataKeys", user_read_only_data_keys),
};

const Field LOGIN_WITH_STEAM_REQUEST_FIELDS[] = {
    BACKEND_FIELD(LoginWithSteamRequest, BOOL, "CreateAccount", create_account),
    BACKEND_FIELD(LoginWithSteamRequest, STRING, "EncryptedRequest", encrypted_request),
    BACKEND_MODEL(LoginWithSteamRequest, MODEL, "InfoRequestParameters", info_request_parameters,
                  PlayerInfoRequestParams),
    BACKEND_FIELD(LoginWithSteamRequest, STRING, "PlayerSecret", player_secret),
    BACKEND_FIELD(LoginWithSteamRequest, STRING, "SteamTicket", steam_ticket),
    BACKEND_FIELD(LoginWithSteamRequest, STRING, "TitleId", title_id),
};

const FieldTable PROFILE_VIEW_CONSTRAINTS = field_table(PROFILE_VIEW_CONSTRAINTS_FIELDS);
const FieldTable PLAYER_INFO_REQUEST_PARAMS = field_table(PLAYER_INFO_REQUEST_PARAMS_FIELDS);
const FieldTable LOGIN_WITH_STEAM_REQUEST = field_table(LOGIN_WITH_STEAM_REQUEST_FIELDS);

} // namespace

BACKEND_MODEL_JSON(ProfileViewConstraints, PROFILE_VIEW_CONSTRAINTS)
BACKEND_MODEL_JSON(PlayerInfoRequestParams, PLAYER_INFO_REQUEST_PARAMS)
BACKEND_MODEL_JSON(LoginWithSteamRequest, LOGIN_WITH_STEAM_REQUEST)

} // namespace PlayFab::ClientModels
