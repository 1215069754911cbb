#pragma once

#include "online/backend/models/account_info_models.h"
#include "online/backend/models/entity_key.h"
#include "online/backend/models/player_data_models.h"
#include "online/backend/models/player_profile_models.h"

namespace PlayFab::ClientModels {

class EntityTokenInfo : public BackendModel {
public:
    BACKEND_MODEL_METHODS
    EntityKey entity;
    const char *entity_token = EMPTY_TEXT;
    tarrowen::i64 token_expiration = 0;
};

class UserSettings : public BackendModel {
public:
    BACKEND_MODEL_METHODS
    bool gather_device_info = false;
    bool gather_focus_info = false;
    bool needs_attribution = false;
};

// The player's combined info.
class PlayerInfoPayload : public BackendModel {
public:
    explicit PlayerInfoPayload(tarrowen::Allocator &a)
        : account_info(a), character_inventories(a), character_list(a), player_profile(a),
          player_statistics(a), title_data(a), user_data(a), user_inventory(a), user_read_only_data(a),
          user_virtual_currency(a), user_virtual_currency_recharge_times(a) {}
    BACKEND_MODEL_METHODS
    UserAccountInfo account_info;
    tarrowen::Array<CharacterInventory> character_inventories;
    tarrowen::Array<CharacterEntry> character_list;
    PlayerProfile player_profile;
    tarrowen::Array<StatisticValue> player_statistics;
    StringMap title_data;
    tarrowen::HashMap<const char *, UserDataRecord> user_data;
    tarrowen::u32 user_data_version = 0;
    tarrowen::Array<ItemInstance> user_inventory;
    tarrowen::HashMap<const char *, UserDataRecord> user_read_only_data;
    tarrowen::u32 user_read_only_data_version = 0;
    IntMap user_virtual_currency;
    tarrowen::HashMap<const char *, VirtualCurrencyRechargeTime> user_virtual_currency_recharge_times;
};

// The "data" of a successful login answer.
class LoginResult : public BackendModel {
public:
    explicit LoginResult(tarrowen::Allocator &a) : info_result_payload(a) {}
    BACKEND_MODEL_METHODS
    EntityTokenInfo entity_token;
    PlayerInfoPayload info_result_payload;
    tarrowen::i64 last_login_time = 0;
    bool newly_created = false;
    const char *play_fab_id = EMPTY_TEXT;
    const char *session_ticket = EMPTY_TEXT;
    UserSettings settings_for_user;
};

} // namespace PlayFab::ClientModels
