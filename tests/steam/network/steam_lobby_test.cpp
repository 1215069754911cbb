// Lobbies of two and more stand-in users in one process: the member tracking and its log lines,
// the peers a lobby keeps, refused creates and joins, and the lobby browser's list and filters.
#include "foundation/memory/memory_globals.h"
#include "steam/network/steam_id.h"
#include "steam/network/steam_lobby.h"
#include "steam_test_kit.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

// No user is current between calls here, so each helper opens a scope for the user it acts as.
// Code in a test that touches Steam directly has to do the same.
class SteamLobbyTest : public testing::Test {
public:
    // The lobbies and peer sets take their memory from the default allocator, so it has to exist
    // before the first test body and outlive the last lobby.
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }

    SteamLobbyTest() : ana(world.add_user("ana")), bo(world.add_user("bo")), cy(world.add_user("cy")) {}

    // Running the callbacks inside the scope means the create has been answered on return. A
    // refused create still returns an object, in state FAILED, so callers check the state and not
    // the pointer.
    std::unique_ptr<SteamLobby> create(steamlo::UserContext &user, i32 max_members = 8) {
        ScopedSteamUser scope(user);
        auto lobby = std::make_unique<SteamLobby>(memory_globals::default_allocator(), 2, max_members);
        SteamAPI_RunCallbacks();
        return lobby;
    }
    // Only the joining user's lobby learns of the join here. The host's object keeps its old
    // member list until update runs for it.
    std::unique_ptr<SteamLobby> join(steamlo::UserContext &user, u64 id) {
        ScopedSteamUser scope(user);
        auto lobby = std::make_unique<SteamLobby>(memory_globals::default_allocator(), id);
        SteamAPI_RunCallbacks();
        return lobby;
    }
    // Destroying a lobby leaves it as its user.
    static void leave(steamlo::UserContext &user, std::unique_ptr<SteamLobby> &lobby) {
        ScopedSteamUser scope(user);
        lobby.reset();
    }
    static void update(steamlo::UserContext &user, SteamLobby &lobby) {
        ScopedSteamUser scope(user);
        lobby.update(0.016f);
    }
    // Copies the set into a vector so that the result can be compared and printed, and outlives
    // the set.
    static std::vector<PeerId> peers(steamlo::UserContext &user, SteamLobby &lobby) {
        ScopedSteamUser scope(user);
        PeerSet set(memory_globals::default_allocator());
        lobby.collect_peers(set);
        return std::vector<PeerId>(set.begin(), set.end());
    }

    SteamWorld world;
    steamlo::UserContext &ana, &bo, &cy;
};

} // namespace

TEST_F(SteamLobbyTest, CreatedLobbyTracksItsMembersAsTheyComeAndGo) {
    LogCapture log;
    auto host = create(ana);
    ASSERT_EQ(host->state, u32(SteamLobby::JOINED)) << "joined in the create's callback";
    EXPECT_EQ(lines(log, "SteamLobby"), std::vector<std::string>{"Detected added member " + hex(ana.id)});
    EXPECT_EQ(std::vector<PeerId>(host->members.begin(), host->members.end()), std::vector<PeerId>{ana.id});

    auto b = join(bo, host->lobby_id);
    auto c = join(cy, host->lobby_id);
    ASSERT_EQ(b->state, u32(SteamLobby::JOINED));
    EXPECT_EQ(std::vector<PeerId>(c->members.begin(), c->members.end()),
              (std::vector<PeerId>{ana.id, bo.id, cy.id}));
    // bo leaves before ana's lobby has been updated, so the host compares its old list {ana} with
    // {ana, cy} and never sees bo. The log is cleared because the two joins wrote their own lines.
    leave(bo, b);
    log.writes.clear();
    update(ana, *host);
    EXPECT_EQ(lines(log, "SteamLobby"), (std::vector<std::string>{"Detected added member " + hex(cy.id)}));
    EXPECT_EQ(std::vector<PeerId>(host->members.begin(), host->members.end()),
              (std::vector<PeerId>{ana.id, cy.id}));
    EXPECT_EQ(SteamWorld::recorded(ana), std::vector<std::string>{"SetPlayedWith " + hex(cy.id)})
        << "not with itself, and bo came and went between two updates";

    // Two in, one out between updates; while logged off nothing is read.
    auto b2 = join(bo, host->lobby_id);
    leave(cy, c);
    auto d = join(world.add_user("dee"), host->lobby_id);
    // A logged-off update must neither log nor drop members. The changes stay undetected until the
    // first update after logging on, which then reports them together.
    ASSERT_TRUE(steamlo::hooks::set_logged_on(ana.id, false));
    log.writes.clear();
    update(ana, *host);
    EXPECT_TRUE(lines(log, "SteamLobby").empty());
    ASSERT_TRUE(steamlo::hooks::set_logged_on(ana.id, true));
    update(ana, *host);
    const std::vector<std::string> seen = lines(log, "SteamLobby");
    // Additions are logged before removals: bo and dee, then cy. The size is asserted first
    // because the next lines index the list.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], "Detected added member " + hex(bo.id));
    EXPECT_EQ(seen[2], "Detected removed member " + hex(cy.id));
    std::vector<PeerId> expected{ana.id, bo.id, d->own_id};
    // The member set iterates in ascending id order, so the expected list is sorted to match,
    // whatever id dee was given.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(std::vector<PeerId>(host->members.begin(), host->members.end()), expected);
}

