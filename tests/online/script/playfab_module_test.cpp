#include "../backend/backend_test_server.h"
#include "application/script/lua_test_support.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/thread/thread_manager.h"
#include "online/script/if_playfab.h"
#include "steamlo/steam_entry_points.h"
#include "support/captured_log.h"
#include "support/loopback_socket.h"

#include <chrono>
#include <thread>

namespace tarrowen::test {
namespace {

const char TITLE[] = "T1tle";

struct PlayFabModuleTest : LuaTest {
    static void SetUpTestSuite() {
        memory_globals::init();
        folder = new TempDirectory();
        server = new BackendTestServer(folder->path, TITLE);
    }
    static void TearDownTestSuite() {
        delete server;
        delete folder;
        memory_globals::shutdown();
    }
    void SetUp() override {
        LuaTest::SetUp();
        threads = make_new<ThreadManager>(memory_globals::default_allocator(),
                                          memory_globals::default_allocator(), "main");
    }
    void TearDown() override {
        shutdown_playfab_module();
        make_delete(memory_globals::default_allocator(), client);
        if (steam) SteamAPI_Shutdown();
        unsetenv("STEAMLO");
        make_delete(memory_globals::default_allocator(), threads);
        LuaTest::TearDown();
    }
    void start(int port, bool with_steam = true) {
        if (with_steam) {
            setenv("STEAMLO", "local", 1);
            steam = SteamAPI_Init();
            ASSERT_TRUE(steam);
        }
        BackendTestRoute route(port, server->ca_file());
        client = make_new<BackendClient>(memory_globals::default_allocator(), *threads, TITLE);
        register_playfab_module(*env);
    }
    std::string eval(const std::string &code) { return run_chunk_for_text(*env, ("return " + code).c_str()); }
    // Calls update once, then polls for the answer.
    std::string answer(const std::string &id) {
        EXPECT_EQ(run("trw.PlayFab.update()"), "");
        for (int i = 0; i < 20000; ++i) {
            const std::string text = eval("trw.PlayFab.get_response_string(" + id + ")");
            if (text != "nil") return text;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return "nil";
    }

    static TempDirectory *folder;
    static BackendTestServer *server;
    ThreadManager *threads = nullptr;
    BackendClient *client = nullptr;
    bool steam = false;
};

TempDirectory *PlayFabModuleTest::folder = nullptr;
BackendTestServer *PlayFabModuleTest::server = nullptr;

// The record's text of one JSON string member, escapes left as they are.
std::string recorded_value(const std::string &record, const std::string &key) {
    const std::string marker = "\\\"" + key + "\\\":\\t";
    const size_t at = record.find(marker);
    if (at == std::string::npos) return "";
    const size_t from = at + marker.size();
    return record.substr(from, record.find("\\n", from) - from);
}

TEST_F(PlayFabModuleTest, ALoginSendsTheTicketAndAnswersWithTheResultOnceAndLogsNoSecret) {
    CapturedLog log;
    start(server->port);
    const size_t before = server->requests().size();
    ASSERT_EQ(run("id = trw.PlayFab.login_with_steam() second = trw.PlayFab.login_with_steam()"), "");
    EXPECT_EQ(eval("second - id"), "1");
    EXPECT_EQ(eval("trw.PlayFab.get_response_string(id)"), "nil") << "nothing is sent before update";
    EXPECT_EQ(server->requests().size(), before);

    const std::string text = answer("id");
    EXPECT_NE(text.find("\"PlayFabId\":\t\"5A1B2C3D4E5F6071\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"DisplayName\":\t\"Saeli Varn\""), std::string::npos) << text;
    EXPECT_EQ(text.find("\"code\""), std::string::npos) << "the result, not the envelope: " << text;
    EXPECT_EQ(text.find("\"status\""), std::string::npos) << text;
    EXPECT_EQ(eval("trw.PlayFab.get_response_string(id)"), "nil") << "an answer is taken once";
    EXPECT_NE(answer("second"), "nil");

    const std::vector<std::string> seen = server->requests();
    ASSERT_EQ(seen.size(), before + 2);
    const std::string &r = seen[before];
    EXPECT_NE(r.find("POST /Client/LoginWithSteam?sdk=Tarrowen_SDK HTTP/1.1"), std::string::npos) << r;
    EXPECT_EQ(recorded_value(r, "TitleId"), "\\\"T1tle\\\"") << r;
    EXPECT_EQ(recorded_value(r, "CreateAccount"), "true,") << r;
    EXPECT_EQ(recorded_value(r, "GetTitleData"), "true,") << r;
    EXPECT_EQ(recorded_value(r, "GetUserReadOnlyData"), "true,") << r;
    std::string ticket = recorded_value(r, "SteamTicket");
    ASSERT_GT(ticket.size(), 4u) << r;
    ticket = ticket.substr(2);
    ticket = ticket.substr(0, ticket.find("\\\"")); // inside the escaped quotes
    EXPECT_EQ(ticket.size() % 2, 0u);
    EXPECT_EQ(ticket.find_first_not_of("0123456789abcdef"), std::string::npos) << ticket;

    std::lock_guard<std::mutex> l(log.lock);
    for (const std::string &secret :
         {ticket, std::string("SESSION-TICKET-SECRET"), std::string("ENTITY-TOKEN-SECRET")})
        EXPECT_EQ(log.text.find(secret), std::string::npos) << secret << " reached the log";
    EXPECT_EQ(log.text.find("SteamTicket"), std::string::npos) << "the body reached the log";
}

TEST_F(PlayFabModuleTest, AFailedLoginAnswersWithTheEnvelopeAndWarns) {
    CapturedLog log;
    int port = 0;
    close(open_loopback_socket(0, port));
    start(port);
    ASSERT_EQ(run("id = trw.PlayFab.login_with_steam()"), "");
    const std::string text = answer("id");
    for (const char *part :
         {"\"code\":\t408", "\"errorCode\":\t2", "\"status\":\t\"Failed to contact server\"",
          "\"error\":\t\"Failed to contact server\"",
          "\"errorMessage\":\t\"Failed to contact server, curl error: \""})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
    EXPECT_TRUE(log.contains("ErrorCode 2, ErrorMessage Failed to contact server, curl error: ")) << log.text;
}

TEST_F(PlayFabModuleTest, WithoutSteamOrWithABadIdTheModuleAnswersNothing) {
    CapturedLog log;
    start(server->port, false);
    EXPECT_EQ(eval("select('#', trw.PlayFab.login_with_steam())"), "0");
    EXPECT_TRUE(log.contains("Failed to retrieve steam AuthSessionTicket"));
    EXPECT_EQ(eval("trw.PlayFab.get_response_string(12345)"), "nil");
    EXPECT_NE(run("trw.PlayFab.get_response_string('twelve')"), "");
}

TEST_F(PlayFabModuleTest, AnAnswerAfterTheModuleShutDownIsDropped) {
    start(server->port);
    ASSERT_EQ(run("id = trw.PlayFab.login_with_steam() trw.PlayFab.update()"), "");
    shutdown_playfab_module();
    // The client's teardown still performs the login; its answer finds no map.
    make_delete(memory_globals::default_allocator(), client);
    client = nullptr;
    EXPECT_EQ(eval("trw.PlayFab.get_response_string(id)"), "nil");
}

} // namespace
} // namespace tarrowen::test
