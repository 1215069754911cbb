// The engine calls Steam with its new/delete trap set: no path of the stand-in may reach the global
// operators. The trap exists only without AddressSanitizer and ThreadSanitizer.
#include "foundation/memory/memory_globals.h"
#include "foundation/os/address_sanitizer.h"
#include "foundation/os/thread_sanitizer.h"
#include "steamlo/client.h"
#include "steamlo/hooks.h"
#include "steamlo/steamlo.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

#if !defined(TW_ADDRESS_SANITIZER) && !defined(TW_THREAD_SANITIZER)

using namespace steamlo;

namespace {

struct Counter {
    void on_request(P2PSessionRequest_t *) { ++requests; }
    void on_ticket(GetAuthSessionTicketResponse_t *) { ++tickets; }
    int requests = 0, tickets = 0;
};

struct Ping : ISteamMatchmakingPingResponse {
    void ServerResponded(SteamServerDetails &) override { ++answers; }
    void ServerFailedToRespond() override { ++answers; }
    int answers = 0;
};

// Every kind of call once, under the trap; exits 0 when it got through.
[[noreturn]] void calls_under_the_trap() {
    memory_globals::new_delete_trap_thread = true;
    memory_globals::new_delete_trap = true;
    start_local();
    hooks::NewUser a, b, s;
    a.persona = "ana";
    b.persona = "ben";
    s.type = ACCOUNT_GAME_SERVER;
    UserContext *ana = client()->open_user(hooks::add_user(a));
    UserContext *ben = client()->open_user(hooks::add_user(b));
    const u64 server = hooks::add_user(s);
    SteamServerDetails d = {};
    d.address = {0x7F000001, 27015, 27016};
    hooks::set_server(server, d);
    hooks::add_server_rule(server, "mode", "survival");
    set_current_user(ben);
    Counter counter;
    SteamCallback<Counter, P2PSessionRequest_t> request(&counter, &Counter::on_request);
    set_current_user(ana);
    SteamCallback<Counter, GetAuthSessionTicketResponse_t> ticket(&counter, &Counter::on_ticket);
    u8 bytes[1024];
    u32 size;
    SteamUser()->GetAuthSessionTicket(bytes, sizeof bytes, &size);
    SteamNetworking()->SendP2PPacket(ben->id, "hi", 2, k_EP2PSendReliable, 1);
    Ping ping;
    SteamMatchmakingServers()->PingServer(0x7F000001, 27016, &ping);
    SteamFriends()->GetFriendPersonaName(ben->id);
    SteamApps()->GetCurrentGameLanguage();
    SteamAPI_RunCallbacks();
    set_current_user(ben);
    SteamUser()->BeginAuthSession(bytes, i32(size), ana->id);
    SteamAPI_RunCallbacks();
    SteamNetworking()->AcceptP2PSessionWithUser(ana->id);
    u64 from;
    SteamNetworking()->ReadP2PPacket(bytes, sizeof bytes, &size, &from, 1);
    request.unregister();
    ticket.unregister();
    stop();
    const bool ok = counter.requests == 1 && counter.tickets == 1 && ping.answers == 1;
    memory_globals::new_delete_trap = false;
    fprintf(stderr, ok ? "all calls served\n" : "a call went wrong\n");
    _exit(ok ? 0 : 1);
}

} // namespace

TEST(SteamloNewDeleteTrapDeathTest, NoCallReachesTheGlobalOperators) {
    EXPECT_EXIT(calls_under_the_trap(), ::testing::ExitedWithCode(0), "all calls served");
}

#endif
