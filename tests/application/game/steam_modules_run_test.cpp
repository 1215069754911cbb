// The built engine on the stand-in (STEAMLO=local) with a connect destination on its command line:
// the boot script of tests/release_runs/steam_friends reads its identity, language and invitation
// through the Steam script modules.
#include "engine_run_support.h"

namespace tarrowen::test {
namespace {

const char *const OVERLAY = ULM_RELEASE_RUNS "/steam_friends";

TEST(SteamModulesRunTest, BootScriptReadsTheStandInAndTheCommandLineInvitation) {
    TempDirectory folder;
    const fs::path source = sample_with_overlay(folder.path, ULM_SAMPLE_FOLDER, OVERLAY);
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    const EngineRun run = finish_in(folder.path, start_in(folder.path,
                                                          {copy_engine(folder.path), "+connect",
                                                           "192.168.7.20:27016", "+password", "pw-secret"},
                                                          false, {{"STEAMLO", "local"}}));
    const std::string all = run.errors + run.log;
    EXPECT_EQ(run.status, 0) << all;
    expect_in_order(run.log, {
                                 "Steam run: user_id 110000100000001",
                                 "Steam run: language en",
                                 "Steam run: id_32bit_to_id(1) 110000100000001",
                                 "Steam run: boot_invite 2 192.168.7.20:27016",
                                 "Steam run: next_invite 0",
                                 "Steam run: presence in the menu",
                                 "Steam run: unset presence: 0 results",
                                 "Steam run: done",
                                 "Lua signals application exit.",
                             });
    EXPECT_EQ(all.find("pw-secret"), std::string::npos) << "the password is logged nowhere";
}

} // namespace
} // namespace tarrowen::test
