// Each field kind read from present, absent, null and mistyped items, and written back.
#include "test_support.h"

#include "online/backend/models/login_request_models.h"
#include "online/backend/models/login_result_models.h"

#include <climits>
#include <string>

using namespace PlayFab::ClientModels;
using backend_models_test::Document;
using backend_models_test::ModelTest;
using backend_models_test::printed;
using tarrowen::i32;
using tarrowen::u32;

namespace {

using KindRules = ModelTest;

// `{"Key": value}`, or `{}` for a null value text (the key absent).
std::string member(const char *key, const char *value) {
    return value ? std::string("{\"") + key + "\":" + value + "}" : std::string("{}");
}

TEST_F(KindRules, Strings) {
    const struct {
        const char *value;
        const char *read;
    } cases[] = {
        {"\"abc\"", "abc"}, {nullptr, ""},     {"null", ""}, {"5", ""},
        {"true", ""},       {"[\"abc\"]", ""}, {"\"\"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "absent");
        Document doc(member("Id", c.value).c_str());
        EntityKey key;
        key.type = "stale";
        key.ReadJson(doc.root);
        EXPECT_STREQ(key.id, c.read);
        EXPECT_STREQ(key.type, ""); // absent resets
        // An empty text writes nothing.
        EXPECT_EQ(printed(key.WriteJson()), c.read[0] ? std::string("{\"Id\":\"") + c.read + "\"}" : "{}");
    }
}

TEST_F(KindRules, Integers) {
    // "Value" is signed, "Version" unsigned; both read cJSON's integer value.
    const struct {
        const char *value;
        i32 read;
        const char *signed_text, *unsigned_text;
    } cases[] = {
        {"5", 5, "5", "5"},
        {"2.9", 2, "2", "2"},
        {"-2.9", -2, "-2", "4294967294"},
        {"3000000000", INT_MAX, "2147483647", "2147483647"},
        {"-3000000000", INT_MIN, "-2147483648", "2147483648"},
        {"1e400", INT_MAX, "2147483647", "2147483647"},
        {"true", 1, "1", "1"},
        {"false", 0, "0", "0"},
        {"\"5\"", 0, "0", "0"},
        {"null", 0, "0", "0"},
        {nullptr, 0, "0", "0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "absent");
        const std::string text =
            c.value ? std::string("{\"Value\":") + c.value + ",\"Version\":" + c.value + "}" : "{}";
        Document doc(text.c_str());
        StatisticValue stat;
        stat.value = stat.version = 77;
        stat.ReadJson(doc.root);
        EXPECT_EQ(stat.value, c.read);
        EXPECT_EQ(stat.version, u32(c.read));
        EXPECT_EQ(printed(stat.WriteJson()),
                  std::string("{\"Value\":") + c.signed_text + ",\"Version\":" + c.unsigned_text + "}");
    }
}

TEST_F(KindRules, Doubles) {
    const struct {
        const char *value;
        double read;
    } cases[] = {{"1.5", 1.5}, {"-7", -7.0}, {"\"1.5\"", 0.0}, {"true", 0.0}, {"null", 0.0}, {nullptr, 0.0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "absent");
        Document doc(member("Latitude", c.value).c_str());
        PlayerLocation location;
        location.latitude = 9.0;
        location.ReadJson(doc.root);
        EXPECT_EQ(location.latitude, c.read);
    }
    PlayerLocation location;
    location.latitude = 1.5;
    EXPECT_EQ(printed(location.WriteJson()),
              R"({"ContinentCode":"AF","CountryCode":"AF","Latitude":1.5,"Longitude":0})");
}

TEST_F(KindRules, Bools) {
    const struct {
        const char *value;
        bool read;
    } cases[] = {
        {"true", true}, {"false", false},    {"2", true},     {"1", true},      {"0.5", false},
        {"-1", false},  {"\"true\"", false}, {"null", false}, {nullptr, false}, {"{}", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "absent");
        Document doc(member("GatherDeviceInfo", c.value).c_str());
        UserSettings settings;
        settings.gather_device_info = !c.read;
        settings.ReadJson(doc.root);
        EXPECT_EQ(settings.gather_device_info, c.read);
        EXPECT_EQ(printed(settings.WriteJson()),
                  std::string("{\"GatherDeviceInfo\":") + (c.read ? "true" : "false") +
                      ",\"GatherFocusInfo\":false,\"NeedsAttribution\":false}");
    }
}

TEST_F(KindRules, EnumerationsKeepTheirValueOnAnythingButAName) {
    const struct {
        const char *value;
        u32 read;
    } cases[] = {
        {"\"EUR\"", 43}, {"\"ZWD\"", 161}, {"\"eur\"", 7}, {"\"XBT\"", 7}, {"\"EURO\"", 7},
        {"\"\"", 7},     {"43", 7},        {"null", 7},    {nullptr, 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "absent");
        Document doc(member("SteamCurrency", c.value).c_str());
        SteamInfo info;
        info.steam_currency = 7; // "AMD"
        info.ReadJson(doc.root);
        EXPECT_EQ(info.steam_currency, c.read);
    }
    // A fresh model holds the first name; a value past the table writes no key.
    SteamInfo info;
    EXPECT_EQ(printed(info.WriteJson()), R"({"SteamActivationStatus":"None","SteamCurrency":"AED"})");
    info.steam_activation_status = 5;
    info.steam_currency = 162;
    EXPECT_EQ(printed(info.WriteJson()), "{}");
    LinkedPlatformAccount account;
    account.platform = 19;
    EXPECT_EQ(printed(account.WriteJson()), "{}");
}

TEST_F(KindRules, StringArraysTakeOnlyStrings) {
    const struct {
        const char *value;
        const char *written; // the "TitleDataKeys" member written, or "" for none
    } cases[] = {
        {R"(["a", 3, "b", null, ["c"]])", R"(["a","b"])"},
        {"[]", ""},
        {R"({"x": "a"})", ""},
        {"\"a\"", ""},
        {"null", ""},
        {nullptr, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "absent");
        Document doc(member("TitleDataKeys", c.value).c_str());
        PlayerInfoRequestParams params(allocator);
        params.title_data_keys.push_back("stale");
        params.ReadJson(doc.root);
        const std::string out = printed(params.WriteJson());
        const auto at = out.find("\"TitleDataKeys\":");
        EXPECT_EQ(at == std::string::npos ? std::string() : out.substr(at + 16, out.find(']', at) - at - 15),
                  c.written);
    }
}

TEST_F(KindRules, StringMapsKeepEmptyValuesButDoNotWriteThem) {
    Document doc(R"({"CustomData": {"a": "x", "b": "", "c": 3, "d": null, "a": "y"}})");
    ItemInstance item(allocator);
    item.ReadJson(doc.root);
    ASSERT_EQ(item.custom_data.count, 4u);
    EXPECT_STREQ(item.custom_data["a"], "y"); // a repeated name keeps the last value
    EXPECT_STREQ(item.custom_data["b"], "");
    EXPECT_STREQ(item.custom_data["c"], "");
    EXPECT_STREQ(item.custom_data["d"], "");
    const std::string out = printed(item.WriteJson());
    EXPECT_NE(out.find(R"("CustomData":{"a":"y"})"), std::string::npos) << out;

    Document not_object(R"({"CustomData": ["a"]})");
    item.ReadJson(not_object.root);
    EXPECT_EQ(item.custom_data.count, 0u);
    EXPECT_EQ(printed(item.WriteJson()).find("CustomData"), std::string::npos);
}

TEST_F(KindRules, IntMapsReadNullAsZero) {
    Document doc(R"({"UserVirtualCurrency": {"GC": 150, "XP": null, "NEG": -4, "T": true, "S": "9"}})");
    PlayerInfoPayload payload(allocator);
    payload.ReadJson(doc.root);
    ASSERT_EQ(payload.user_virtual_currency.count, 5u);
    EXPECT_EQ(payload.user_virtual_currency["GC"], 150);
    EXPECT_EQ(payload.user_virtual_currency["XP"], 0);
    EXPECT_EQ(payload.user_virtual_currency["NEG"], -4);
    EXPECT_EQ(payload.user_virtual_currency["T"], 1);
    EXPECT_EQ(payload.user_virtual_currency["S"], 0);
    cJSON *out = payload.WriteJson();
    const cJSON *map = cJSON_GetObjectItemCaseSensitive(out, "UserVirtualCurrency");
    ASSERT_TRUE(cJSON_IsObject(map));
    EXPECT_EQ(cJSON_GetArraySize(map), 5);
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(map, "GC")->valuedouble, 150.0);
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(map, "XP")->valuedouble, 0.0);
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(map, "NEG")->valuedouble, -4.0);
    cJSON_Delete(out);
}

