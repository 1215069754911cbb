// The built engine on the Steam stand-in (STEAMLO=local) logs in to the local HTTPS backend with
// its Steam ticket: the boot script of backend_login_run/ logs the answer's player id and display
// name. Against a server whose certificate the trusted CA does not vouch for, the login fails.
#include "../../online/backend/backend_test_server.h"
#include "engine_run_support.h"

namespace tarrowen::test {
namespace {

const char TITLE[] = "R4nTitle";

EngineRun run_login(TempDirectory &folder, const BackendTestServer &server) {
    const fs::path source = sample_with_overlay(folder.path, ULM_SAMPLE_FOLDER, ULM_BACKEND_RUN_OVERLAY);
    // The title id is appended to the sample's own settings, which are kept, and it is the same
    // TITLE the server is built with.
    const std::string settings =
        read_whole_file(source / "settings.ini") + "\nplayfab = { title_id = \"" + TITLE + "\" }\n";
    folder.write("source/settings.ini", settings);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns an EngineRun.
    EXPECT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    // The port and CA file are known only once the server exists, so they reach the engine through
    // its environment; no_proxy "*" keeps a proxy set on the machine from taking the local
    // request.
    return finish_in(folder.path,
                     start_in(folder.path, {copy_engine(folder.path)}, false,
                              {{"STEAMLO", "local"},
                               {"no_proxy", "*"},
                               {backend::TEST_PORT_VARIABLE, std::to_string(server.port)},
                               {backend::TEST_CA_VARIABLE, server.ca_file()}}),
                     600);
}

TEST(BackendLoginRunTest, BootScriptLogsInWithTheSteamTicketAndReadsTheResult) {
    TempDirectory folder, backend_folder;
    BackendTestServer server(backend_folder.path, TITLE);
    const EngineRun run = run_login(folder, server);
    const std::string all = run.errors + run.log;
    EXPECT_EQ(run.status, 0) << all;
    expect_in_order(run.log, {"Backend run: login id 0", "Backend run: PlayFabId 5A1B2C3D4E5F6071",
                              "Backend run: DisplayName Saeli Varn", "Backend run: error nil",
                              "Lua signals application exit."});
    const std::vector<std::string> seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].find("POST /Client/LoginWithSteam?sdk=Tarrowen_SDK"), std::string::npos) << seen[0];
    // The recorded request holds its body in escaped form, so the search is for literal
    // backslashes before the quotes and a literal \t, not a tab.
    EXPECT_NE(seen[0].find("\\\"TitleId\\\":\\t\\\"R4nTitle\\\""), std::string::npos) << seen[0];
    for (const char *secret : {"SESSION-TICKET-SECRET", "ENTITY-TOKEN-SECRET", "SteamTicket"})
        EXPECT_EQ(all.find(secret), std::string::npos) << secret << " reached the log";
}

TEST(BackendLoginRunTest, AnUntrustedCertificateFailsTheLogin) {
    TempDirectory folder, backend_folder;
    BackendTestServer server(backend_folder.path, TITLE, "untrusted");
    // A failed login is handed to the script as an error and does not end the engine, hence the
    // status of 0.
    const EngineRun run = run_login(folder, server);
    EXPECT_EQ(run.status, 0) << run.errors + run.log;
    expect_in_order(run.log, {"Error with request 0, ErrorCode 2, ErrorMessage Failed to contact server",
                              "Backend run: error Failed to contact server"});
    // The certificate is refused during the TLS handshake, before any HTTP request is sent, so the
    // ticket never leaves the engine.
    EXPECT_TRUE(server.requests().empty());
}

} // namespace
} // namespace tarrowen::test
