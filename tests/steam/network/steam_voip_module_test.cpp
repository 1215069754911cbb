// `SteamVoip`, `SteamVoipRoom` and `SteamVoipClient` as a script sees them: the errors, the
// handles, and the member callbacks of `update` fed by a stand-in host.
#include "application/script/network_script_support.h"
#include "foundation/thread/thread_manager.h"
#include "online/crypto.h"
#include "steam/network/if_steam_network.h"
#include "steam/network/steam_client.h"
#include "steam/voip/if_steam_voip.h"
#include "steam/voip/steam_voip.h"
#include "steam_test_kit.h"

#include <gtest/gtest.h>
#include <thread>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

// Runs script chunks against the three voice tables with ana as the local user. The members depend
// on their order: as_ana needs ana, which comes from steam, and destruction in reverse gives the
// user back before the world goes. Bo is played by hand through list_from_bo, so no second voice
// service takes part.
class SteamVoipScriptTest : public NetworkScriptTest {
protected:
    SteamVoipScriptTest()
        : ana(steam.add_user("ana")), bo(steam.add_user("bo")), as_ana(ana), threads(allocator, "main") {
        resources.register_type("network_config");
        add_resource("network_config", "session", &config.config);
        application.thread_manager = &threads;
        crypto::init();
        steam_network_script::register_ping_thread(*env, application, allocator);
        steam_network_script::register_network(*env);
        steam::load_steam_voip_api(*env, application, &voip);
        EXPECT_EQ(run("N = tarrowen.Network V = tarrowen.SteamVoip R = tarrowen.SteamVoipRoom "
                      "C = tarrowen.SteamVoipClient"),
                  "");
        // What the network client's update would accept when the callbacks ran.
        SteamNetworking()->AcceptP2PSessionWithUser(bo.id);
        ScopedSteamUser as_bo(bo);
        SteamNetworking()->AcceptP2PSessionWithUser(ana.id);
    }
    ~SteamVoipScriptTest() override {
        // Only some tests create a client, so the global is checked first. It must go while the
        // script environment, ping threads and crypto are still up.
        EXPECT_EQ(run("if client then N.shutdown_steam_client(client) client = nil end"), "");
        steam_network_script::stop_ping_threads();
        // The pointer refers to threads, a member that is destroyed before the base class, so it
        // is cleared first.
        application.thread_manager = nullptr;
        crypto::shutdown();
    }
    // The error a chunk raises, without the chunk's position.
    std::string error(const std::string &code) {
        const std::string text = run(code);
        const size_t at = text.find("]:1: ");
        return at == std::string::npos ? text : text.substr(at + 5);
    }
    // A member list from bo, the host of room 77, to ana.
    void list_from_bo(std::vector<u64> peers) {
        // The header 0xF1, the room id 0x77 as eight bytes with the highest first, then the member
        // count in the low seven bits under 0x80. Two peers give 0x82 and 10 + 2 * 8 = 26 bytes.
        std::vector<u8> b = {0xF1, 0, 0, 0, 0, 0, 0, 0, 0x77, u8(0x80 | peers.size())};
        for (u64 p : peers)
            for (int i = 7; i >= 0; --i)
                b.push_back(u8(p >> (8 * i)));
        ScopedSteamUser as_bo(bo);
        SteamNetworking()->SendP2PPacket(ana.id, b.data(), u32(b.size()), k_EP2PSendUnreliable,
                                         SteamTransport::CHANNEL_VOICE);
    }

    SteamWorld steam;
    steamlo::UserContext &ana, &bo;
    ScopedSteamUser as_ana;
    ThreadManager threads;
    SteamVoip voip;
};

} // namespace

TEST_F(SteamVoipScriptTest, WithoutTheNetworkClientOnlyTheRoomTablesWork) {
    const std::string no_backend = "Network backend must be setup before VoIP is used.";
    EXPECT_EQ(error("V.create_room()"), no_backend);
    EXPECT_EQ(error("V.join_room('1', '2')"), no_backend);
    EXPECT_EQ(error("V.leave_room(nil)"), no_backend);
    EXPECT_EQ(run("V.update({})"), "") << "update does nothing";
    // Both messages repeat the id just as the script wrote it, so 00ff keeps its zeros.
    EXPECT_EQ(error("R.members('ff')"), "Unknown room ff");
    EXPECT_EQ(error("V.destroy_room('00ff')"), "Accessing deleted room 00ff");
}