TEST_F(KindRules, NestedModelsAreAlwaysWrittenAndResetWhenAbsent) {
    Document full(R"({"Entity": {"Id": "e1", "Type": "title_player_account"}, "EntityToken": "tok"})");
    EntityTokenInfo info;
    info.ReadJson(full.root);
    EXPECT_STREQ(info.entity.id, "e1");
    for (const char *text :
         {"{}", R"({"Entity": null})", R"({"Entity": "e1"})", R"({"Entity": [{"Id": "e1"}]})"}) {
        SCOPED_TRACE(text);
        Document doc(text);
        info.ReadJson(full.root);
        info.ReadJson(doc.root);
        EXPECT_STREQ(info.entity.id, "");
        EXPECT_EQ(printed(info.WriteJson()), R"({"Entity":{},"TokenExpiration":"1970-01-01T00:00:00.000Z"})");
    }
}

TEST_F(KindRules, ModelArraysReadEveryChildOfAnArrayOrObject) {
    const struct {
        const char *value;
        u32 count;
        const char *first_item_id;
    } cases[] = {
        {R"([{"ItemId": "i1"}, 5, {"ItemId": "i3"}])", 3, "i1"},
        {R"({"x": {"ItemId": "i1"}, "y": "z"})", 2, "i1"}, // an object read as if an array
        {"[]", 0, nullptr},
        {"\"i1\"", 0, nullptr},
        {"null", 0, nullptr},
        {nullptr, 0, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "absent");
        Document doc(member("UserInventory", c.value).c_str());
        PlayerInfoPayload payload(allocator);
        payload.user_inventory.resize(4);
        payload.ReadJson(doc.root);
        ASSERT_EQ(payload.user_inventory.size(), c.count);
        if (c.first_item_id) EXPECT_STREQ(payload.user_inventory[0].item_id, c.first_item_id);
        if (c.count > 1) EXPECT_STREQ(payload.user_inventory[1].item_id, ""); // a fresh element
        const std::string out = printed(payload.WriteJson());
        EXPECT_EQ(out.find("UserInventory") != std::string::npos, c.count != 0) << out;
    }
}

