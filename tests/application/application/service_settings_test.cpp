/*
 * Runs the start-up steps for physics, crash reporting and console logging one at a time against
 * short settings texts and checks what each step leaves behind. A test compiles its text with
 * use_settings, calls a setup step on the fixture's application, then reads the application's
 * members or the process-wide state. The dump path, crash server, crash session and file log live
 * outside the application, so the tests that touch them must leave them fit for the next one.
 */
#include "settings_test_support.h"

#include "application/application/crash_settings.h"
#include "application/application/engine_main.h"
#include "application/application/physics_settings.h"
#include "engine/physics/physics_sdk.h"
#include "engine/physics/physx/physx_context.h"
#include "foundation/utility/crash_report.h"
#include "foundation/utility/file_log.h"
#include "foundation/utility/minidump.h"

#include <sys/stat.h>

namespace tarrowen::test {
namespace {

TEST_F(SettingsTest, PhysicsKeysOfThePlatformWinAndAWrongTypeGivesTheDefault) {
    struct Case {
        // Text placed inside physx = { }; the two numbers after it are what platform win32 must
        // get. A win32 value beats the general one, and a ps4 value is ignored. A win32 value of
        // the wrong type still hides the general one: the string "30" beside 90 gives the default
        // 60, not 90.
        const char *physx;
        i32 step_frequency;
        float cloth_lod_unit_cost;
    } cases[] = {
        {"", 60, 0.0001f},
        {"step_frequency = 90", 90, 0.0001f},
        {"step_frequency = 90, win32 = { step_frequency = 30 }", 30, 0.0001f},
        {"step_frequency = 90, win32 = { step_frequency = \"30\" }", 60, 0.0001f},
        {"step_frequency = 90, ps4 = { step_frequency = 30 }", 90, 0.0001f},
        {"apex_cloth_lod_unit_cost = 1", 60, 1.0f},
        {"apex_cloth_lod_unit_cost = 0.5, win32 = { apex_cloth_lod_unit_cost = 2 }", 60, 2.0f},
    };
    for (const Case &c : cases) {
        use_settings(std::string("physx = { ") + c.physx + " }");
        // Both structures are made anew for each row, so a value read for one row cannot pass for
        // the default in the next.
        PhysicsSdkParams sdk;
        PhysicsStepSettings world;
        read_physics_settings(app.settings_root(), "win32", sdk, world);
        EXPECT_EQ(world.step_frequency, c.step_frequency) << c.physx;
        EXPECT_EQ(sdk.cloth_lod_unit_cost, c.cloth_lod_unit_cost) << c.physx;
    }

    use_settings(
        "physx = { cpu_dispatcher_threads = 6, gpu_acceleration = true, apex_lod_resource_budget = 3,"
        "  max_substeps = 8, async_timestep = true, sync_on_low_framerate = false,"
        "  apex_async_timestep = true, swept_integration = false }");
    // The text has no key for this flag. Clearing it first and expecting 0 below shows that
    // setup_physics keeps it while it fills in the other fields.
    app.default_physics_settings.enabled = 0;
    app.setup_physics();
    const PhysicsStepSettings &w = app.default_physics_settings;
    // Step frequency is also absent from the text, so its 60 is the default. The flags become
    // floats so that one vector comparison covers fields of different types.
    EXPECT_EQ(
        (std::vector<float>{float(w.enabled), w.apex_lod_resource_budget, float(w.step_frequency),
                            float(w.max_substeps), float(w.async_timestep), float(w.sync_on_low_framerate),
                            float(w.apex_async_timestep), float(w.swept_integration)}),
        (std::vector<float>{0, 3, 60, 8, 1, 0, 1, 0}));
    ASSERT_NE(app.physics, nullptr);
    EXPECT_STREQ(app.physics->name, "physics_sdk");
    EXPECT_EQ(app.physics->context->dispatcher_threads, 6u);
    EXPECT_EQ(app.physics->context->gpu_acceleration, 1);
}

// Clears the crash session before each test, which is why an expanded %SESSION% reads "(session
// not set)", and resets the dump path, server and session afterwards because they outlive the
// application.
class CrashSettingsTest : public SettingsTest {
protected:
    CrashSettingsTest() { crash_report::set_session(nullptr); }
    ~CrashSettingsTest() override {
        error_handler::set_crash_dump_path("");
        set_crash_server("");
        crash_report::set_session(nullptr);
    }
    std::string dump_path() {
        char path[error_handler::CRASH_DUMP_PATH_SIZE];
        error_handler::crash_dump_path_utf8(path);
        return path;
    }
};

TEST_F(CrashSettingsTest, TheDumpPathIsExpandedAndItsFolderMadeAndTheOldKeyOnlyWarns) {
    // Each backslash passes through two levels of escaping, C++ and settings text, so four here
    // are one in the path; the expanded path then has forward slashes. The old key's value "old"
    // shows up nowhere in the result.
    use_settings(
        "win32 = { crash_dump_dir = \"old\", crash_dump_path = \"%APPDATA%\\\\dumps\\\\%SESSION%.dmp\" },"
        "crash_server = \"crashes.example.net\"");
    app.setup_exception_handling();

    EXPECT_NE(
        log.text().find("warning: [Application] Setting crash_dump_dir has been replaced by crash_dump_path "
                        "that specifies full path with macros."),
        std::string::npos);
    // The dump path is expanded before the session is given to the crash reporter again.
    EXPECT_EQ(dump_path(), appdata_file("dumps/(session not set).dmp"));
    // Nothing in the test makes this folder, so stat succeeds only if the setup step did.
    struct stat s;
    EXPECT_EQ(stat(appdata_file("dumps").c_str(), &s), 0);
    EXPECT_STREQ(crash_server(), "crashes.example.net");
    EXPECT_STREQ(crash_report::session(), session_id());
}

TEST_F(CrashSettingsTest, WithoutTheKeysNothingChanges) {
    set_crash_server("kept");
    // A number where a path belongs and an empty server name both count as absent: the earlier
    // server stays, and not even a warning is logged.
    use_settings("win32 = { crash_dump_path = 5 }, crash_server = \"\"");
    app.setup_exception_handling();
    EXPECT_EQ(dump_path(), "");
    EXPECT_STREQ(crash_server(), "kept");
    EXPECT_TRUE(log.writes.empty());
}

TEST_F(CrashSettingsTest, TheServerNameIsCutAtACharacterBoundary) {
    // At most 127 bytes are kept, and a UTF-8 character is never split. 126 letters plus a
    // two-byte character make 128 bytes, so the whole character goes and 126 remain; 124 letters
    // plus a three-byte one make exactly 127 and stay whole.
    struct Case {
        std::string name, kept;
    } cases[] = {
        {std::string(127, 'a'), std::string(127, 'a')},
        {std::string(130, 'a'), std::string(127, 'a')},
        {std::string(126, 'a') + "\xc3\xa9", std::string(126, 'a')},
        {std::string(125, 'a') + "\xe2\x82\xac", std::string(125, 'a')},
        {std::string(124, 'a') + "\xe2\x82\xac", std::string(124, 'a') + "\xe2\x82\xac"},
    };
    for (const Case &c : cases) {
        set_crash_server(c.name.c_str());
        EXPECT_EQ(crash_server(), c.kept) << c.name.size();
    }
    // Null leaves the name alone, so the last row's name is still there.
    set_crash_server(nullptr);
    EXPECT_EQ(crash_server(), cases[4].kept);
}

TEST_F(SettingsTest, TheFileLogStartsOnlyWithALocalPath) {
    use_settings("win32 = { remote_console_log = \"" + data.folder.file("remote.log") + "\" }");
    app.setup_console_logging(false);
    EXPECT_EQ(file_log(), nullptr);

    use_settings("win32 = { local_console_log = \"%APPDATA%\\\\logs\\\\console.log\" }");
    app.setup_console_logging(true);
    ASSERT_NE(file_log(), nullptr);
    EXPECT_EQ(std::string(file_log()->local_path()), appdata_file("logs/console.log"));
    EXPECT_TRUE(file_log()->remote_log_path.empty());
    // The log is process-wide, so it is destroyed here, before its file is read back. The rfind
    // from position 0 tests that the file begins with the version line.
    destroy_file_log();
    EXPECT_EQ(data.folder.read("appdata/logs/console.log").rfind("[Log version] 1", 0), 0u);
}

} // namespace
} // namespace tarrowen::test
