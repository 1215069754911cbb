#pragma once

#include "online/backend/models/backend_model.h"
#include "online/backend/models/json_values.h"

namespace PlayFab::ClientModels {

// One item owned by the player or one of the player's characters.
class ItemInstance : public BackendModel {
public:
    explicit ItemInstance(tarrowen::Allocator &a) : bundle_contents(a), custom_data(a) {}
    BACKEND_MODEL_METHODS
    const char *annotation = EMPTY_TEXT;
    StringArray bundle_contents;
    const char *bundle_parent = EMPTY_TEXT;
    const char *catalog_version = EMPTY_TEXT;
    StringMap custom_data;
    const char *display_name = EMPTY_TEXT;
    tarrowen::i64 expiration = 0;
    const char *item_class = EMPTY_TEXT;
    const char *item_id = EMPTY_TEXT;
    const char *item_instance_id = EMPTY_TEXT;
    tarrowen::i64 purchase_date = 0;
    tarrowen::i32 remaining_uses = 0;
    const char *unit_currency = EMPTY_TEXT; // as sent, not a currency code
    tarrowen::u32 unit_price = 0;
    tarrowen::i32 uses_incremented_by = 0;
};

class CharacterInventory : public BackendModel {
public:
    explicit CharacterInventory(tarrowen::Allocator &a) : inventory(a) {}
    BACKEND_MODEL_METHODS
    const char *character_id = EMPTY_TEXT;
    tarrowen::Array<ItemInstance> inventory;
};

class CharacterEntry : public BackendModel {
public:
    BACKEND_MODEL_METHODS
    const char *character_id = EMPTY_TEXT;
    const char *character_name = EMPTY_TEXT;
    const char *character_type = EMPTY_TEXT;
};

class StatisticValue : public BackendModel {
public:
    BACKEND_MODEL_METHODS
    const char *statistic_name = EMPTY_TEXT;
    tarrowen::i32 value = 0;
    tarrowen::u32 version = 0;
};

// The value of one user-data key.
class UserDataRecord : public BackendModel {
public:
    BACKEND_MODEL_METHODS
    tarrowen::i64 last_updated = 0;
    tarrowen::u32 permission = 0; // DATA_PERMISSION
    const char *value = EMPTY_TEXT;
};

// The recharge state of one virtual currency.
class VirtualCurrencyRechargeTime : public BackendModel {
public:
    BACKEND_MODEL_METHODS
    tarrowen::i32 recharge_max = 0;
    tarrowen::i64 recharge_time = 0;
    tarrowen::i32 seconds_to_recharge = 0;
};

} // namespace PlayFab::ClientModels