TEST_F(KindRules, ModelMapsReadEachMemberAsAModel) {
    Document doc(R"({"UserData": {"k": {"Value": "v", "Permission": "Public"}, "s": "text",
                                  "p": {"Permission": "public"}, "k": {"Value": "last"}}})");
    PlayerInfoPayload payload(allocator);
    payload.ReadJson(doc.root);
    ASSERT_EQ(payload.user_data.count, 3u);
    // A repeated name starts over from construction values.
    EXPECT_STREQ(payload.user_data["k"].value, "last");
    EXPECT_EQ(payload.user_data["k"].permission, 0u);
    EXPECT_STREQ(payload.user_data["s"].value, "");
    EXPECT_EQ(payload.user_data["p"].permission, 0u);
    cJSON *out = payload.WriteJson();
    const cJSON *record =
        cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(out, "UserData"), "s");
    EXPECT_EQ(printed(cJSON_Duplicate(record, 1)),
              R"({"LastUpdated":"1970-01-01T00:00:00.000Z","Permission":"Private"})");
    cJSON_Delete(out);

    Document array(R"({"UserData": [{"Value": "v"}]})");
    payload.ReadJson(array.root);
    EXPECT_EQ(payload.user_data.count, 0u);
}

TEST_F(KindRules, KeysAreFoundIgnoringCaseFirstMatchWinning) {
    Document doc(R"({"playfabid": "first", "PlayFabId": "second", "SESSIONTICKET": "t",
                     "settingsforuser": {"gatherfocusinfo": true}})");
    LoginResult result(allocator);
    result.ReadJson(doc.root);
    EXPECT_STREQ(result.play_fab_id, "first");
    EXPECT_STREQ(result.session_ticket, "t");
    EXPECT_TRUE(result.settings_for_user.gather_focus_info);

    // A title info's "isBanned" is found as IsBanned, and written with its own spelling.
    Document banned(R"({"IsBanned": true})");
    TitleInfo title;
    title.ReadJson(banned.root);
    EXPECT_TRUE(title.is_banned);
    EXPECT_NE(printed(title.WriteJson()).find(R"("isBanned":true)"), std::string::npos);
}