TEST_F(SteamVoipScriptTest, RoomsAndJoinedRoomsThroughTheirIds) {
    ASSERT_EQ(run("client = N.init_steam_client('session')"), "");
    ASSERT_EQ(run("id = V.create_room() R.add_member(id, 'b') R.add_member(id, 'a') R.add_member(id, 'b')"),
              "");
    // Members come back sorted with the duplicate kept, and the removal below takes out just one
    // of the two b entries.
    EXPECT_EQ(eval("return table.concat(R.members(id), ',')"), "a,b,b");
    // Counts returned values, so a nil or an empty table would give 1 here.
    EXPECT_EQ(eval("return select('#', R.broken_members(id))"), "0") << "no result, not an empty table";
    ASSERT_EQ(run("R.remove_member(id, 'b')"), "");
    EXPECT_EQ(eval("return table.concat(R.members(id), ',')"), "a,b");
    // Parsing the first eight digits and printing them again must change nothing: a leading zero
    // would be lost and a capital would come back small.
    EXPECT_EQ(eval("return string.format('%x', tonumber(id:sub(1, 8), 16)) == id:sub(1, 8)"), "true")
        << "lowercase hexadecimal without leading zeros";
    ASSERT_EQ(run("V.destroy_room(id)"), "");
    EXPECT_EQ(error("V.destroy_room(id)"), "Accessing deleted room " + eval("return id"));

    ASSERT_EQ(run("c = V.join_room('" + hex(bo.id) + "', '77')"), "");
    EXPECT_EQ(eval("return c:room_id()"), "77");
    EXPECT_EQ(eval("return #c:members()"), "0");
    EXPECT_EQ(eval("return c:broken_host()"), "false");
    EXPECT_EQ(run("c:select_out(true) c:select_in(false, 'a')"), "");
    // Lua would treat 1 as true, but the binding insists on a real boolean.
    EXPECT_NE(run("c:select_out(1)").find("boolean expected"), std::string::npos);
    EXPECT_NE(run("V.leave_room({})").find("SteamVoipClient expected"), std::string::npos);
    ASSERT_EQ(run("V.leave_room(c)"), "");
    // The script still holds c after the room is gone. Using the handle raises, while leaving a
    // second time does not.
    EXPECT_EQ(error("c:room_id()"), "Unknown client");
    EXPECT_EQ(run("V.leave_room(c)"), "") << "a room already left is ignored";
}

TEST_F(SteamVoipScriptTest, UpdateCallsTheMemberCallbacksAndChecksTheirAnswers) {
    ASSERT_EQ(
        run("client = N.init_steam_client('session') c = V.join_room('" + hex(bo.id) +
            "', '77') seen = {} "
            "only_added = {room_member_added = function(room, peer) seen[#seen + 1] = room .. '+' .. peer "
            "return 4 end}"),
        "");
    // The network's update hands the transport its interface each frame.
    steam_network_script::current_steam_client()->steam_transport.set_networking(SteamNetworking());
    list_from_bo({0xa, ana.id});
    ASSERT_EQ(run("V.update(only_added)"), "");
    // Ana's own id is in the list but gets no callback, yet it still fills an entry, hence the two
    // members below. The 4 is what the callback returned for a.
    EXPECT_EQ(eval("return table.concat(seen, ' ')"), "77+a");
    ASSERT_EQ(voip.joined_rooms[0]->members.size(), 2u);
    EXPECT_EQ(voip.joined_rooms[0]->members[0].playing_id, 4u);

    // A missing function raises once a member leaves, and the lock is free for the sound thread.
    list_from_bo({});
    EXPECT_EQ(error("V.update(only_added)"), "Missing RPC callback function \"room_member_removed\".");
    bool locked = false;
    // Tried from another thread because a recursive mutex would let its owner in again and hide a
    // lock left held by the error.
    std::thread sound([&] {
        auto *mutex = static_cast<pthread_mutex_t *>(voip.lock_handle());
        locked = pthread_mutex_trylock(mutex) == 0;
        if (locked) pthread_mutex_unlock(mutex);
    });
    sound.join();
    EXPECT_TRUE(locked);

    // room_member_added must give a non-zero number (a numeric text is no number).
    for (const char *answer : {"nil", "'7'", "'x'", "0"}) {
        // Empties the room with working callbacks first, so that 0xb counts as newly added in
        // every round and its callback runs.
        list_from_bo({});
        ASSERT_EQ(run("V.update({room_member_added = function() return 1 end, room_member_removed = "
                      "function() end})"),
                  "");
        list_from_bo({0xb});
        // The answer is pasted in as Lua source, so '7' with its quotes is a string there and 0 is
        // a number.
        EXPECT_EQ(error(std::string("V.update({room_member_added = function() return ") + answer +
                        " end, room_member_removed = function() end})"),
                  "Wwise playing ID must be returned in room_member_added")
            << answer;
    }
}
