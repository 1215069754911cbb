// Lobbies and lobby lists of the stand-in: membership, ownership, data rights and the filters.
#include "support/steam/steam_world.h"

#include <gtest/gtest.h>
#include <string>

using namespace tarrowen::test;
using namespace steamlo;

namespace {

// The call results one user hears.
struct LobbyAnswers {
    void on_created(LobbyCreated_t *r, bool) { created.push_back(*r); }
    void on_entered(LobbyEnter_t *r, bool) { entered.push_back(*r); }
    void on_list(LobbyMatchList_t *r, bool) { lists.push_back(r->lobbies_matching); }
    SteamCallResult<LobbyAnswers, LobbyCreated_t> create_call;
    SteamCallResult<LobbyAnswers, LobbyEnter_t> join_call;
    SteamCallResult<LobbyAnswers, LobbyMatchList_t> list_call;
    std::vector<LobbyCreated_t> created;
    std::vector<LobbyEnter_t> entered;
    std::vector<u32> lists;
};

u64 create(UserContext &user, LobbyAnswers &a, i32 type = 2, i32 max_members = 4) {
    ScopedSteamUser scope(user);
    a.create_call.set(SteamMatchmaking()->CreateLobby(type, max_members), &a, &LobbyAnswers::on_created);
    SteamAPI_RunCallbacks();
    return a.created.empty() ? 0 : a.created.back().lobby;
}

u32 join(UserContext &user, LobbyAnswers &a, u64 lobby) {
    ScopedSteamUser scope(user);
    a.join_call.set(SteamMatchmaking()->JoinLobby(lobby), &a, &LobbyAnswers::on_entered);
    SteamAPI_RunCallbacks();
    return a.entered.empty() ? 0 : a.entered.back().response;
}

std::vector<u64> members(UserContext &user, u64 lobby) {
    ScopedSteamUser scope(user);
    std::vector<u64> out;
    for (i32 i = 0; i < SteamMatchmaking()->GetNumLobbyMembers(lobby); ++i)
        out.push_back(SteamMatchmaking()->GetLobbyMemberByIndex(lobby, i));
    return out;
}

} // namespace

TEST(SteamloLobbies, MembersJoinInOrderAndOwnershipPassesUntilTheLastLeaves) {
    SteamWorld world;
    UserContext &ana = world.add_user("ana"), &bo = world.add_user("bo"), &cy = world.add_user("cy");
    LobbyAnswers a, b, c;
    const u64 lobby = create(ana, a, 2, 2);
    ASSERT_EQ(a.created.size(), 1u);
    EXPECT_EQ(a.created[0].result, 1);
    EXPECT_EQ(account_type_of(lobby), u32(ACCOUNT_LOBBY));
    EXPECT_EQ(join(bo, b, lobby), 1u);
    EXPECT_EQ(join(cy, c, lobby), 4u) << "full";
    EXPECT_EQ(join(cy, c, lobby + 1), 2u) << "unknown";
    EXPECT_EQ(members(ana, lobby), (std::vector<u64>{ana.id, bo.id}));
    {
        ScopedSteamUser scope(ana);
        EXPECT_EQ(SteamMatchmaking()->GetLobbyOwner(lobby), ana.id);
        SteamMatchmaking()->LeaveLobby(lobby);
    }
    EXPECT_EQ(members(bo, lobby), (std::vector<u64>{bo.id}));
    {
        ScopedSteamUser scope(bo);
        EXPECT_EQ(SteamMatchmaking()->GetLobbyOwner(lobby), bo.id);
        SteamMatchmaking()->LeaveLobby(lobby);
    }
    EXPECT_EQ(join(cy, c, lobby), 2u) << "the lobby went with its last member";

    ASSERT_TRUE(hooks::fail_next_lobby(ana.id, 16));
    create(ana, a);
    EXPECT_EQ(a.created.back().result, 16);
    EXPECT_EQ(a.created.back().lobby, 0u);
    EXPECT_EQ(create(ana, a, 2, 0), 0u) << "no room for the creator";
}

