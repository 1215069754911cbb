// Auth tickets: the core issues them, answers them with 163 and validates them for other users
// with 143; the encrypted app ticket arrives as call result 154.
#include "steamlo/core.h"
#include "support/steam/steam_world.h"

#include <gtest/gtest.h>

using namespace tarrowen::test;
using namespace steamlo;

namespace {

struct IssuedTicket {
    HAuthTicket handle = 0;
    std::vector<u8> bytes;
};

IssuedTicket make_ticket(UserContext &user) {
    ScopedSteamUser scope(user);
    IssuedTicket t;
    t.bytes.resize(1024);
    u32 size = 0;
    t.handle = SteamUser()->GetAuthSessionTicket(t.bytes.data(), 1024, &size);
    t.bytes.resize(size);
    return t;
}

i32 begin(UserContext &validator, const std::vector<u8> &bytes, u64 subject) {
    ScopedSteamUser scope(validator);
    return SteamUser()->BeginAuthSession(bytes.data(), i32(bytes.size()), subject);
}

} // namespace

TEST(SteamloTickets, ValidatesOnlyTheIssuedBytesOfTheirOwner) {
    SteamWorld world;
    UserContext &ana = world.add_user("ana");
    UserContext &ben = world.add_user("ben");
    UserContext &cid = world.add_user("cid");
    CallbackLog<ValidateAuthTicketResponse_t> ben_hears(ben);
    const IssuedTicket t = make_ticket(ana);
    ASSERT_NE(t.handle, 0u);
    ASSERT_EQ(t.bytes.size(), size_t(DEFAULT_TICKET_SIZE));

    EXPECT_EQ(begin(ben, t.bytes, cid.id), 1) << "under another id";
    // Every byte counts, the header's and the last one too; a prefix or a longer copy is no ticket.
    for (size_t at : {size_t(0), size_t(100), t.bytes.size() - 1}) {
        std::vector<u8> altered = t.bytes;
        altered[at] ^= 0x08;
        EXPECT_EQ(begin(ben, altered, ana.id), 1) << "one bit altered at " << at;
    }
    EXPECT_EQ(begin(ben, std::vector<u8>(t.bytes.begin(), t.bytes.end() - 1), ana.id), 1) << "cut";
    std::vector<u8> longer = t.bytes;
    longer.push_back(0);
    EXPECT_EQ(begin(ben, longer, ana.id), 1) << "one byte more";
    EXPECT_EQ(begin(ben, {}, ana.id), 1) << "no bytes";
    SteamWorld::run_callbacks(ben);
    EXPECT_TRUE(ben_hears.seen.empty()) << "a refused session is not validated";

    EXPECT_EQ(begin(ben, t.bytes, ana.id), 0);
    SteamWorld::run_callbacks(ben);
    ASSERT_EQ(ben_hears.seen.size(), 1u);
    EXPECT_EQ(ben_hears.seen[0].steam_id, ana.id);
    EXPECT_EQ(ben_hears.seen[0].response, AUTH_OK);
    EXPECT_EQ(ben_hears.seen[0].owner_steam_id, ana.id);

    // The bytes are still ana's, but the validation fails while she is logged off.
    hooks::set_logged_on(ana.id, false);
    EXPECT_EQ(begin(ben, t.bytes, ana.id), 0);
    SteamWorld::run_callbacks(ben);
    ASSERT_EQ(ben_hears.seen.size(), 2u);
    EXPECT_EQ(ben_hears.seen[1].response, AUTH_USER_NOT_CONNECTED);
}

TEST(SteamloTickets, CancellingFailsEveryValidatorAndLaterSessions) {
    SteamWorld world;
    UserContext &ana = world.add_user("ana");
    UserContext &ben = world.add_user("ben");
    UserContext &server = world.add_game_server("hall", 0x0A000001, 27015, 27016);
    CallbackLog<ValidateAuthTicketResponse_t> ben_hears(ben), server_hears(server, true);
    const IssuedTicket t = make_ticket(ana);
    EXPECT_EQ(begin(ben, t.bytes, ana.id), 0);
    {
        ScopedSteamUser scope(server);
        ASSERT_NE(SteamGameServer(), nullptr);
        EXPECT_EQ(SteamGameServer()->BeginAuthSession(t.bytes.data(), i32(t.bytes.size()), ana.id), 0);
    }
    {
        ScopedSteamUser scope(ana);
        SteamUser()->CancelAuthTicket(t.handle);
    }
    SteamWorld::run_callbacks(ben);
    SteamWorld::run_callbacks(server);
    for (auto *seen : {&ben_hears.seen, &server_hears.seen}) {
        ASSERT_EQ(seen->size(), 2u);
        EXPECT_EQ((*seen)[0].response, AUTH_OK);
        EXPECT_EQ((*seen)[1].response, AUTH_TICKET_CANCELED);
        EXPECT_EQ((*seen)[1].steam_id, ana.id);
    }
    EXPECT_EQ(begin(ben, t.bytes, ana.id), 1) << "a cancelled ticket no longer validates";
}

TEST(SteamloTickets, EndedSessionHearsNoCancel) {
    SteamWorld world;
    UserContext &ana = world.add_user("ana");
    UserContext &ben = world.add_user("ben");
    CallbackLog<ValidateAuthTicketResponse_t> ben_hears(ben);
    const IssuedTicket t = make_ticket(ana);
    EXPECT_EQ(begin(ben, t.bytes, ana.id), 0);
    {
        ScopedSteamUser scope(ben);
        SteamUser()->EndAuthSession(ana.id);
    }
    {
        ScopedSteamUser scope(ana);
        SteamUser()->CancelAuthTicket(t.handle);
    }
    SteamWorld::run_callbacks(ben);
    ASSERT_EQ(ben_hears.seen.size(), 1u);
    EXPECT_EQ(ben_hears.seen[0].response, AUTH_OK);
}

