// The Steam core over an in-process stand-in: identity, settings, the overlay's events and the
// warning hook.
#include "steam_core_fixture.h"

#include "support/crash_capture.h"

namespace tarrowen::test {
namespace {

// With an empty steam table the position is 3, the same as for bottom-right, so that corner is the
// default when the key is absent.
TEST_F(SteamCoreTest, TheNotificationPositionComesFromTheSettings) {
    const struct {
        const char *settings;
        i32 position;
    } cases[] = {
        {"", 3},
        {"steam = {}", 3},
        {"steam = { notification_position = \"top-left\" }", 0},
        {"steam = { notification_position = \"top-right\" }", 1},
        {"steam = { notification_position = \"bottom-left\" }", 2},
        {"steam = { notification_position = \"bottom-right\" }", 3},
    };
    for (const auto &c : cases) {
        start(c.settings);
        // The journal is read before stop(), and each row gets its own start() and stop(), because
        // the position is sent once, during start-up.
        const std::vector<std::string> journal = SteamWorld::recorded(*user);
        ASSERT_FALSE(journal.empty()) << c.settings;
        // Only the last entry is compared, so the position has to be the final call that start-up
        // records. A recorded call added after it in start-up would break this check.
        EXPECT_EQ(journal.back(), "SetOverlayNotificationPosition " + std::to_string(c.position))
            << c.settings;
        stop();
    }
}

TEST_F(SteamCoreTest, AnotherNotificationPositionIsFatal) {
    // "Top-Left" differs from an accepted name only in case, so names are matched exactly.
    for (const char *text : {"middle", "Top-Left", ""}) {
        CrashCapture crash;
        crash.exit_code_of(
            [&] { start(std::string("steam = { notification_position = \"") + text + "\" }"); });
        ASSERT_EQ(crash.reports.size(), 1u) << text;
        // The two parts of the report are joined, so the checks hold whichever part carries the
        // text or the function name.
        const std::string report = crash.reports[0].message + crash.reports[0].details;
        EXPECT_NE(report.find("Unknown notification position"), std::string::npos) << report;
        EXPECT_NE(report.find("tarrowen::steam::SteamCoreImpl::early_init"), std::string::npos) << report;
        stop();
    }
}

TEST_F(SteamCoreTest, IdentityAndTheAppComeFromSteam) {
    start("");
    EXPECT_EQ(core->user_id(), user->id);
    EXPECT_TRUE(core->connected());
    EXPECT_TRUE(core->is_steam_running());
    EXPECT_STREQ(core->language(), "english");
    EXPECT_EQ(core->game_id(), u64(APP_ID & 0xFFFFFF)) << "the app id's low 24 bits";
    // Start-up may already have asked for the app id, so the count is taken first. Two calls that
    // raise it by one show that the core keeps the first answer.
    const u32 asked = steamlo::hooks::call_count(user->id, steamlo::OP_GET_APP_ID);
    EXPECT_EQ(core->app_id(), APP_ID);
    EXPECT_EQ(core->app_id(), APP_ID);
    EXPECT_EQ(steamlo::hooks::call_count(user->id, steamlo::OP_GET_APP_ID), asked + 1) << "asked once";
    // The cast turns the member's address into a pointer to its Allocator base, so both sides have
    // the same type and name the same object.
    EXPECT_EQ(&core->allocator(), static_cast<Allocator *>(&core->steam_allocator));
    EXPECT_STREQ(core->steam_allocator.name, "steam");

    // No update() runs between this change and the next check, so connected() has to ask for the
    // present state and not repeat what start-up saw.
    steamlo::hooks::set_logged_on(user->id, false);
    EXPECT_FALSE(core->connected());
}

TEST_F(SteamCoreTest, UserNamesAskSteamOnlyForPeople) {
    steamlo::UserContext &ben = world.add_user("ben");
    start("");
    EXPECT_STREQ(core->user_name(ben.id), "ben");
    // Taken after ben's name was fetched, so the comparison below counts only what the two server
    // ids cause.
    const u32 asked = steamlo::hooks::call_count(user->id, steamlo::OP_PERSONA_NAME);
    for (u32 type : {steamlo::ACCOUNT_GAME_SERVER, steamlo::ACCOUNT_ANONYMOUS_GAME_SERVER})
        EXPECT_STREQ(core->user_name(steamlo::make_steam_id(5, type)), "<server>") << type;
    EXPECT_EQ(steamlo::hooks::call_count(user->id, steamlo::OP_PERSONA_NAME), asked)
        << "servers are not asked";

    log.writes.clear();
    // The id is 0x0110000100000abc: universe 1 in the top byte, then type 1 and instance 1, and
    // the account in the low 32 bits. The warning prints it in hexadecimal without padding, so its
    // leading zero is gone.
    const u64 stranger = steamlo::make_steam_id(0xabc, steamlo::ACCOUNT_INDIVIDUAL);
    EXPECT_STREQ(core->user_name(stranger), "");
    EXPECT_EQ(lines("Steam"),
              (std::vector<std::string>{"warning: Got empty name from steam id 110000100000abc"}));
}

TEST_F(SteamCoreTest, WithheldInterfacesGiveNeutralAnswers) {
    start("");
    // The interfaces go away after a normal start, so each call below has to cope with one that
    // was there when the core came up.
    steamlo::hooks::withhold(*user, steamlo::INTERFACE_USER | steamlo::INTERFACE_FRIENDS |
                                        steamlo::INTERFACE_UTILS | steamlo::INTERFACE_APPS |
                                        steamlo::INTERFACE_CLIENT);
    const size_t journal = SteamWorld::recorded(*user).size();
    EXPECT_EQ(core->user_id(), 0u);
    EXPECT_FALSE(core->connected());
    EXPECT_STREQ(core->language(), "");
    // app_id() must not be called earlier in this test: the core remembers the first answer, and
    // the 0 expected here depends on none being held.
    EXPECT_EQ(core->app_id(), 0u);
    EXPECT_STREQ(core->user_name(user->id), "");
    // A game server's id gives no "<server>" here, so the friends interface is checked before the
    // account type.
    EXPECT_STREQ(core->user_name(steamlo::make_steam_id(5, steamlo::ACCOUNT_GAME_SERVER)), "");
    core->open_url("https://example.org");
    core->open_overlay("friends");
    core->open_overlay_store(480);
    char text[MAX_TICKET_TEXT];
    EXPECT_EQ(core->retrieve_auth_session_ticket(), 0u);
    core->retrieve_encrypted_app_ticket();
    // With no user interface the request must not leave a call waiting for a result, and polling
    // then reports 0 bytes.
    EXPECT_FALSE(core->encrypted_ticket_call.is_active());
    EXPECT_EQ(core->poll_encrypted_app_ticket(text), 0u);
    EXPECT_EQ(SteamWorld::recorded(*user).size(), journal) << "nothing reached Steam";
    EXPECT_EQ(core->read_voice_samples(1, text, sizeof text), 0u);
    EXPECT_EQ(core->voice_lock(), nullptr);
}

TEST_F(SteamCoreTest, TheOverlayCallsReachSteam) {
    start("");
    core->open_url("https://example.org/news");
    core->open_overlay("friends");
    // A null dialog name is sent on as empty text, which is why the expected entry ends in a
    // space.
    core->open_overlay(nullptr);
    core->open_overlay_store(570);
    const std::vector<std::string> journal = SteamWorld::recorded(*user);
    // Start-up records calls of its own, so only the last four entries are compared. This
    // assertion keeps end() - 4 inside the vector.
    ASSERT_GE(journal.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(journal.end() - 4, journal.end()),
              (std::vector<std::string>{"ActivateGameOverlayToWebPage https://example.org/news",
                                        "ActivateGameOverlay friends", "ActivateGameOverlay ",
                                        "ActivateGameOverlayToStore 570 0"}));
}

// The overlay states the events carried, in order.
struct SeenEvents {
    // The context argument is the address of the callback's context bytes, and those bytes hold a
    // pointer to the vector, hence the double dereference. An event of another kind is stored as
    // -1, so it fails the comparison instead of passing unnoticed.
    static void on(void *context, const SteamEvent *event) {
        std::vector<int> &seen = **static_cast<std::vector<int> **>(context);
        seen.push_back(event->kind == SteamEvent::OVERLAY_ACTIVATED ? event->payload[0] : -1);
    }
    // Only the vector's address is copied into the context bytes, so the vector must outlive every
    // use of the callback.
    explicit SeenEvents(std::vector<int> &seen) : callback{on, {}} {
        std::vector<int> *p = &seen;
        memcpy(callback.context, &p, sizeof p);
    }
    SteamEventCallback callback;
};

TEST_F(SteamCoreTest, OverlayEventsArriveInOrderOnce) {
    start("");
    std::vector<int> seen;
    SeenEvents events(seen);
    steamlo::hooks::post_overlay(user->id, true);
    steamlo::hooks::post_overlay(user->id, false);
    core->run_callbacks(events.callback);
    EXPECT_TRUE(seen.empty()) << "events come from Steam only inside update";
    core->update(0.016f);
    core->run_callbacks(events.callback);
    EXPECT_EQ(seen, (std::vector<int>{1, 0}));
    seen.clear();
    // A second run without an update() between them delivers nothing, so running the callbacks
    // uses the events up.
    core->run_callbacks(events.callback);
    EXPECT_TRUE(seen.empty());

    // Past the first 16 slots, after the ring has wrapped once.
    std::vector<int> expected;
    // These three events are delivered and forgotten; they only move the ring on, so that the
    // large batch does not begin where the first one did.
    for (int i = 0; i < 3; ++i)
        steamlo::hooks::post_overlay(user->id, true);
    core->update(0.016f);
    core->run_callbacks(events.callback);
    seen.clear();
    for (int i = 0; i < 40; ++i) {
        // The pattern 1, 0, 0 repeats every three events, and 16 is not a multiple of three, so
        // events misplaced by 16 slots change the sequence. Plain alternation would look the same
        // after such a shift.
        steamlo::hooks::post_overlay(user->id, i % 3 == 0);
        expected.push_back(i % 3 == 0);
    }
    core->update(0.016f);
    core->run_callbacks(events.callback);
    EXPECT_EQ(seen, expected);
}

TEST_F(SteamCoreTest, SteamWarningsReachTheLogAtTheirLevel) {
    start("");
    log.writes.clear();
    // Level 0 is logged without a prefix, while 1 and 2 both come out as warnings; level 2 is not
    // raised to an error.
    steamlo::hooks::post_warning(user->id, 0, "just so you know");
    steamlo::hooks::post_warning(user->id, 1, "this looks wrong");
    steamlo::hooks::post_warning(user->id, 2, "this is wrong");
    core->update(0.016f);
    EXPECT_EQ(lines("Steam"), (std::vector<std::string>{"just so you know", "warning: this looks wrong",
                                                        "warning: this is wrong"}));
}

} // namespace
} // namespace tarrowen::test
