#pragma once

#include "online/backend/models/backend_model.h"
#include "online/backend/models/json_values.h"

namespace PlayFab::ClientModels {

// Which parts of a profile the player's combined info is to show.
class ProfileViewConstraints : public BackendModel {
public:
    BACKEND_MODEL_METHODS
    bool show_avatar_url = false;
    bool show_banned_until = false;
    bool show_campaign_attributions = false;
    bool show_contact_email_addresses = false;
    bool show_created = false;
    bool show_display_name = false;
    bool show_last_login = false;
    bool show_linked_accounts = false;
    bool show_locations = false;
    bool show_memberships = false;
    bool show_origination = false;
    bool show_push_notification_registrations = false;
    bool show_statistics = false;
    bool show_tags = false;
    bool show_total_value_to_date_in_usd = false;
    bool show_values_to_date = false;
};

// Which parts of the player's combined info the login result is to carry.
class PlayerInfoRequestParams : public BackendModel {
public:
    explicit PlayerInfoRequestParams(tarrowen::Allocator &a)
        : player_statistic_names(a), title_data_keys(a), user_data_keys(a), user_read_only_data_keys(a) {}
    BACKEND_MODEL_METHODS
    bool get_character_inventories = false;
    bool get_character_list = false;
    bool get_player_profile = false;
    bool get_player_statistics = false;
    bool get_title_data = false;
    bool get_user_account_info = false;
    bool get_user_data = false;
    bool get_user_inventory = false;
    bool get_user_read_only_data = false;
    bool get_user_virtual_currency = false;
    StringArray player_statistic_names;
    ProfileViewConstraints profile_constraints;
    StringArray title_data_keys;
    StringArray user_data_keys;
    StringArray user_read_only_data_keys;
};

// The body of "/Client/LoginWithSteam".
class LoginWithSteamRequest : public BackendModel {
public:
    explicit LoginWithSteamRequest(tarrowen::Allocator &a) : info_request_parameters(a) {}
    BACKEND_MODEL_METHODS
    bool create_account = false;
    const char *encrypted_request = EMPTY_TEXT;
    PlayerInfoRequestParams info_request_parameters;
    const char *player_secret = EMPTY_TEXT;
    const char *steam_ticket = EMPTY_TEXT;
    const char *title_id = EMPTY_TEXT;
};

} // namespace PlayFab::ClientModels