TEST_F(KindRules, ALocationReadsItsCodesFromThePfKeys) {
    const struct {
        const char *text;
        const char *written;
    } cases[] = {
        {R"({"City": "Bonn", "ContinentCode": "EU", "CountryCode": "DE"})",
         R"({"City":"Bonn","ContinentCode":"AF","CountryCode":"AF","Latitude":0,"Longitude":0})"},
        {R"({"City": "Bonn", "pfContinentCode": "EU", "pfCountryCode": "DE", "Latitude": 50.7})",
         R"({"City":"Bonn","ContinentCode":"EU","CountryCode":"DE","Latitude":50.7,"Longitude":0})"},
        {R"({"pfContinentCode": "eu", "pfCountryCode": "ZW"})",
         R"({"ContinentCode":"AF","CountryCode":"ZW","Latitude":0,"Longitude":0})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        Document doc(c.text);
        PlayerLocation location;
        location.ReadJson(doc.root);
        EXPECT_EQ(printed(location.WriteJson()), c.written);
    }
}

TEST_F(KindRules, ReadingAgainClearsArraysAndMapsButKeepsUnnamedEnumerations) {
    Document first(R"({"UserInventory": [{"ItemId": "a"}], "TitleData": {"k": "v"}, "UserData": {"u": {}},
                       "UserVirtualCurrency": {"GC": 1},
                       "AccountInfo": {"SteamInfo": {"SteamCurrency": "EUR"}, "OpenIdInfo": [{}]},
                       "PlayerProfile": {"Origination": "Steam", "Tags": [{"TagValue": "t"}]}})");
    Document second(R"({"AccountInfo": {"SteamInfo": {}}, "PlayerProfile": {"Origination": "steam"}})");
    PlayerInfoPayload payload(allocator);
    payload.ReadJson(first.root);
    EXPECT_EQ(payload.account_info.steam_info.steam_currency, 43u);
    EXPECT_EQ(payload.player_profile.origination, 5u);
    payload.ReadJson(second.root);
    EXPECT_EQ(payload.user_inventory.size(), 0u);
    EXPECT_EQ(payload.title_data.count, 0u);
    EXPECT_EQ(payload.user_data.count, 0u);
    EXPECT_EQ(payload.user_virtual_currency.count, 0u);
    EXPECT_EQ(payload.account_info.open_id_info.size(), 0u);
    EXPECT_EQ(payload.player_profile.tags.size(), 0u);
    // Nested models are read from fresh temporaries, so their enumerations start from 0 again;
    // only a model read in place keeps an enumeration whose name is absent or unknown.
    EXPECT_EQ(payload.account_info.steam_info.steam_currency, 0u);
    EXPECT_EQ(payload.player_profile.origination, 0u);
    SteamInfo info;
    info.steam_currency = 43;
    info.ReadJson(second.root);
    EXPECT_EQ(info.steam_currency, 43u);
}

} // namespace
