/*
 * Runs the LightFX service, with its own thread, against a fake library that records each call
 * made to it. Tests set the fake's answers, start the service on a chosen library path, set
 * colours through the Lua module and compare the recorded calls, the log and the stored cells. As
 * the calls come from the service's thread, a test either waits for an expected call or stops the
 * service before it looks.
 */
#include "application/services/if_light_fx.h"
#include "application/services/light_fx_service.h"
#include "services_test_support.h"
#include "support/test_file_system.h"

#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <iterator>
#include <unistd.h>

using namespace tarrowen;
using namespace tarrowen::test;
using testing::HasSubstr;
using testing::Not;

namespace {

const std::string FAKE = std::string(ULM_TEST_LIGHT_FX_DIR) + "/LightFX.so";
const std::string INCOMPLETE = std::string(ULM_TEST_LIGHT_FX_DIR) + "/LightFX_incomplete.so";

// The test holds the fake library open too, so that its settings and its record of calls are the
// ones the service's thread sees.
struct FakeLibrary {
    FakeLibrary() {
        handle = dlopen(FAKE.c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(handle, nullptr) << dlerror();
        configure = reinterpret_cast<decltype(configure)>(dlsym(handle, "fake_lfx_configure"));
        read_calls = reinterpret_cast<decltype(read_calls)>(dlsym(handle, "fake_lfx_calls"));
        clear_calls = reinterpret_cast<decltype(clear_calls)>(dlsym(handle, "fake_lfx_clear_calls"));
        // The default for each test: initializing and resetting succeed with 0, and there are two
        // devices with two lights each.
        configure(0, 2, 0, 2, 0);
    }
    ~FakeLibrary() { dlclose(handle); }

    // The static buffer is overwritten by the next call, but the caller gets a copy as a string.
    std::string calls() {
        static char text[65536];
        read_calls(text, sizeof text);
        return text;
    }

    void *handle;
    void (*configure)(unsigned initialize, unsigned devices, unsigned num_lights, unsigned lights,
                      unsigned reset);
    size_t (*read_calls)(char *out, size_t capacity);
    void (*clear_calls)();
};

class LightFxServiceTest : public ServicesLuaTest {
protected:
    // The service is deleted before the base fixture is torn down, because it was given that
    // fixture's `threads`. After a `stop` the pointer is null and the delete does nothing.
    void TearDown() override {
        delete service;
        EXPECT_EQ(LightFxService::instance, nullptr);
        ServicesLuaTest::TearDown();
    }

    void start(const std::string &path) {
        // Kept in a member so that the `c_str` pointer stays valid for as long as the service and
        // its thread may read it.
        library_path = path;
        service = new LightFxService(*threads, library_path.c_str());
        script_interface_light_fx::load(*env);
        lua("LightFX = tarrowen.LightFX");
    }
    // Stops the thread, so everything it will ever log and call is in.
    void stop() {
        delete service;
        service = nullptr;
    }

