/*
 * Checks how the settings file and the user's settings turn into device parameters, aspect ratio,
 * main window placement, error levels and the render configuration. Most tests load settings text
 * with `use_settings` and `use_user_settings`, call one function and compare its result. A user's
 * value wins only when it has the right type; otherwise the settings file's value stays. Render
 * globals are set up anew for each test because the error levels change them.
 */
#include "settings_test_support.h"

#include "application/application/error_level_settings.h"
#include "application/application/path_macros.h"
#include "application/application/renderer_settings.h"
#include "engine/renderer/render_globals.h"
#include "foundation/resource/resource_manager.h"
#include "support/crash_capture.h"
#include "support/test_render_interface.h"

namespace tarrowen::test {
namespace {

// Passed in as the desktop size. It matches neither fake output, so a window of this size shows
// that the fallback was taken.
const os::ScreenSize DESKTOP = {2560, 1440};

class RendererSettingsTest : public SettingsTest {
protected:
    RendererSettingsTest() { render_globals::init(memory_globals::default_allocator()); }
    ~RendererSettingsTest() override { render_globals::shutdown(); }
    // Asks for a shader name that nothing here registers, so the answer is the configured
    // fallback, or 0 when there is none.
    static u32 shader_fallback() { return render_globals::fallback_name(IdString32("missing_shader").id()); }
    // Looks the table up again on every call, because each `use_settings` replaces the settings it
    // lies in.
    ConstConfigItem renderer() { return app.platform_settings()["renderer"]; }
};

TEST_F(RendererSettingsTest, TheDeviceParametersComeFromTheSettingsWithUserOverrides) {
    use_settings("win32 = { save_dir = \"%APPDATA%\\\\saves\", streaming_texture_pool_size = 512,"
                 "  renderer = { adapter_index = 1, fullscreen_output = 2, d3d_debug = true, vsync = true,"
                 "    d3d_gpu_validation = true, buffer_count = 3, hdr = true, gpu_timeout = 60 } }");
    // The adapter and `vsync` replace the file's values. The output is a string, not a number, so
    // the file's 2 stays.
    use_user_settings("adapter_index = 4, vsync = false, fullscreen_output = \"5\"");

    RenderDeviceParams p(memory_globals::default_allocator());
    fill_render_device_params(RENDER_DEVICE_D3D12, app.platform_settings(), app.user_settings, p);
    // The timeout is given in seconds and stored in milliseconds, so 60 becomes 60000.
    EXPECT_EQ((std::vector<u32>{p.adapter_index, p.fullscreen_output, p.fixed_one,
                                p.streaming_texture_pool_size, p.debug_layer, p.vsync, p.gpu_validation,
                                p.feature_level, p.buffer_count, p.hdr, p.gpu_timeout_ms}),
              (std::vector<u32>{4, 2, 1, 512, 1, 0, 1, 40960, 3, 1, 60000}));
    // The macro in the folder is expanded on the way into the parameters.
    EXPECT_EQ(std::string(p.save_dir.c_str()), appdata_file("saves"));

    // The Direct3D 11 device takes none of the Direct3D 12 fields; both take the GPU wait's bound.
    RenderDeviceParams d3d11(memory_globals::default_allocator());
    // The same settings are used again, so the zeros for pool size, GPU validation, buffer count
    // and HDR come from the choice of device and not from absent entries.
    fill_render_device_params(RENDER_DEVICE_D3D11, app.platform_settings(), app.user_settings, d3d11);
    EXPECT_EQ((std::vector<u32>{d3d11.adapter_index, d3d11.fullscreen_output, d3d11.fixed_one,
                                d3d11.streaming_texture_pool_size, d3d11.debug_layer, d3d11.vsync,
                                d3d11.gpu_validation, d3d11.feature_level, d3d11.buffer_count, d3d11.hdr,
                                d3d11.gpu_timeout_ms}),
              (std::vector<u32>{4, 2, 1, 0, 1, 0, 0, 40960, 0, 0, 60000}));
    EXPECT_TRUE(d3d11.save_dir.empty());

    // Both sources are emptied so that nothing is left to override the defaults: a pool of 256,
    // two buffers and a wait of 15000 ms.
    use_settings("");
    use_user_settings("");
    RenderDeviceParams defaults(memory_globals::default_allocator());
    fill_render_device_params(RENDER_DEVICE_D3D12, app.platform_settings(), app.user_settings, defaults);
    EXPECT_EQ((std::vector<u32>{defaults.adapter_index, defaults.fullscreen_output,
                                defaults.streaming_texture_pool_size, defaults.debug_layer, defaults.vsync,
                                defaults.gpu_validation, defaults.buffer_count, defaults.hdr,
                                defaults.gpu_timeout_ms}),
              (std::vector<u32>{0, 0, 256, 0, 0, 0, 2, 0, 15000}));
    EXPECT_TRUE(defaults.save_dir.empty());
}

TEST_F(RendererSettingsTest, TheAspectRatioTakesIntegersAndTheUsersNumber) {
    // -1 stands for no ratio set. An integer counts as a number, a string does not, and a user's
    // `true` is passed over in favour of the file's 1.5.
    struct Case {
        const char *renderer, *user;
        float aspect_ratio;
    } cases[] = {
        {"", "", -1.0f},
        {"aspect_ratio = 1.5", "", 1.5f},
        {"aspect_ratio = 2", "", 2.0f},
        {"aspect_ratio = \"1.5\"", "", -1.0f},
        {"aspect_ratio = 1.5", "aspect_ratio = 3", 3.0f},
        {"aspect_ratio = 1.5", "aspect_ratio = 1.25", 1.25f},
        {"aspect_ratio = 1.5", "aspect_ratio = true", 1.5f},
    };
    for (const Case &c : cases) {
        use_settings(std::string("win32 = { renderer = { ") + c.renderer + " } }");
        use_user_settings(c.user);
        EXPECT_EQ(aspect_ratio_setting(renderer(), app.user_settings), c.aspect_ratio)
            << c.renderer << c.user;
    }

    // Applying the user settings again takes the new number.
    use_settings("win32 = { renderer = { aspect_ratio = 1.5 } }");
    use_user_settings("aspect_ratio = 2.5");
    // Goes through the application itself and not the helper, so it also checks that the result is
    // stored in `aspect_ratio`.
    app.apply_user_settings();
    EXPECT_EQ(app.aspect_ratio, 2.5f);
}

// Stands in for the device's list of outputs: adapter 0 has two side by side. The second runs from
// x 1920 to 3200, which makes it 1280 wide and 1024 high. Every other pair is reported as not
// found.
bool find_output(void *, u32 adapter, u32 output, OutputRect &rect) {
    if (adapter != 0 || output > 1) return false;
    rect = output == 0 ? OutputRect{0, 0, 1920, 1080} : OutputRect{1920, 0, 3200, 1024};
    return true;
}

TEST_F(RendererSettingsTest, TheMainWindowGoesOnTheChosenOutput) {
    // A window takes the size of its output unless `screen_resolution` says otherwise.
    // `fullscreen` gives a borderless window and a fullscreen swap chain, `borderless_fullscreen`
    // only the window. Keeping the placement leaves the window alone but not the swap chain, and a
    // missing output falls back to the desktop size.
    struct Case {
        const char *renderer, *user;
        bool keep_placement;
        bool found;
        WindowPlacement placement;
        i32 width, height;
        bool swap_chain_fullscreen;
    } cases[] = {
        {"", "", false, true, PLACEMENT_WINDOWED, 1920, 1080, false},
        {"screen_resolution = [1280, 720]", "fullscreen_output = 1", false, true, PLACEMENT_WINDOWED, 1280,
         720, false},
        {"fullscreen_output = 1", "", false, true, PLACEMENT_WINDOWED, 1280, 1024, false},
        {"fullscreen = true", "", false, true, PLACEMENT_BORDERLESS, 1920, 1080, true},
        {"borderless_fullscreen = true", "", false, true, PLACEMENT_BORDERLESS, 1920, 1080, false},
        {"fullscreen = true", "", true, true, PLACEMENT_NONE, 1920, 1080, true},
        {"fullscreen_output = 2", "", false, false, PLACEMENT_NONE, 2560, 1440, false},
        {"fullscreen = true", "adapter_index = 1", false, false, PLACEMENT_NONE, 2560, 1440, true},
    };
    for (const Case &c : cases) {
        use_settings(std::string("win32 = { renderer = { ") + c.renderer + " } }");
        use_user_settings(c.user);
        // Set in every round, since the options live as long as the fixture and a value from the
        // last case would carry over.
        options.options->keep_window_placement = c.keep_placement;
        // Cleared so that the check for the error message sees only what this case logged.
        log.writes.clear();
        const MainWindowDisplay d = main_window_display(*options.options, renderer(), app.user_settings,
                                                        find_output, nullptr, DESKTOP);
        const std::string what = std::string(c.renderer) + " | " + c.user;
        EXPECT_EQ(d.output_found, c.found) << what;
        EXPECT_EQ(d.placement, c.placement) << what;
        EXPECT_EQ(d.size.width, c.width) << what;
        EXPECT_EQ(d.size.height, c.height) << what;
        EXPECT_EQ(d.swap_chain_fullscreen, c.swap_chain_fullscreen) << what;
        // A swap chain that is not fullscreen gets width 0 and not the window's width.
        EXPECT_EQ(d.swap_chain_size.width, c.swap_chain_fullscreen ? c.width : 0) << what;
        EXPECT_EQ(logged_error(log, "Could not find RECT. adapter index: "), !c.found) << what;
    }
}

TEST_F(RendererSettingsTest, ErrorLevelsChooseFatalMaterialsAndFallbackResources) {
    // Has just the three types registered below. The shader fallback is read from the render
    // globals instead, so it needs no type here.
    ResourceManager manager(nullptr, nullptr, memory_globals::default_allocator());
    for (const char *type : {"texture", "unit", "material"})
        manager.register_type(type);
    // Reads the type's current fallback on every call, so it can be used before and after the
    // levels are applied again.
    auto fallback = [&](const char *type) { return manager.find_type(IdString64(type).id())->fallback_name; };

    use_settings(
        "error_levels = { missing_material = \"warning\", missing_resources = {"
        "  shader = { fallback_resource = \"core/missing\" }, unit = { fallback_resource = \"core/cube\" },"
        "  material = { fallback_resource = 3 }, texture = { fallback_resource = \"core/pink\" } } }");
    apply_error_levels(app.settings_root(), false, &manager);
    EXPECT_EQ(render_globals::missing_material_level(), render_globals::MISSING_MATERIAL_WARNING);
    EXPECT_EQ(shader_fallback(), IdString32("core/missing").id());
    EXPECT_EQ(fallback("unit"), IdString64("core/cube"));
    EXPECT_EQ(fallback("material"), IdString64("")); // a name of another type is the empty name
    EXPECT_EQ(fallback("texture"), IdString64());    // only with a second settings file
    // The same settings again, with only the flag changed, so the flag alone brings in the texture
    // fallback.
    apply_error_levels(app.settings_root(), true, &manager);
    EXPECT_EQ(fallback("texture"), IdString64("core/pink"));

    // The first half left the level at warning and a shader fallback set. Starting afresh lets the
    // loop show that bad settings leave the defaults in place.
    render_globals::init(memory_globals::default_allocator());
    // Three ways to be ignored: the level's name with a capital letter, a number where a table
    // belongs, and the entry outside its table.
    for (const char *levels : {"error_levels = { missing_material = \"Warning\" }", "error_levels = 5",
                               "missing_material = \"warning\""}) {
        use_settings(levels);
        apply_error_levels(app.settings_root(), false, &manager);
        EXPECT_EQ(render_globals::missing_material_level(), render_globals::MISSING_MATERIAL_ERROR) << levels;
        EXPECT_EQ(shader_fallback(), 0u) << levels;
    }
}

TEST_F(RendererSettingsTest, ADeviceCannotRunWithoutARenderConfig) {
    TestRenderInterface off(app.allocator, false), on(app.allocator);
    app.render_interface = off.render_interface;
    // A number is no usable render configuration, so the same settings serve both devices and only
    // the device decides whether that is fatal.
    use_settings("render_config = 5");
    app.config_renderer(); // the null device needs none
    EXPECT_EQ(app.render_config_package, nullptr);

    app.render_interface = on.render_interface;
    CrashCapture crash;
    // The failure ends in a crash report, which the capture collects so that the test can go on
    // and read the message.
    crash.exit_code_of([&] { app.config_renderer(); });
    // Both render interfaces are local to this test, so the application must let go of them before
    // they are destroyed.
    app.render_interface = nullptr;
    ASSERT_EQ(crash.reports.size(), 1u);
    EXPECT_EQ(crash.reports[0].message, "Missing render_config in settings.ini");
}

} // namespace
} // namespace tarrowen::test
