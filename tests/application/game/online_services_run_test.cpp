// Runs the built engine on copies of the sample game whose boot script uses the `Crypto` module,
// under the settings and environments that start the online services or keep them off.
#include "engine_run_support.h"

namespace tarrowen::test {
namespace {

// All results are printed in init and the first update quits, so the run ends by itself. '7a7A'
// mixes cases and gives zz, while '7g' is not hex. Passing a call without results through shown
// turns it into a nil parameter; given straight to string.format, the missing argument would raise
// an error. The digest is raw bytes, hence string_to_hex before printing.
const char *const ONLINE_BOOT = R"(
local C = trw.Crypto
local function log(format, ...)
    print("Online run: " .. string.format(format, ...))
end

-- A function that fails returns no value.
local function shown(value)
    if value == nil then return "nothing" end
    return value
end

function init()
    log("string_to_hex('abc') = %s", C.string_to_hex("abc"))
    log("hex_to_string('7a7A') = %s", shown(C.hex_to_string("7a7A")))
    log("hex_to_string('7g') = %s", shown(C.hex_to_string("7g")))
    local digest = C.hash_sha256("abc")
    log("sha256('abc') = %s", digest and C.string_to_hex(digest) or "nothing")
end

function update(dt)
    trw.Application.quit()
end

function render()
end

function shutdown()
end
)";

const char *const DISABLED = "[Steam] Steam systems will be disabled.";
const char *const ABC_DIGEST = "[Lua] Online run: sha256('abc') = "
                               "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Each case builds and runs its own copy of the sample, changing only the Steam settings and the
// STEAMLO variable.
TEST(OnlineServicesRunTest, SettingsAndTheSteamStandInDecideWhatTheSampleGets) {
    // `present` is matched in order for a fatal case, over error output and log together, but in
    // any order and in the log alone otherwise. `absent` is checked only for runs that are not
    // fatal.
    const struct Case {
        const char *steam_settings, *steamlo;
        bool fatal;
        std::vector<std::string> present, absent;
    } cases[] = {
        // Steam is on by default; without a Steam client the worker and crypto still run.
        {"", "", false, {DISABLED, ABC_DIGEST}, {}},
        {"steam = { enabled = false }",
         "local",
         false,
         {"warning: [Crypto] hash_password failed since crypto is uninitialized",
          "[Lua] Online run: sha256('abc') = nothing"},
         {DISABLED}},
        {"steam = { notification_position = \"top-left\" }", "local", false, {ABC_DIGEST}, {DISABLED}},
        {"steam = { notification_position = \"middle\" }",
         "local",
         true,
         {"Unknown notification position", "in function `tarrowen::steam::SteamCoreImpl::early_init`"},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.steam_settings) + " STEAMLO=" + c.steamlo);
        TempDirectory folder;
        const fs::path source = fs::path(folder.path) / "source";
        fs::copy(ULM_SAMPLE_FOLDER, source, fs::copy_options::recursive);
        fs::remove_all(source / "session");
        folder.write("source/scripts/boot.lua", ONLINE_BOOT);
        // The old text is read in full before write is called, so the file can be its own source.
        // The leading newline keeps the added setting off the last existing line.
        folder.write("source/settings.ini",
                     read_whole_file(source / "settings.ini") + "\n" + c.steam_settings + "\n");
        ASSERT_EQ(write_game_data(source, folder.path), 0);

        const EngineRun run = finish_in(folder.path, start_in(folder.path, {copy_engine(folder.path)},
                                                              c.fatal, {{"STEAMLO", c.steamlo}}));
        const std::string all = run.errors + run.log;
        // A fatal run stops before the boot script prints its digest, so the checks on script
        // output and a normal log end are skipped.
        if (c.fatal) {
            EXPECT_NE(run.status, 0) << all;
            expect_in_order(all, c.present);
            EXPECT_EQ(all.find("[Lua] Online run: sha256"), std::string::npos) << "the game never started";
            continue;
        }
        EXPECT_EQ(run.status, 0) << all;
        // These conversions are expected even where crypto is uninitialized and the digest is
        // "nothing", so they must not depend on it.
        std::vector<std::string> in_order = {"[Lua] Online run: string_to_hex('abc') = 616263",
                                             "[Lua] Online run: hex_to_string('7a7A') = zz",
                                             "[Lua] Online run: hex_to_string('7g') = nothing"};
        expect_in_order(run.log, in_order);
        for (const std::string &text : c.present)
            EXPECT_NE(run.log.find(text), std::string::npos) << "lacks " << text << "\n" << run.log;
        for (const std::string &text : c.absent)
            EXPECT_EQ(run.log.find(text), std::string::npos) << "has " << text << "\n" << run.log;
        // Shows that the script's own quit ended the run and that the log was closed.
        expect_in_order(run.log, {"Lua signals application exit.", "[Log end]"});
    }
}

} // namespace
} // namespace tarrowen::test