TEST_F(SteamLobbyTest, RefusedCreateOrJoinFailsWithItsCodeAndKeepsNoPeers) {
    LogCapture log;
    // Makes ana's next lobby request fail with code 16. It has to be set before create, which both
    // sends the request and takes the answer.
    ASSERT_TRUE(steamlo::hooks::fail_next_lobby(ana.id, 16));
    auto refused = create(ana);
    auto full_host = create(bo, 1);
    // The next id belongs to no lobby, which fails with code 2. The existing lobby has a limit of
    // 1 that bo already fills, so joining it fails with code 4.
    auto unknown = join(cy, full_host->lobby_id + 1);
    auto full = join(cy, full_host->lobby_id);
    EXPECT_EQ(refused->state, u32(SteamLobby::FAILED));
    EXPECT_EQ(unknown->state, u32(SteamLobby::FAILED));
    EXPECT_EQ(full->state, u32(SteamLobby::FAILED));
    const std::vector<std::string> errors = lines(log, "SteamLobby");
    EXPECT_NE(std::find(errors.begin(), errors.end(), "Failed creating lobby 16"), errors.end());
    EXPECT_NE(std::find(errors.begin(), errors.end(), "Failed joining lobby 2"), errors.end());
    EXPECT_NE(std::find(errors.begin(), errors.end(), "Failed joining lobby 4"), errors.end());
    // A failed lobby gives no peers, not even the user's own id, unlike a pending one. The refused
    // join leaves the host's peers as they were.
    EXPECT_TRUE(peers(cy, *full).empty());
    EXPECT_EQ(peers(bo, *full_host), std::vector<PeerId>{bo.id});
}

TEST_F(SteamLobbyTest, PendingLobbyKeepsOnlyTheOwnId) {
    ScopedSteamUser scope(ana);
    // No callbacks run in this test, so both lobbies stay pending. They are declared after the
    // scope and so are destroyed before it ends, while ana is still current.
    SteamLobby creating(memory_globals::default_allocator(), 2, 4);
    SteamLobby joining(memory_globals::default_allocator(), u64(12345));
    EXPECT_EQ(joining.state, u32(SteamLobby::JOINING));
    EXPECT_EQ(creating.state, u32(SteamLobby::CREATING));
    EXPECT_EQ(peers(ana, creating), std::vector<PeerId>{ana.id});
    EXPECT_EQ(peers(ana, joining), std::vector<PeerId>{ana.id});
}

