// Auth session tickets and the encrypted app ticket of the Steam core: requested, answered inside
// `update`, handed out as hex text.
#include "steam_core_fixture.h"

namespace tarrowen::test {
namespace {

// Answers are held back, so a test decides when and with what result each request is answered. A
// session ticket goes from retrieve, which leaves a record with handle and bytes in the core,
// through answer() to poll(), which takes it out as text.
struct SteamTicketsTest : SteamCoreTest {
    void SetUp() override {
        start("");
        steamlo::hooks::hold_ticket_answers(user->id, true);
    }
    // The poll's text, or "(0)" for a poll that gave 0.
    std::string poll(u32 handle) {
        char text[MAX_TICKET_TEXT];
        // The filler makes a missing terminator show: strlen would run on over the '#' characters
        // and differ from n.
        memset(text, '#', sizeof text);
        const u32 n = core->poll_auth_session_ticket(handle, text);
        if (n == 0) return "(0)";
        EXPECT_EQ(strlen(text), n);
        return text;
    }
    std::string poll_encrypted() {
        char text[MAX_TICKET_TEXT];
        const u32 n = core->poll_encrypted_app_ticket(text);
        if (n == 0) return "(0)";
        EXPECT_EQ(strlen(text), n);
        return text;
    }
    void answer(u32 handle, i32 result) {
        // Releasing only lets the answer go; the core receives it in update, so both steps are
        // needed before a poll can succeed.
        ASSERT_TRUE(steamlo::hooks::release_ticket_answer(user->id, handle, result));
        core->update(0.016f);
    }
    // The stored bytes of a record as the poll must show them.
    std::string stored_text(u32 handle) {
        // Has to run before the poll that hands the ticket out, since that removes the record. The
        // pairs are made with snprintf instead of write_hex_text, so the expected text does not
        // depend on the code under test; 0x0f becomes "0F".
        for (const steam::AuthTicket &t : core->auth_tickets)
            if (t.handle == handle) {
                std::string out;
                char pair[3];
                for (u8 b : t.bytes) {
                    snprintf(pair, sizeof pair, "%02X", b);
                    out += pair;
                }
                return out;
            }
        return "(none)";
    }
};

TEST_F(SteamTicketsTest, ATicketIsHandedOutOnceAfterSteamsAnswer) {
    const u32 handle = core->retrieve_auth_session_ticket();
    ASSERT_NE(handle, 0u);
    const std::string expected = stored_text(handle);
    EXPECT_EQ(expected.size(), 2u * steamlo::DEFAULT_TICKET_SIZE);
    EXPECT_EQ(poll(handle), "(0)") << "before the answer";
    EXPECT_EQ(core->auth_tickets.size(), 1u) << "the record stays";
    answer(handle, 1);
    EXPECT_EQ(poll(handle), expected);
    EXPECT_EQ(poll(handle), "(0)") << "handed out once";
    EXPECT_TRUE(core->auth_tickets.empty());
    EXPECT_EQ(poll(handle + 100), "(0)") << "an unknown handle";
}

TEST_F(SteamTicketsTest, TicketsAnsweredInReverseComeBackByTheirOwnHandles) {
    const u32 first = core->retrieve_auth_session_ticket();
    const u32 second = core->retrieve_auth_session_ticket();
    const u32 third = core->retrieve_auth_session_ticket();
    const std::string first_text = stored_text(first), second_text = stored_text(second);
    // Equal bytes would let a mix-up of the two handles pass unseen.
    ASSERT_NE(first_text, second_text);
    answer(second, 1);
    answer(first, 1);
    // The records stand as first, second, third. Taking first moves third into its slot, giving
    // third, second; taking second then leaves third alone, still unanswered.
    EXPECT_EQ(poll(first), first_text) << "the last record moves into its place";
    EXPECT_EQ(poll(second), second_text);
    EXPECT_EQ(core->auth_tickets.size(), 1u);
    EXPECT_EQ(core->auth_tickets[0].handle, third);
}

TEST_F(SteamTicketsTest, ARefusedTicketIsReportedWithItsOwnCodeAndForgotten) {
    const u32 kept = core->retrieve_auth_session_ticket();
    const u32 refused = core->retrieve_auth_session_ticket();
    const u32 other = core->retrieve_auth_session_ticket();
    answer(other, 1);
    answer(refused, 0x2a);
    // Cleared after the answers are in, so the error found below comes from the poll: a refusal
    // stays with its record and is logged when the ticket is asked for.
    log.writes.clear();
    EXPECT_EQ(poll(refused), "(0)");
    EXPECT_EQ(lines("Steam"),
              (std::vector<std::string>{"error: Failed to retrieve auth session ticket. err: 0x2a"}));
    EXPECT_EQ(poll(refused), "(0)");
    EXPECT_EQ(lines("Steam").size(), 1u) << "reported once";
    // Dropping refused leaves kept and other; other is then handed out, and kept remains at index
    // 0.
    EXPECT_EQ(core->auth_tickets.size(), 2u);
    EXPECT_NE(poll(other), "(0)");
    EXPECT_EQ(core->auth_tickets[0].handle, kept);
}

TEST_F(SteamTicketsTest, ALargestTicketGivesTwiceItsBytesInText) {
    // 1024 bytes give 2048 characters and the terminator needs one more, so MAX_TICKET_TEXT must
    // be at least 2049.
    ASSERT_TRUE(steamlo::hooks::next_ticket_size(user->id, 1024));
    const u32 handle = core->retrieve_auth_session_ticket();
    answer(handle, 1);
    EXPECT_EQ(poll(handle).size(), 2048u);
}

TEST_F(SteamTicketsTest, FailuresToGetATicketAreLoggedWithoutItsBytes) {
    ASSERT_TRUE(steamlo::hooks::fail_next_ticket(user->id));
    log.writes.clear();
    EXPECT_EQ(core->retrieve_auth_session_ticket(), 0u);
    EXPECT_TRUE(core->auth_tickets.empty());

    // Steam's answer without a handle is an error of its own; the record keeps waiting.
    const u32 handle = core->retrieve_auth_session_ticket();
    // Handle 0 belongs to no record, so this answer cannot complete the waiting ticket even though
    // its result is 1, the value that means success elsewhere.
    GetAuthSessionTicketResponse_t nothing = {0, 1};
    core->on_auth_ticket(&nothing);
    EXPECT_EQ(poll(handle), "(0)");
    answer(handle, 1);
    const std::string text = poll(handle);
    EXPECT_EQ(lines("Steam"),
              (std::vector<std::string>{"error: Failed to retrieve AuthSessionTicket",
                                        "error: There was an error requesting the Auth Session Ticket."}));
    EXPECT_EQ(log.text().find(text.substr(0, 32)), std::string::npos) << "no ticket bytes in the log";
}

TEST_F(SteamTicketsTest, EncryptedTicketAnswersAreLoggedByResult) {
    // Each row is one request and its answer. An I/O failure is reported although the result says
    // 1, and the last row shows a result that is passed over without a line.
    const struct {
        i32 result;
        bool io_failure;
        const char *line; // null: nothing
    } cases[] = {
        {3, false, "Calling RequestEncryptedAppTicket while not connected to steam results in this error."},
        {25, false, "Calling RequestEncryptedAppTicket more than once per minute returns this error."},
        {29, false,
         "Calling RequestEncryptedAppTicket while there is already a pending request results in this error."},
        {1, true, "There has been an IO Failure when requesting the Encrypted App Ticket."},
        {2, false, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.result);
        ASSERT_TRUE(steamlo::hooks::encrypted_ticket_result(user->id, c.result, c.io_failure));
        core->retrieve_encrypted_app_ticket();
        // The call counts as active from the request until update brings the answer, whatever the
        // result is.
        EXPECT_TRUE(core->encrypted_ticket_call.is_active());
        log.writes.clear();
        core->update(0.016f);
        EXPECT_FALSE(core->encrypted_ticket_call.is_active());
        EXPECT_EQ(lines("Steam"), c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{});
        EXPECT_EQ(poll_encrypted(), "(0)") << "no ticket arrived";
    }
}

TEST_F(SteamTicketsTest, TheEncryptedTicketStaysReadableUntilAnotherArrives) {
    ASSERT_TRUE(steamlo::hooks::encrypted_ticket_result(user->id, 1, false));
    core->retrieve_encrypted_app_ticket();
    core->update(0.016f);
    const std::string text = poll_encrypted();
    ASSERT_NE(text, "(0)");
    EXPECT_EQ(text.size(), 2u * core->encrypted_ticket_size);
    EXPECT_EQ(poll_encrypted(), text) << "not consumed";
    EXPECT_EQ(log.text().find(text.substr(0, 16)), std::string::npos) << "no ticket bytes in the log";

    // A refused request leaves the stored ticket.
    ASSERT_TRUE(steamlo::hooks::encrypted_ticket_result(user->id, 25, false));
    core->retrieve_encrypted_app_ticket();
    core->update(0.016f);
    EXPECT_EQ(poll_encrypted(), text);
}

TEST_F(SteamTicketsTest, OfTwoEncryptedTicketRequestsOnlyTheSecondsAnswerCounts) {
    ASSERT_TRUE(steamlo::hooks::encrypted_ticket_result(user->id, 25, false));
    core->retrieve_encrypted_app_ticket();
    // The hook's result belongs to the request that follows it, so the first request would be
    // answered with 25 and the second with 3. The core follows one call at a time: the second
    // request takes the place of the first, whose line must not show up.
    ASSERT_TRUE(steamlo::hooks::encrypted_ticket_result(user->id, 3, false));
    core->retrieve_encrypted_app_ticket();
    log.writes.clear();
    core->update(0.016f);
    EXPECT_EQ(lines("Steam"),
              (std::vector<std::string>{
                  "Calling RequestEncryptedAppTicket while not connected to steam results in this error."}));
}

TEST(SteamHexText, BytesBecomeUpperCasePairs) {
    const u8 bytes[] = {0x00, 0x0f, 0xa5, 0xff};
    // Four bytes need eight characters and a terminator. 0x00 and 0x0f check that leading zeros
    // are kept. A length of 0 still writes the terminator, over the text left by the first call.
    char text[9];
    EXPECT_EQ(steam::write_hex_text(bytes, 4, text), 8u);
    EXPECT_STREQ(text, "000FA5FF");
    EXPECT_EQ(steam::write_hex_text(bytes, 0, text), 0u);
    EXPECT_STREQ(text, "");
}

} // namespace
} // namespace tarrowen::test
