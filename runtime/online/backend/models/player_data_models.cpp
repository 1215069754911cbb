#include "online/backend/models/player_data_models.h"

#include "online/backend/models/model_fields.h"

namespace PlayFab::ClientModels {

namespace {

const Field ITEM_INSTANCE_FIELDS[] = {
    BACKEND_FIELD(ItemInstance, STRING, "Annotation", annotation),
    BACKEND_FIELD(ItemInstance, STRING_ARRAY, "BundleContents", bundle_contents),
    BACKEND_FIELD(ItemInstance, STRING, "BundleParent", bundle_parent),
    BACKEND_FIELD(ItemInstance, STRING, "CatalogVersion", catalog_version),
    BACKEND_FIELD(ItemInstance, STRING_MAP, "CustomData", custom_data),
    BACKEND_FIELD(ItemInstance, STRING, "DisplayName", display_name),
    BACKEND_FIELD(ItemInstance, DATE_TIME, "Expiration", expiration),
    BACKEND_FIELD(ItemInstance, STRING, "ItemClass", item_class),
    BACKEND_FIELD(ItemInstance, STRING, "ItemId", item_id),
    BACKEND_FIELD(ItemInstance, STRING, "ItemInstanceId", item_instance_id),
    BACKEND_FIELD(ItemInstance, DATE_TIME, "PurchaseDate", purchase_date),
    BACKEND_FIELD(ItemInstance, I32, "RemainingUses", remaining_uses),
    BACKEND_FIELD(ItemInstance, STRING, "UnitCurrency", unit_currency),
    BACKEND_FIELD(ItemInstance, U32, "UnitPrice", unit_price),
    BACKEND_FIELD(ItemInstance, I32, "UsesIncrementedBy", uses_incremented_by),
};

const Field CHARACTER_INVENTORY_FIELDS[] = {
    BACKEND_FIELD(CharacterInventory, STRING, "CharacterId", character_id),
    BACKEND_MODEL(CharacterInventory, MODEL_ARRAY, "Inventory", inventory, ItemInstance),
};

const Field CHARACTER_ENTRY_FIELDS[] = {
    BACKEND_FIELD(CharacterEntry, STRING, "CharacterId", character_id),
    BACKEND_FIELD(CharacterEntry, STRING, "CharacterName", character_name),
    BACKEND_FIELD(CharacterEntry, STRING, "CharacterType", character_type),
};

const Field STATISTIC_VALUE_FIELDS[] = {
    BACKEND_FIELD(StatisticValue, STRING, "StatisticName", statistic_name),
    BACKEND_FIELD(StatisticValue, I32, "Value", value),
    BACKEND_FIELD(StatisticValue, U32, "Version", version),
};

const Field USER_DATA_RECORD_FIELDS[] = {
    BACKEND_FIELD(UserDataRecord, DATE_TIME, "LastUpdated", last_updated),
    BACKEND_ENUM(UserDataRecord, "Permission", permission, DATA_PERMISSION),
    BACKEND_FIELD(UserDataRecord, STRING, "Value", value),
};

const Field VIRTUAL_CURRENCY_RECHARGE_TIME_FIELDS[] = {
    BACKEND_FIELD(VirtualCurrencyRechargeTime, I32, "RechargeMax", recharge_max),
    BACKEND_FIELD(VirtualCurrencyRechargeTime, DATE_TIME, "RechargeTime", recharge_time),
    BACKEND_FIELD(VirtualCurrencyRechargeTime, I32, "SecondsToRecharge", seconds_to_recharge),
};

} // namespace

BACKEND_MODEL_JSON(ItemInstance, field_table(ITEM_INSTANCE_FIELDS))
BACKEND_MODEL_JSON(CharacterInventory, field_table(CHARACTER_INVENTORY_FIELDS))
BACKEND_MODEL_JSON(CharacterEntry, field_table(CHARACTER_ENTRY_FIELDS))
BACKEND_MODEL_JSON(StatisticValue, field_table(STATISTIC_VALUE_FIELDS))
BACKEND_MODEL_JSON(UserDataRecord, field_table(USER_DATA_RECORD_FIELDS))
BACKEND_MODEL_JSON(VirtualCurrencyRechargeTime, field_table(VIRTUAL_CURRENCY_RECHARGE_TIME_FIELDS))

} // namespace PlayFab::ClientModels