TEST(SteamId, ValidityByTypeUniverseAccountAndInstance) {
    using steamlo::make_steam_id;
    // Rows sit on both sides of a limit, and the second argument decides which limits apply. With
    // 1, the third may be 4 but not 5, and a first argument of 0 is refused. With 3, the third may
    // be 9; with 6, 0 passes and 1 doesn't; with 8, a first argument of 0 is accepted. As second
    // argument, 0 and 11 are refused.
    const struct {
        u64 id;
        bool valid;
    } cases[] = {
        {make_steam_id(5, 1, 1, 1), true},
        {make_steam_id(0, 1, 1, 1), false},
        {make_steam_id(5, 1, 4, 1), true},
        {make_steam_id(5, 1, 5, 1), false},
        {make_steam_id(5, 1, 1, 0), false},
        {make_steam_id(5, 1, 1, 4), true},
        {make_steam_id(5, 1, 1, 5), false},
        {make_steam_id(5, 0, 1, 1), false},
        {make_steam_id(5, 11, 1, 1), false},
        {make_steam_id(0, 3, 0, 1), false},
        {make_steam_id(7, 3, 9, 1), true},
        {make_steam_id(7, 6, 0, 1), true},
        {make_steam_id(7, 6, 1, 1), false},
        {make_steam_id(0, 8, 0, 1), true},
        {0, false},
        {~u64(0), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(is_valid_steam_id(c.id), c.valid) << hex(c.id);
}

TEST_F(SteamLobbyTest, BrowserListsNamesAndTakesLateOnesFromTheirData) {
    auto named = create(ana);
    auto unnamed = create(bo);
    // The name is 254 + 2 + 44 = 300 bytes, with a two-byte character at bytes 255 and 256. A cut
    // after 255 bytes would keep half of it, so the whole character is dropped and 254 bytes
    // remain.
    const std::string long_name = std::string(254, 'a') + "\xC3\xA9" + std::string(44, 'b');
    {
        ScopedSteamUser scope(ana);
        SteamMatchmaking()->SetLobbyData(named->lobby_id, "name", long_name.c_str());
    }
    SteamPeer seeker(cy);
    SteamLobbyBrowser &browser = seeker.client->lobby_browser;
    {
        ScopedSteamUser scope(cy);
        browser.refresh();
        EXPECT_TRUE(browser.refreshing);
        // The filter is stored at once but only goes out with the next request. The second refresh
        // leaves the running one alone, so this filter doesn't reach it.
        browser.add_string_filter("level", "cave", 0); // not in the running request
        browser.refresh();
    }
    EXPECT_TRUE(browser.refreshing);
    seeker.frame(0.016f);
    EXPECT_FALSE(browser.refreshing);
    ASSERT_EQ(browser.lobbies.size(), 2u) << "the filter came after the request went";
    EXPECT_EQ(std::string(browser.lobbies[0].name), std::string(254, 'a'))
        << "cut before the split character";
    EXPECT_EQ(std::string(browser.lobbies[1].name), "Lobby " + hex(unnamed->lobby_id));
    {
        ScopedSteamUser scope(bo);
        SteamMatchmaking()->SetLobbyData(unnamed->lobby_id, "name", "bo's hall");
    }
    // No new refresh is made: an ordinary frame picks up the late name and replaces the "Lobby"
    // plus id placeholder in the existing entry.
    seeker.frame(0.016f);
    EXPECT_STREQ(browser.lobbies[1].name, "bo's hall");

    // The level filter stays set for the next refresh.
    {
        ScopedSteamUser scope(cy);
        browser.refresh();
    }
    // Neither lobby has a "level" value, so nothing matches, and the new result replaces the two
    // old entries.
    seeker.frame(0.016f);
    EXPECT_TRUE(browser.lobbies.empty());
}

TEST_F(SteamLobbyTest, BrowserFiltersAreCappedAndClearedToTheDefaults) {
    SteamPeer seeker(cy);
    SteamLobbyBrowser &browser = seeker.client->lobby_browser;
    // Values 0 to 15 fill the 16 places. The seventeenth numeric filter and the near filter are
    // dropped without displacing earlier ones, so the last stored value is 15.
    for (int i = 0; i < 17; ++i)
        browser.add_numeric_filter("rank", i, 2);
    browser.add_near_filter("rank", 3);
    EXPECT_EQ(browser.filter_count, 16u);
    EXPECT_EQ(browser.filters[15].value.number, 15);
    // Count and slots are moved off their defaults first, so that the checks after clear_filters
    // show a real reset to 50 results and no slots filter.
    browser.set_result_count(3);
    browser.set_slots_filter(2);
    browser.clear_filters();
    EXPECT_EQ(browser.filter_count, 0u);
    EXPECT_EQ(browser.result_count, 50u);
    EXPECT_FALSE(browser.slots_filter_set);
    const std::string long_key(40, 'k');
    browser.add_string_filter(long_key.c_str(), "12", 0);
    // The 40-character key is cut to 31 characters. The value "12" stays a string because
    // add_string_filter was called, whatever the text looks like.
    EXPECT_EQ(strlen(browser.filters[0].key), 31u);
    EXPECT_TRUE(browser.filters[0].is_string);
}
