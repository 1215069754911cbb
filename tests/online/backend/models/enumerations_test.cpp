#include "test_support.h"

#include "online/backend/models/enumerations.h"

#include <set>
#include <string>

using namespace PlayFab::ClientModels;
using backend_models_test::printed;
using tarrowen::u32;

namespace {

struct Named {
    const char *name;
    const EnumTable &table;
    u32 size;
    // (index, name) pairs at the ends and where the tables differ from their look-alikes
    std::initializer_list<std::pair<u32, const char *>> anchors;
};

const Named TABLES[] = {
    {"EmailVerificationStatus", EMAIL_VERIFICATION_STATUS, 3, {{0, "Unverified"}, {2, "Confirmed"}}},
    {"IdentityProvider",
     IDENTITY_PROVIDER,
     19,
     {{0, "Unknown"}, {6, "XBoxLive"}, {10, "IOSDevice"}, {11, "AndroidDevice"}, {18, "OpenIdConnect"}}},
    {"AccountOrigination",
     ACCOUNT_ORIGINATION,
     22,
     {{0, "Organic"}, {7, "Unknown"}, {8, "IOS"}, {10, "Android"}, {14, "XboxLive"}, {21, "OpenIdConnect"}}},
    {"SubscriptionStatus", SUBSCRIPTION_STATUS, 8, {{0, "NoError"}, {7, "PaymentPending"}}},
    {"SteamActivationStatus", STEAM_ACTIVATION_STATUS, 5, {{0, "None"}, {4, "RevokedSteam"}}},
    {"PushNotificationPlatform",
     PUSH_NOTIFICATION_PLATFORM,
     2,
     {{0, "ApplePushNotificationService"}, {1, "GoogleCloudMessaging"}}},
    {"DataPermission", DATA_PERMISSION, 2, {{0, "Private"}, {1, "Public"}}},
    {"ContinentCode", CONTINENT_CODE, 7, {{0, "AF"}, {3, "EU"}, {6, "SA"}}},
    {"CountryCode", COUNTRY_CODE, 249, {{0, "AF"}, {1, "AX"}, {2, "AL"}, {3, "DZ"}, {83, "DE"}, {248, "ZW"}}},
    {"CurrencyCode",
     CURRENCY_CODE,
     162,
     {{0, "AED"}, {23, "BYR"}, {43, "EUR"}, {48, "GGP"}, {149, "VEF"}, {160, "ZMW"}, {161, "ZWD"}}},
};

TEST(Enumerations, TablesHoldTheirNamesInOrder) {
    for (const Named &t : TABLES) {
        SCOPED_TRACE(t.name);
        ASSERT_EQ(t.table.count, t.size);
        for (const auto &[index, name] : t.anchors)
            EXPECT_STREQ(t.table.names[index], name) << index;
        std::set<std::string> names(t.table.names, t.table.names + t.table.count);
        EXPECT_EQ(names.size(), t.size) << "a name appears twice";
    }
    // The codes: two or three capital letters, the currencies in alphabetical order.
    for (u32 i = 0; i < COUNTRY_CODE.count; ++i)
        EXPECT_TRUE(strlen(COUNTRY_CODE.names[i]) == 2 && isupper(COUNTRY_CODE.names[i][0]) &&
                    isupper(COUNTRY_CODE.names[i][1]))
            << i;
    for (u32 i = 1; i < CURRENCY_CODE.count; ++i)
        EXPECT_LT(strcmp(CURRENCY_CODE.names[i - 1], CURRENCY_CODE.names[i]), 0) << i;
}

TEST(Enumerations, EveryNameRoundTrips) {
    for (const Named &t : TABLES) {
        SCOPED_TRACE(t.name);
        for (u32 i = 0; i < t.table.count; ++i) {
            cJSON *item = WriteEnumeration(t.table, i);
            ASSERT_TRUE(cJSON_IsString(item));
            EXPECT_STREQ(item->valuestring, t.table.names[i]);
            u32 value = t.table.count; // past the end: only a match changes it
            ReadEnumeration(t.table, item, value);
            EXPECT_EQ(value, i);
            cJSON_Delete(item);
        }
        EXPECT_EQ(WriteEnumeration(t.table, t.table.count), nullptr);
        EXPECT_EQ(WriteEnumeration(t.table, ~0u), nullptr);
    }
}

TEST(Enumerations, OnlyAWholeCaseSensitiveNameIsRead) {
    const char *texts[] = {"steam", "STEAM", "Stea", "Steam ", " Steam", ""};
    for (const char *text : texts) {
        cJSON *item = cJSON_CreateString(text);
        u32 value = 3;
        ReadEnumeration(IDENTITY_PROVIDER, item, value);
        EXPECT_EQ(value, 3u) << text;
        cJSON_Delete(item);
    }
    cJSON *number = cJSON_CreateNumber(5);
    u32 value = 3;
    ReadEnumeration(IDENTITY_PROVIDER, number, value);
    ReadEnumeration(IDENTITY_PROVIDER, nullptr, value);
    EXPECT_EQ(value, 3u);
    cJSON_Delete(number);
    EXPECT_EQ(printed(WriteEnumeration(IDENTITY_PROVIDER, 5)), "\"Steam\"");
}

} // namespace
