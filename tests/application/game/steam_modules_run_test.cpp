// The built engine on the stand-in (STEAMLO=local) with a connect destination on its command line:
// the boot script of tests/release_runs/steam_friends reads its identity, language and invitation
// through the Steam script modules.
#include "engine_run_support.h"
#include "foundation/utility/id_string.h"
#include "support/bundle_writer.h"

namespace tarrowen::test {
namespace {

const char *const STEAM_MODULES_OVERLAY = ULM_RELEASE_RUNS "/steam_friends";

TEST(SteamModulesRunTest, BootScriptReadsTheStandInAndTheCommandLineInvitation) {
    TempDirectory folder;
    const fs::path source = sample_with_overlay(folder.path, ULM_SAMPLE_FOLDER, STEAM_MODULES_OVERLAY);
    // The local user's (account 1) workshop: a mod described by its ".mod" file, a bundle-only mod,
    // one whose bundle is cut short (skipped with a warning, the game goes on); a fourth
    // subscription is not installed.
    const fs::path steam = fs::path(folder.path) / "steam";
    for (const char *sub : {"1/userdata", "1/ugc/500/art", "1/ugc/600", "1/ugc/800"})
        fs::create_directories(steam / sub);
    folder.write("steam/1/ugc/subscribed", "600\n700\n500\n800\n");
    folder.write("steam/1/ugc/500/harbour.mod", "A harbour at dusk");
    folder.write("steam/1/ugc/500/art/ignored.mod", "not read");
    BundleFixture bundle;
    const uint64_t mod = IdString64("mod").id(), name = IdString64("harbour").id();
    bundle.entries = {{mod, name}};
    bundle.records = {{mod, name, 0, {{0, std::string(16, '-') + "Boats in a bundle"}}}};
    folder.write("steam/1/ugc/600/0123456789abcdef.mod_bundle", bundle.file());
    folder.write("steam/1/ugc/800/00000000000000ff.mod_bundle", bundle.file().substr(0, 30));
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    const EngineRun run = finish_in(
        folder.path,
        start_in(folder.path,
                 {copy_engine(folder.path), "+connect", "192.168.7.20:27016", "+password", "pw-secret"},
                 false, {{"STEAMLO", "local"}, {"STEAMLO_ROOT", steam.string()}}));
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
                                 "Steam run: scan started",
                                 "Steam run: mods: 500 600",
                                 "Steam run: mod 500 info `A harbour at dusk`",
                                 "Steam run: mod 600 info `Boats in a bundle`",
                                 "Steam run: done",
                                 "Lua signals application exit.",
                             });
    EXPECT_EQ(all.find("pw-secret"), std::string::npos) << "the password is logged nowhere";
    EXPECT_NE(run.log.find("ugc/800/00000000000000ff.mod_bundle is damaged"), std::string::npos) << run.log;
}

} // namespace
} // namespace tarrowen::test