TEST(SteamloTickets, HeldAnswersAreReleasedInAnyOrder) {
    SteamWorld world;
    UserContext &ana = world.add_user("ana");
    CallbackLog<GetAuthSessionTicketResponse_t> answers(ana);
    hooks::hold_ticket_answers(ana.id, true);
    const IssuedTicket first = make_ticket(ana), second = make_ticket(ana);
    ASSERT_NE(first.handle, second.handle);
    SteamWorld::run_callbacks(ana);
    EXPECT_TRUE(answers.seen.empty());
    EXPECT_TRUE(hooks::release_ticket_answer(ana.id, second.handle, 1));
    EXPECT_TRUE(hooks::release_ticket_answer(ana.id, first.handle, 2));
    EXPECT_FALSE(hooks::release_ticket_answer(ana.id, first.handle, 1)) << "answered once";
    SteamWorld::run_callbacks(ana);
    ASSERT_EQ(answers.seen.size(), 2u);
    EXPECT_EQ(answers.seen[0].ticket, second.handle);
    EXPECT_EQ(answers.seen[0].result, 1);
    EXPECT_EQ(answers.seen[1].ticket, first.handle);
    EXPECT_EQ(answers.seen[1].result, 2);
}

TEST(SteamloTickets, FailingAndSizedTickets) {
    SteamWorld world;
    UserContext &ana = world.add_user("ana");
    CallbackLog<GetAuthSessionTicketResponse_t> answers(ana);
    hooks::fail_next_ticket(ana.id);
    EXPECT_EQ(make_ticket(ana).handle, 0u);
    SteamWorld::run_callbacks(ana);
    EXPECT_TRUE(answers.seen.empty()) << "a failed ticket is never answered";
    EXPECT_NE(make_ticket(ana).handle, 0u) << "only the next one fails";

    hooks::next_ticket_size(ana.id, 1024);
    EXPECT_EQ(make_ticket(ana).bytes.size(), 1024u);
    EXPECT_EQ(make_ticket(ana).bytes.size(), size_t(DEFAULT_TICKET_SIZE));
    hooks::next_ticket_size(ana.id, 300);
    ScopedSteamUser scope(ana);
    u8 small[200];
    u32 size = 77;
    EXPECT_EQ(SteamUser()->GetAuthSessionTicket(small, sizeof small, &size), 0u) << "does not fit";
    EXPECT_EQ(size, 0u);
}

namespace {

struct EncryptedTicketWaiter {
    void on(EncryptedAppTicketResponse_t *r, bool io_failure) { results.push_back({r->result, io_failure}); }
    SteamCallResult<EncryptedTicketWaiter, EncryptedAppTicketResponse_t> call;
    std::vector<std::pair<i32, bool>> results;
};

} // namespace

TEST(SteamloTickets, EncryptedTicketAnswersAsCallResult) {
    SteamWorld world;
    UserContext &ana = world.add_user("ana");
    ScopedSteamUser scope(ana);
    EncryptedTicketWaiter waiter;
    u8 buffer[1024];
    u32 size = 0;
    EXPECT_FALSE(SteamUser()->GetEncryptedAppTicket(buffer, sizeof buffer, &size)) << "none yet";

    struct Case {
        i32 result;
        bool io_failure;
    };
    for (const Case c : {Case{3, false}, Case{25, false}, Case{29, false}, Case{1, true}}) {
        hooks::encrypted_ticket_result(ana.id, c.result, c.io_failure);
        waiter.call.set(SteamUser()->RequestEncryptedAppTicket(nullptr, 0), &waiter,
                        &EncryptedTicketWaiter::on);
        ASSERT_TRUE(waiter.call.is_active());
        SteamAPI_RunCallbacks();
        EXPECT_FALSE(waiter.call.is_active());
        ASSERT_FALSE(waiter.results.empty());
        EXPECT_EQ(waiter.results.back(), std::make_pair(c.result, c.io_failure));
        EXPECT_FALSE(SteamUser()->GetEncryptedAppTicket(buffer, sizeof buffer, &size)) << c.result;
    }
    hooks::encrypted_ticket_result(ana.id, 1, false);
    // Only the answer to the last request is heard: the first registration was replaced.
    const SteamAPICall_t dropped = SteamUser()->RequestEncryptedAppTicket(nullptr, 0);
    waiter.call.set(dropped, &waiter, &EncryptedTicketWaiter::on);
    waiter.call.set(SteamUser()->RequestEncryptedAppTicket(nullptr, 0), &waiter, &EncryptedTicketWaiter::on);
    waiter.results.clear();
    SteamAPI_RunCallbacks();
    ASSERT_EQ(waiter.results.size(), 1u);
    EXPECT_EQ(waiter.results[0], std::make_pair(1, false));
    ASSERT_TRUE(SteamUser()->GetEncryptedAppTicket(buffer, sizeof buffer, &size));
    EXPECT_GT(size, 0u);
    EXPECT_FALSE(SteamUser()->GetEncryptedAppTicket(buffer, 4, &size)) << "a buffer too small";
}