TEST(SteamloLobbies, OnlyTheOwnerSetsLobbyDataAndEachMemberItsOwn) {
    SteamWorld world;
    UserContext &ana = world.add_user("ana"), &bo = world.add_user("bo"), &cy = world.add_user("cy");
    LobbyAnswers a, b;
    const u64 lobby = create(ana, a);
    join(bo, b, lobby);
    CallbackLog<LobbyDataUpdate_t> heard_by_bo(bo), heard_by_cy(cy);
    {
        ScopedSteamUser scope(cy);
        EXPECT_TRUE(SteamMatchmaking()->RequestLobbyData(lobby));
        EXPECT_FALSE(SteamMatchmaking()->RequestLobbyData(lobby + 7));
    }
    {
        ScopedSteamUser scope(bo);
        EXPECT_FALSE(SteamMatchmaking()->SetLobbyData(lobby, "name", "bo's"));
        EXPECT_FALSE(SteamMatchmaking()->SetLobbyMemberLimit(lobby, 8));
        SteamMatchmaking()->SetLobbyMemberData(lobby, "team", "red");
        SteamMatchmaking()->SetLobbyGameServer(lobby, 1, 2, 3);
    }
    {
        ScopedSteamUser scope(ana);
        EXPECT_TRUE(SteamMatchmaking()->SetLobbyData(lobby, "name", "hall"));
        EXPECT_TRUE(SteamMatchmaking()->SetLobbyData(lobby, "mode", "duel"));
        EXPECT_TRUE(SteamMatchmaking()->SetLobbyData(lobby, "mode", ""));
        EXPECT_TRUE(SteamMatchmaking()->SetLobbyMemberLimit(lobby, 8));
        EXPECT_FALSE(SteamMatchmaking()->GetLobbyGameServer(lobby, nullptr, nullptr, nullptr));
        SteamMatchmaking()->SetLobbyGameServer(lobby, 0, 0, 0x1234);
        const std::string long_value(LOBBY_VALUE_LIMIT - 1, 'v');
        EXPECT_TRUE(SteamMatchmaking()->SetLobbyData(lobby, "long", long_value.c_str()));
        EXPECT_FALSE(SteamMatchmaking()->SetLobbyData(lobby, "longer", (long_value + "v").c_str()));
    }
    ScopedSteamUser scope(cy);
    ISteamMatchmaking &mm = *SteamMatchmaking();
    EXPECT_STREQ(mm.GetLobbyData(lobby, "name"), "hall");
    EXPECT_STREQ(mm.GetLobbyData(lobby, "mode"), "");
    EXPECT_EQ(strlen(mm.GetLobbyData(lobby, "long")), LOBBY_VALUE_LIMIT - 1u);
    EXPECT_STREQ(mm.GetLobbyMemberData(lobby, bo.id, "team"), "red");
    EXPECT_STREQ(mm.GetLobbyMemberData(lobby, ana.id, "team"), "");
    EXPECT_EQ(mm.GetLobbyDataCount(lobby), 2);
    char key[8], value[4];
    EXPECT_TRUE(mm.GetLobbyDataByIndex(lobby, 0, key, sizeof key, value, sizeof value));
    EXPECT_STREQ(key, "name");
    EXPECT_STREQ(value, "hal") << "cut to the caller's buffer";
    EXPECT_FALSE(mm.GetLobbyDataByIndex(lobby, 2, key, sizeof key, value, sizeof value));
    u64 server = 0;
    EXPECT_TRUE(mm.GetLobbyGameServer(lobby, nullptr, nullptr, &server));
    EXPECT_EQ(server, 0x1234u);

    // Every change reaches members and askers: bo's own data, three lobby data changes and the
    // game server; cy also heard the answer to its request.
    SteamWorld::run_callbacks(bo);
    SteamWorld::run_callbacks(cy);
    EXPECT_EQ(heard_by_bo.seen.size(), 6u);
    ASSERT_EQ(heard_by_cy.seen.size(), 7u);
    EXPECT_EQ(heard_by_cy.seen[0].member, lobby);
    EXPECT_EQ(heard_by_cy.seen[1].member, bo.id);
}

TEST(SteamloLobbies, ListsFilterPublicLobbiesOfTheAppAndEachRequestClearsTheFilters) {
    SteamWorld world;
    UserContext &host = world.add_user("host"), &seeker = world.add_user("seeker");
    UserContext &other_app = world.add_user("other", 0, 999);
    LobbyAnswers h, o, s;
    struct Made {
        const char *level;
        const char *rank;
        i32 type;
        i32 max_members;
    };
    const Made made[] = {
        {"cave", "10", 2, 4}, {"hill", "30", 2, 1}, {"cave", "25", 2, 4}, {"cave", "12", 0, 4}};
    std::vector<u64> ids;
    for (const Made &m : made) {
        ids.push_back(create(host, h, m.type, m.max_members));
        ScopedSteamUser scope(host);
        SteamMatchmaking()->SetLobbyData(ids.back(), "level", m.level);
        SteamMatchmaking()->SetLobbyData(ids.back(), "rank", m.rank);
    }
    create(other_app, o);

    struct Case {
        const char *what;
        void (*filters)(ISteamMatchmaking &);
        std::vector<int> expected; // indices into `ids`
    };
    const Case cases[] = {
        {"no filter: public lobbies of the app", [](ISteamMatchmaking &) {}, {0, 1, 2}},
        {"string equal",
         [](ISteamMatchmaking &m) { m.AddRequestLobbyListStringFilter("level", "cave", 0); },
         {0, 2}},
        {"string not equal",
         [](ISteamMatchmaking &m) { m.AddRequestLobbyListStringFilter("level", "cave", 3); },
         {1}},
        {"numeric greater or equal",
         [](ISteamMatchmaking &m) { m.AddRequestLobbyListNumericalFilter("rank", 25, 2); },
         {1, 2}},
        {"numeric less",
         [](ISteamMatchmaking &m) { m.AddRequestLobbyListNumericalFilter("rank", 25, -1); },
         {0}},
        {"missing key", [](ISteamMatchmaking &m) { m.AddRequestLobbyListStringFilter("mode", "x", 0); }, {}},
        {"open slots", [](ISteamMatchmaking &m) { m.AddRequestLobbyListFilterSlotsAvailable(1); }, {0, 2}},
        {"near, then the count",
         [](ISteamMatchmaking &m) {
             m.AddRequestLobbyListNearValueFilter("rank", 28);
             m.AddRequestLobbyListDistanceFilter(3);
             m.AddRequestLobbyListResultCountFilter(2);
         },
         {1, 2}},
    };
    ScopedSteamUser scope(seeker);
    ISteamMatchmaking &mm = *SteamMatchmaking();
    for (const Case &c : cases) {
        c.filters(mm);
        s.list_call.set(mm.RequestLobbyList(), &s, &LobbyAnswers::on_list);
        SteamAPI_RunCallbacks();
        ASSERT_FALSE(s.lists.empty()) << c.what;
        ASSERT_EQ(s.lists.back(), c.expected.size()) << c.what;
        for (u32 i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(mm.GetLobbyByIndex(i32(i)), ids[c.expected[i]]) << c.what << " " << i;
        EXPECT_EQ(mm.GetLobbyByIndex(i32(c.expected.size())), 0u) << c.what;
    }
}
