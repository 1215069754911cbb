#pragma once

#include "foundation/types.h"

#include <cjson/cJSON.h>

namespace PlayFab::ClientModels {

// A fixed list of names. In JSON a value is its name; in a model it is the name's index (u32), so
// a member constructed afresh holds the first name.
struct EnumTable {
    const char *const *names;
    tarrowen::u32 count;
};

extern const EnumTable EMAIL_VERIFICATION_STATUS;
extern const EnumTable IDENTITY_PROVIDER;
extern const EnumTable ACCOUNT_ORIGINATION;
extern const EnumTable SUBSCRIPTION_STATUS;
extern const EnumTable STEAM_ACTIVATION_STATUS;
extern const EnumTable PUSH_NOTIFICATION_PLATFORM;
extern const EnumTable DATA_PERMISSION;
extern const EnumTable CONTINENT_CODE;
extern const EnumTable COUNTRY_CODE;
extern const EnumTable CURRENCY_CODE;

// A string item with the value's name; null for a value outside the table (the key is left out).
cJSON *WriteEnumeration(const EnumTable &table, tarrowen::u32 value);
// A string item equal (case-sensitive, whole text) to a name sets `value` to its index; any other
// item, null included, leaves `value` as it was.
void ReadEnumeration(const EnumTable &table, const cJSON *item, tarrowen::u32 &value);

} // namespace PlayFab::ClientModels
