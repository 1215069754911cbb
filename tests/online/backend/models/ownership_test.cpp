// Copies own their arrays and maps (on the same allocator) and share the texts; a failed cJSON
// allocation leaves the member out and leaks nothing.
#include "test_support.h"

#include "online/backend/models/login_result_models.h"

#include <string>

using namespace PlayFab::ClientModels;
using backend_models_test::Document;
using backend_models_test::ModelTest;
using backend_models_test::printed;

namespace {

using Ownership = ModelTest;

const char *const PAYLOAD = R"({
    "CharacterInventories": [{"CharacterId": "c1", "Inventory": [{"ItemId": "sword", "BundleContents": ["a", "b"],
                                                                   "CustomData": {"k": "v"}}]}],
    "UserData": {"u": {"Value": "1"}}, "TitleData": {"t": "x"}, "UserVirtualCurrency": {"GC": 3},
    "PlayerProfile": {"Memberships": [{"MembershipId": "m", "Subscriptions": [{"SubscriptionId": "s"}]}]}
})";

TEST_F(Ownership, ACopyHasStorageOfItsOwnAndSharesTheTexts) {
    Document doc(PAYLOAD);
    PlayerInfoPayload original(allocator);
    original.ReadJson(doc.root);
    const std::string written = printed(original.WriteJson());
    {
        PlayerInfoPayload copy(original);
        ItemInstance &copied = copy.character_inventories[0].inventory[0];
        ItemInstance &source = original.character_inventories[0].inventory[0];
        EXPECT_EQ(copied.item_id, source.item_id); // the same text
        EXPECT_NE(copied.bundle_contents.data(), source.bundle_contents.data());
        EXPECT_EQ(&copied.bundle_contents.allocator(), &allocator);
        EXPECT_EQ(&copy.player_profile.memberships[0].subscriptions.allocator(), &allocator);
        copied.bundle_contents.clear();
        copied.custom_data["k"] = "changed";
        copy.user_data["u"].value = "2";
        copy.player_profile.memberships[0].subscriptions.clear();
        EXPECT_EQ(printed(original.WriteJson()), written);
    }
    // Assigned over: the target keeps its allocator and frees what it held.
    PlayerInfoPayload other(allocator);
    other = original;
    original = PlayerInfoPayload(allocator);
    EXPECT_EQ(printed(other.WriteJson()), written);
}

TEST_F(Ownership, ANestedReadLeavesNoScratchInTheModel) {
    // The payload's arrays were filled on scratch memory and copied onto the owner's allocator.
    Document doc((std::string(R"({"InfoResultPayload": )") + PAYLOAD + "}").c_str());
    LoginResult result(allocator);
    result.ReadJson(doc.root);
    const PlayerInfoPayload &payload = result.info_result_payload;
    ASSERT_EQ(payload.character_inventories.size(), 1u);
    EXPECT_EQ(&payload.character_inventories.allocator(), &allocator);
    EXPECT_EQ(&payload.character_inventories[0].inventory.allocator(), &allocator);
    EXPECT_EQ(&payload.character_inventories[0].inventory[0].custom_data.entries.allocator(), &allocator);
    EXPECT_EQ(&payload.user_data.entries.allocator(), &allocator);
    EXPECT_TRUE(
        allocator.blocks.count((void *)payload.character_inventories[0].inventory[0].bundle_contents.data()));
}

// cJSON's allocations fail from the n-th on.
struct FailingHooks {
    static inline int left = 0;
    static inline int live = 0;
    static void *allocate(size_t size) {
        if (left-- <= 0) return nullptr;
        ++live;
        return malloc(size);
    }
    static void release(void *p) {
        if (p) --live;
        free(p);
    }
};

TEST_F(Ownership, FailedAllocationsLeaveMembersOutWithoutLeaks) {
    Document doc((std::string(R"({"PlayFabId": "p", "InfoResultPayload": )") + PAYLOAD + "}").c_str());
    LoginResult result(allocator);
    result.ReadJson(doc.root);
    const std::string full = printed(result.WriteJson());
    cJSON_Hooks hooks = {FailingHooks::allocate, FailingHooks::release};
    cJSON_InitHooks(&hooks);
    bool whole = false;
    for (int n = 0; n < 2000 && !whole; ++n) {
        FailingHooks::left = n;
        FailingHooks::live = 0;
        cJSON *out = result.WriteJson();
        if (n == 0) EXPECT_EQ(out, nullptr); // not even the object
        FailingHooks::left = 1 << 30;
        const std::string text = printed(out);
        EXPECT_EQ(FailingHooks::live, 0) << n;
        whole = text == full;
    }
    cJSON_InitHooks(nullptr);
    EXPECT_TRUE(whole);
}

} // namespace
