// Runs the built engine on a copy of the sample game whose boot script uses the `Crypto` module.
// Without online services the hex functions work and the primitives say crypto is uninitialized.
#include "engine_run_support.h"

namespace tarrowen::test {
namespace {

// `init` does all the checks and the first `update` quits, so the run lasts no longer than its log
// lines need. `shown` gives a call without results a nil parameter; passed straight to
// `string.format`, such a call would leave `%s` without an argument and raise an error.
const char *const CRYPTO_BOOT = R"(
local C = trw.Crypto
local function log(format, ...)
    print("Crypto run: " .. string.format(format, ...))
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
    local salt = C.make_salt()
    log("make_salt() = %s", salt and C.string_to_hex(salt) or "nothing")
end

function update(dt)
    trw.Application.quit()
end

function render()
end

function shutdown()
end
)";

TEST(CryptoRunTest, TheSampleWithoutOnlineServicesReachesTheHexFunctionsAndTheUninitializedAnswers) {
    TempDirectory folder;
    const fs::path source = fs::path(folder.path) / "source";
    fs::copy(ULM_SAMPLE_FOLDER, source, fs::copy_options::recursive);
    fs::remove_all(source / "session");
    // Replaces the copied sample's own boot script, so it must follow the copy and come before the
    // game data is written from `source`.
    folder.write("source/scripts/boot.lua", CRYPTO_BOOT);
    ASSERT_EQ(write_game_data(source, folder.path), 0);

    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    // Each byte becomes two hex digits: 'a', 'b', 'c' are 61, 62, 63. Read back, 7a and 7A are
    // both 'z', whatever the digit's case; 'g' is no hex digit, so '7g' gives nothing. The warning
    // precedes the `make_salt` line because the call logs it before the script prints the result.
    expect_in_order(run.log, {"[Lua] Crypto run: string_to_hex('abc') = 616263",
                              "[Lua] Crypto run: hex_to_string('7a7A') = zz",
                              "[Lua] Crypto run: hex_to_string('7g') = nothing",
                              "warning: [Crypto] generate_random failed since crypto is uninitialized",
                              "[Lua] Crypto run: make_salt() = nothing", "Lua signals application exit.",
                              "[Log end]"});
}

} // namespace
} // namespace tarrowen::test