    FakeLibrary fake;
    std::string library_path;
    LightFxService *service = nullptr;
};

} // namespace

TEST_F(LightFxServiceTest, DrivesTheDevicesWithTheColoursThatScriptsSet) {
    start(FAKE);
    // The reset is the last call of the start, so the whole sequence is recorded once it appears.
    ASSERT_TRUE(wait_until([&] { return fake.calls().ends_with("Reset\n"); }));
    EXPECT_EQ(fake.calls(), "Initialize\nGetNumDevices\n"
                            "GetDeviceDescription(0)\nGetNumLights(0)\n"
                            "GetLightDescription(0, 0)\nGetLightLocation(0, 0)\n"
                            "GetLightDescription(0, 1)\nGetLightLocation(0, 1)\n"
                            "GetDeviceDescription(1)\nGetNumLights(1)\n"
                            "GetLightDescription(1, 0)\nGetLightLocation(1, 0)\n"
                            "GetLightDescription(1, 1)\nGetLightLocation(1, 1)\n"
                            "Reset\n");
    EXPECT_EQ(eval("LightFX.num_devices()"), "2");

    // Cleared so that the search below finds only calls made after the script set the colour.
    fake.clear_calls();
    // No mask and a fade time of 0: all 27 cells turn red at once, which must reach the library as
    // one `Light` call with mask 7ffffff and not as a call per light.
    lua("LightFX.set_color_in_cube(255, 0, 0, 255, 0)");
    ASSERT_TRUE(wait_until(
        [&] { return fake.calls().find("Light(7ffffff, ffff0000)\nUpdate\n") != std::string::npos; }));
    EXPECT_THAT(fake.calls(), Not(HasSubstr("SetLightColor")));

    stop();
    EXPECT_TRUE(fake.calls().ends_with("Release\n"));
    const std::string text = log.text();
    for (const char *line :
         {"[LightFX ] Loaded DLL.", "[LightFX ] Init()", "[LightFX ] Found 2 LightFX devices",
          "[LightFX ] Device: device 0 of type keyboard", "Device: device 1 of type unknown",
          "Light: light 0.1 at (0.500000, 1.000000, 0.000000)", "[LightFX ] Reset()", "[LightFX ] Release()"})
        EXPECT_THAT(text, HasSubstr(line));
    EXPECT_THAT(text, Not(HasSubstr("Failed")));
}

// An `Initialize` answer of 3 counts as no devices and is still followed by `Release`, while 7 is
// a failure without one. A failed reset releases the library too, yet the two devices found before
// it remain counted.
TEST_F(LightFxServiceTest, ALibraryThatCannotServeLeavesTheServiceInert) {
    struct Case {
        std::string path;
        unsigned initialize, num_lights, reset;
        std::string logged, calls;
        u32 devices;
    } cases[] = {
        {"/nonexistent/LightFX.so", 0, 0, 0, "Failed to load DLL (", "", 0},
        {INCOMPLETE, 0, 0, 0, "Missing functions in LightFX DLL", "", 0},
        {FAKE, 3, 0, 0, "No LightFX devices connected", "Initialize\nRelease\n", 0},
        {FAKE, 7, 0, 0, "LightFX failed to initialize", "Initialize\n", 0},
        {FAKE, 0, 0, 9, "LightFX failed to reset devices (9)", "Reset\nRelease\n", 2},
    };
    for (const Case &c : cases) {
        fake.configure(c.initialize, 2, c.num_lights, 1, c.reset);
        log.writes.clear();
        // Each case runs twice. The first run is stopped at once, so its log and calls are
        // complete; the second keeps the service alive to look at its state.
        start(c.path);
        stop();
        EXPECT_THAT(log.text(), HasSubstr(c.logged)) << c.path;
        EXPECT_TRUE(fake.calls().ends_with(c.calls)) << c.logged << ": " << fake.calls();
        // Every string ends with an empty one, so the check above proves nothing for these cases
        // and the record itself must be empty.
        if (c.calls.empty()) {
            EXPECT_EQ(fake.calls(), "");
        }
        start(c.path);
        // Nobody has asked the thread to stop here, so a signaled handle means it ended by itself.
        EXPECT_TRUE(wait_until([&] { return os::wait_for_thread(service->thread, 0) == os::WAIT_SIGNALED; }));
        EXPECT_EQ(service->num_devices(), c.devices) << c.logged;
        lua("LightFX.set_color_in_cube(0, 255, 0, 255, 0)");
        // The flag stays set because the thread that would send the colour is gone.
        EXPECT_EQ(service->cells.cells[0].changed, 1) << "colours are still kept";
        stop();
    }
}

TEST_F(LightFxServiceTest, AFailedLoadNamesTheLibraryAndTheLoadersReason) {
    TempDirectory dir;
    // The file exists but is only 13 bytes long, so the loader finds it and then rejects it,
    // unlike the absent library in the first case.
    dir.write("LightFX.so", "not a library");
    const struct {
        std::string path, label, reason;
    } cases[] = {
        // Absent: the optional library is simply not installed, which is no error.
        {"/nonexistent/LightFX.so", "info", "cannot open shared object file"},
        {dir.file("LightFX.so"), "error", "shorter than an ELF header"},
    };
    for (const auto &c : cases) {
        log.writes.clear();
        start(c.path);
        stop();
        const std::string text = log.text();
        EXPECT_THAT(text, HasSubstr("Failed to load DLL (")) << text;
        EXPECT_THAT(text, HasSubstr("). Looked for `" + c.path + "`: ")) << text;
        EXPECT_THAT(text, HasSubstr(c.reason)) << text;
        // Compares presence with expectation, so a wrong label fails in both directions: an absent
        // library logged as an error, or a broken one logged as merely not installed.
        EXPECT_EQ(text.find("error:   [LightFX ] Failed") != std::string::npos, c.label == "error") << text;
        EXPECT_EQ(text.find("(the optional LightFX library is not installed)") != std::string::npos,
                  c.label == "info")
            << text;
    }
}

// The library goes by bare name through the loader's search: one lying in the working folder (where
// anyone could drop a file) is never taken.
TEST_F(LightFxServiceTest, TheLibraryIsNeverTakenFromTheWorkingFolder) {
    test::TempDirectory folder;
    const std::string planted = folder.file(LIGHT_FX_LIBRARY);
    std::filesystem::copy_file(FAKE, planted);
    const std::string previous = std::filesystem::current_path();
    ASSERT_EQ(chdir(folder.path.c_str()), 0);
    log.writes.clear();
    // A name without a slash makes `dlopen` use its search path; with a slash it would be opened
    // relative to the working folder.
    start(LIGHT_FX_LIBRARY);
    stop();
    // Goes back while the temporary folder still exists, so later tests do not start in a removed
    // directory.
    ASSERT_EQ(chdir(previous.c_str()), 0);
    EXPECT_THAT(log.text(), HasSubstr("Failed to load DLL ("));
    std::ifstream maps("/proc/self/maps");
    // The extra parentheses keep this from being parsed as a function declaration. The file lists
    // what is mapped into the process, by path.
    const std::string mapped((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    EXPECT_EQ(mapped.find(planted), std::string::npos);
}

TEST_F(LightFxServiceTest, ADeviceWithoutLightsIsNoFailure) {
    // The fake answers the light count query with 4 here. The service must then ask for no light
    // descriptions, still go on to the reset, and log no failure.
    fake.configure(0, 1, 4, 1, 0);
    start(FAKE);
    ASSERT_TRUE(wait_until([&] { return fake.calls().find("Reset\n") != std::string::npos; }));
    stop();
    EXPECT_THAT(fake.calls(), Not(HasSubstr("GetLightDescription")));
    EXPECT_THAT(log.text(), Not(HasSubstr("Failed")));
}

TEST_F(LightFxServiceTest, TheMaskTableMirrorsRowsWithinEachPlane) {
    // Without a library no thread takes the changed flags away, so they can be read after each
    // script call.
    start("/nonexistent/LightFX.so");
    // The table is read in planes of nine, with the three rows of each plane in reverse order.
    // With n as the Lua index less one, the bit is 9 * plane + 3 * (2 - row) + column: index 1
    // gives 6, index 9 gives 2, and index 11 (plane 1, row 0, column 1) gives 9 + 6 + 1 = 16. An
    // absent mask selects all cells, an empty table none.
    struct Case {
        const char *mask;
        u32 bits;
    } cases[] = {
        {"", LightFxCells::ALL_CELLS},
        {", {}", 0},
        {", {false, false, false, false, false, false, false, false, true}", 1u << 2},
        {", {false, false, false, false, false, false, false, false, false, false, true}", 1u << 16},
        {", {true}", 1u << 6},
    };
    for (const Case &c : cases) {
        // Removes the flags of the previous case, so `bits` shows this call alone.
        service->cells.clear();
        lua(("LightFX.set_color_in_cube(255, 127.5, 0, 255, 0" + std::string(c.mask) + ")").c_str());
        u32 bits = 0;
        for (u32 k = 0; k < LightFxCells::CELL_COUNT; ++k)
            if (service->cells.cells[k].changed) bits |= 1u << k;
        EXPECT_EQ(bits, c.bits) << c.mask;
    }
    // Cell 6 holds the colour of the last case, where 127.5 of 255 is one half and packs to 0x80.
    EXPECT_EQ(pack_light_fx_color(service->cells.cells[6].color), 0xFFFF8000);

    lua("LightFX.set_color_in_cube(0, 0, 255, 255, 2, {true})");
    EXPECT_EQ(service->cells.fades[6].remaining, 2.0f);
    // Scripts give channels from 0 to 255, and the expected value repeats the scaling in float
    // because the comparison is exact.
    EXPECT_EQ(service->cells.fades[6].target[2], 255 * 0.003921569f);

    // A mask that is no table, an entry that is no boolean and an infinite channel each raise a
    // script error.
    EXPECT_THAT(run("LightFX.set_color_in_cube(255, 0, 0, 255, 0, 5)"), HasSubstr("mask must be a table"));
    EXPECT_THAT(run("LightFX.set_color_in_cube(255, 0, 0, 255, 0, {1})"),
                HasSubstr("boolean expected, got number"));
    EXPECT_THAT(run("LightFX.set_color_in_cube(-math.huge, 0, 0, 255, 0)"),
                HasSubstr("Invalid float in get_float."));
}
