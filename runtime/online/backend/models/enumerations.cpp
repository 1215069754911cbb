#include "online/backend/models/enumerations.h"

#include <cstring>

namespace PlayFab::ClientModels {

using tarrowen::u32;

namespace {

const char *const EMAIL_VERIFICATION_STATUS_NAMES[] = {"Unverified", "Pending", "Confirmed"};

// The two provider tables spell a shared provider differently ("XBoxLive" / "XboxLive", "IOSDevice"
// / "IOS"): the backend sends each table's own spelling.
const char *const IDENTITY_PROVIDER_NAMES[] = {
    "Unknown",       "PlayFab",      "Custom",     "GameCenter",   "GooglePlay",     "Steam",
    "XBoxLive",      "PSN",          "Kongregate", "Facebook",     "IOSDevice",      "AndroidDevice",
    "Twitch",        "WindowsHello", "GameServer", "CustomServer", "NintendoSwitch", "FacebookInstantGames",
    "OpenIdConnect",
};

const char *const ACCOUNT_ORIGINATION_NAMES[] = {
    "Organic",
    "Steam",
    "Google",
    "Amazon",
    "Facebook",
    "Kongregate",
    "GamersFirst",
    "Unknown",
    "IOS",
    "LoadTest",
    "Android",
    "PSN",
    "GameCenter",
    "CustomId",
    "XboxLive",
    "Parse",
    "Twitch",
    "WindowsHello",
    "ServerCustomId",
    "NintendoSwitchDeviceId",
    "FacebookInstantGamesId",
    "OpenIdConnect",
};

const char *const SUBSCRIPTION_STATUS_NAMES[] = {
    "NoError",      "Cancelled",          "UnknownError",
    "BillingError", "ProductUnavailable", "CustomerDidNotAcceptPriceChange",
    "FreeTrial",    "PaymentPending",
};

const char *const STEAM_ACTIVATION_STATUS_NAMES[] = {"None", "ActivatedTitleKey", "PendingSteam",
                                                     "ActivatedSteam", "RevokedSteam"};

const char *const PUSH_NOTIFICATION_PLATFORM_NAMES[] = {"ApplePushNotificationService",
                                                        "GoogleCloudMessaging"};

const char *const DATA_PERMISSION_NAMES[] = {"Private", "Public"};

const char *const CONTINENT_CODE_NAMES[] = {"AF", "AN", "AS", "EU", "NA", "OC", "SA"};

// Not the current ISO 4217 list: the backend also knows GGP, IMP, JEP, SPL and TVD, and still the
// withdrawn BYR, MRO, STD, VEF and ZWD without their successors.
const char *const CURRENCY_CODE_NAMES[] = {
    "AED", "AFN", "ALL", "AMD", "ANG", "AOA", "ARS", "AUD", "AWG", "AZN", "BAM", "BBD", "BDT", "BGN", "BHD",
    "BIF", "BMD", "BND", "BOB", "BRL", "BSD", "BTN", "BWP", "BYR", "BZD", "CAD", "CDF", "CHF", "CLP", "CNY",
    "COP", "CRC", "CUC", "CUP", "CVE", "CZK", "DJF", "DKK", "DOP", "DZD", "EGP", "ERN", "ETB", "EUR", "FJD",
    "FKP", "GBP", "GEL", "GGP", "GHS", "GIP", "GMD", "GNF", "GTQ", "GYD", "HKD", "HNL", "HRK", "HTG", "HUF",
    "IDR", "ILS", "IMP", "INR", "IQD", "IRR", "ISK", "JEP", "JMD", "JOD", "JPY", "KES", "KGS", "KHR", "KMF",
    "KPW", "KRW", "KWD", "KYD", "KZT", "LAK", "LBP", "LKR", "LRD", "LSL", "LYD", "MAD", "MDL", "MGA", "MKD",
    "MMK", "MNT", "MOP", "MRO", "MUR", "MVR", "MWK", "MXN", "MYR", "MZN", "NAD", "NGN", "NIO", "NOK", "NPR",
    "NZD", "OMR", "PAB", "PEN", "PGK", "PHP", "PKR", "PLN", "PYG", "QAR", "RON", "RSD", "RUB", "RWF", "SAR",
    "SBD", "SCR", "SDG", "SEK", "SGD", "SHP", "SLL", "SOS", "SPL", "SRD", "STD", "SVC", "SYP", "SZL", "THB",
    "TJS", "TMT", "TND", "TOP", "TRY", "TTD", "TVD", "TWD", "TZS", "UAH", "UGX", "USD", "UYU", "UZS", "VEF",
    "VND", "VUV", "WST", "XAF", "XCD", "XDR", "XOF", "XPF", "YER", "ZAR", "ZMW", "ZWD",
};

template <u32 N> constexpr EnumTable table(const char *const (&names)[N]) {
    return {names, N};
}

} // namespace

const EnumTable EMAIL_VERIFICATION_STATUS = table(EMAIL_VERIFICATION_STATUS_NAMES);
const EnumTable IDENTITY_PROVIDER = table(IDENTITY_PROVIDER_NAMES);
const EnumTable ACCOUNT_ORIGINATION = table(ACCOUNT_ORIGINATION_NAMES);
const EnumTable SUBSCRIPTION_STATUS = table(SUBSCRIPTION_STATUS_NAMES);
const EnumTable STEAM_ACTIVATION_STATUS = table(STEAM_ACTIVATION_STATUS_NAMES);
const EnumTable PUSH_NOTIFICATION_PLATFORM = table(PUSH_NOTIFICATION_PLATFORM_NAMES);
const EnumTable DATA_PERMISSION = table(DATA_PERMISSION_NAMES);
const EnumTable CONTINENT_CODE = table(CONTINENT_CODE_NAMES);
const EnumTable CURRENCY_CODE = table(CURRENCY_CODE_NAMES);

cJSON *WriteEnumeration(const EnumTable &table, u32 value) {
    if (value >= table.count) return nullptr;
    return cJSON_CreateString(table.names[value]);
}

void ReadEnumeration(const EnumTable &table, const cJSON *item, u32 &value) {
    if (!cJSON_IsString(item) || !item->valuestring) return;
    for (u32 i = 0; i < table.count; ++i) {
        if (strcmp(item->valuestring, table.names[i]) == 0) {
            value = i;
            return;
        }
    }
}

} // namespace PlayFab::ClientModels
