/*
 * Checks which warnings the settings' keys give for platform win32: none for keys in their proper
 * place, one for an unknown key and one for a key in the wrong section. Each row's text is
 * compiled as the application's settings, and the captured log is reduced to the messages, which
 * are compared whole and in order.
 */
#include "settings_test_support.h"

#include "application/application/settings_keys.h"

namespace tarrowen::test {
namespace {

class SettingsKeysTest : public SettingsTest {
protected:
    // The warnings about the settings' keys, without time stamps.
    std::vector<std::string> warnings_for(const std::string &text) {
        use_settings(text);
        // Drops what earlier rows logged, so each row sees only its own warnings.
        log.writes.clear();
        warn_of_unknown_settings(app.settings_root(), "win32");
        std::vector<std::string> out;
        for (const std::string &line : log.writes) {
            const size_t at = line.find("settings.ini: ");
            // Keeps the text from the marker up to the line break. Without a break, find gives
            // npos and substr takes the rest of the line.
            if (at != std::string::npos) out.push_back(line.substr(at, line.find('\n', at) - at));
        }
        return out;
    }
};

TEST_F(SettingsKeysTest, AKeyTheEngineDoesNotReadIsNamedAndOneInTheOtherSectionSaysWhereItGoes) {
    // Order counts: in the last row the misplaced key is reported before the unknown one, although
    // the text has them the other way round.
    const struct {
        const char *settings;
        std::vector<std::string> warnings;
    } cases[] = {
        {"boot_package = \"boot\" boot_script = \"scripts/boot\" render_config = \"render\""
         " win32 = { local_console_log = \"game.log\" save_dir = \"saves\" renderer = { vsync = true } }",
         {}},
        {"boot_scrpit = \"scripts/boot\"",
         {"settings.ini: the engine does not know the key `boot_scrpit`; it is ignored"}},
        {"save_dir = \"saves\" win32 = { }",
         {"settings.ini: `save_dir` is read inside win32 = { }, not at the top level, where it is ignored"}},
        {"win32 = { local_console_lg = \"game.log\" boot_script = \"scripts/boot\" }",
         {"settings.ini: `boot_script` is read at the top level, not inside win32 = { }, where it is ignored",
          "settings.ini: the engine does not know the key `local_console_lg` in win32 = { }; it is ignored"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(warnings_for(c.settings), c.warnings) << c.settings;
}

} // namespace
} // namespace tarrowen::test
