/*
 * Checks the texts given for D3D12 codes and the path from a failed call or a lost device to the
 * crash report, with no GPU behind it. Tables of function pointers stand in for the crash tracking
 * library and the device, and they take their answers from the Fake that the running fixture has
 * published. A test sets fields on that Fake, starts the module with start_fake and calls ensure,
 * inside a crash capture where the process is expected to end.
 */
#include "d3d12_render_device/d3d12_debug.h"
#include "d3d12_render_device/d3d12_names.h"
#include "foundation/memory/memory_globals.h"
#include "support/captured_log.h"
#include "support/crash_capture.h"

#include <gtest/gtest.h>
#include <string>

namespace tarrowen {
namespace {

// The table probes both sides of the gaps in the numbering: format 115 has a name, 116 and 120
// have none, 130 and 132 have one again and 133 has none. An unlisted feature level gives an empty
// string, not null, which EXPECT_STREQ would tell apart.
TEST(D3D12Names, codes_levels_and_formats) {
    struct Case {
        const char *got, *want;
    } cases[] = {
        {feature_level_name(0xB000), "DX11_0"},
        {feature_level_name(0x9100), "DX9_1"},
        {feature_level_name(0xC100), "DX12_1"},
        {feature_level_name(0xB001), ""},
        {feature_level_name(0), ""},
        {aftermath::hresult_text(0x887A0001), "DXGI_ERROR_INVALID_CALL"},
        {aftermath::hresult_text(0x80070057), "E_INVALIDARG"},
        {aftermath::hresult_text(0x887C0004), "D3D11_ERROR_DEFERRED_CONTEXT_MAP_WITHOUT_INITIAL_DISCARD"},
        {aftermath::hresult_text(0x887A0005), "DXGI_ERROR_DEVICE_REMOVED"}, // no device kept
        {aftermath::hresult_text(0x887A0002), "Unknown Error"},
        {dxgi_format_name(0), "DXGI_FORMAT_UNKNOWN"},
        {dxgi_format_name(28), "DXGI_FORMAT_R8G8B8A8_UNORM"},
        {dxgi_format_name(87), "DXGI_FORMAT_B8G8R8A8_UNORM"},
        {dxgi_format_name(115), "DXGI_FORMAT_B4G4R4A4_UNORM"},
        {dxgi_format_name(116), "Unkown format"},
        {dxgi_format_name(120), "Unkown format"},
        {dxgi_format_name(130), "DXGI_FORMAT_P208"},
        {dxgi_format_name(132), "DXGI_FORMAT_V408"},
        {dxgi_format_name(133), "Unkown format"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(c.got, c.want);
}

// A fake crash tracking library and device: each test sets what they answer.
struct Fake {
    // Returns the pointer by reference so the fixture can assign it. The lambdas below capture
    // nothing and reach the running test's Fake through here, so calling one that reads it between
    // tests would dereference null.
    static Fake *&current() {
        static Fake *f = nullptr;
        return f;
    }
    // An init_result of 1 lets initialisation succeed and 0 makes it fail.
    u32 init_result = 1, device_status = 0, removed_reason = 0, context_status = 1;
    std::string marker = "draw";
    // Handles count up from 100, so a real one cannot be mistaken for the 0 that means no handle.
    u64 fence_value = 0, next_handle = 100;
    int fences_made = 0;
};

const aftermath::EntryPoints fake_entry_points = {
    [](u32, u32, void *) { return Fake::current()->init_result; },
    [](void *, u64 *h) {
        *h = Fake::current()->next_handle++;
        return 1u;
    },
    [](u64, const void *, u32) { return 1u; },
    [](u32 count, const u64 *, aftermath::ContextData *out) {
        // The marker's bytes are lent, not copied: the pointer holds only until a test assigns
        // marker again.
        for (u32 i = 0; i < count; ++i)
            out[i] = {Fake::current()->marker.data(), u32(Fake::current()->marker.size()),
                      Fake::current()->context_status};
        return 1u;
    },
    [](u32 *status) {
        *status = Fake::current()->device_status;
        return 1u;
    },
    [](aftermath::PageFaultInformation *out) {
        *out = {};
        // The same address that the lost device test registers a debug name for, so the report can
        // match the two.
        out->faulting_address = 0x1000;
        out->resource.format = 28;
        return 1u;
    },
    [](u64) { return 1u; },
};

aftermath::DeviceHooks fake_hooks() {
    aftermath::DeviceHooks h = {};
    h.device = reinterpret_cast<void *>(0x1234);
    h.removed_reason = [](void *) { return Fake::current()->removed_reason; };
    // The fence is the address of fence_value, so completed_value reads whatever the test stored
    // last. The Fake owns that memory, which is why release does nothing.
    h.create_fence = [](void *) -> void * {
        ++Fake::current()->fences_made;
        return &Fake::current()->fence_value;
    };
    h.completed_value = [](void *fence) { return *static_cast<u64 *>(fence); };
    h.release = [](void *) {};
    return h;
}

struct AftermathTest : testing::Test {
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }
    AftermathTest() { Fake::current() = &fake; }
    // The Fake is withdrawn last, so a hook called during the reset would still find it.
    ~AftermathTest() override {
        aftermath::set_entry_points_for_tests(nullptr);
        aftermath::reset_for_tests();
        Fake::current() = nullptr;
    }
    // The entry points must be in place before initialize runs, and init_result is read during
    // this call, so a test that wants a failure sets it first.
    void start_fake() {
        aftermath::set_entry_points_for_tests(&fake_entry_points);
        aftermath::initialize(fake_hooks());
    }
    Fake fake;
};

TEST_F(AftermathTest, without_the_library_markers_stay_off_and_checks_return) {
    aftermath::initialize(fake_hooks()); // the library cannot be loaded here
    EXPECT_FALSE(aftermath::markers_on());
    EXPECT_EQ(aftermath::create_context_handle(nullptr), 0u);
    aftermath::ensure(); // returns: there is nothing to check
    aftermath::ensure(0);
    aftermath::ensure(1); // S_FALSE is a success
    // Hooks were passed to initialize, yet the text has no removed reason after it, because the
    // failed start leaves no device to ask.
    EXPECT_STREQ(aftermath::hresult_text(0x887A0005), "DXGI_ERROR_DEVICE_REMOVED");
}

TEST_F(AftermathTest, a_failed_code_ends_the_process_naming_it) {
    test::CrashCapture crash;
    crash.exit_code_of([] { aftermath::ensure(0x80070057); });
    ASSERT_EQ(crash.reports.size(), 1u);
    EXPECT_EQ(crash.reports[0].kind, CRASH_KIND_ASSERTION);
    // 2147942487 is 0x80070057 in decimal.
    EXPECT_EQ(crash.reports[0].message, "HRESULT: 2147942487 = E_INVALIDARG");
    // The details also name the place in the runtime source, so an edit that shifts that place
    // changes this text.
    EXPECT_EQ(crash.reports[0].details, "HRESULT: 2147942487 = E_INVALIDARG\n\nAt "
                                        "`runtime/d3d12_render_device/d3d12_debug:459` in function "
                                        "`tarrowen::aftermath::ensure`\n");
}

TEST_F(AftermathTest, removed_device_texts_come_from_the_removed_reason) {
    start_fake();
    struct Case {
        u32 reason;
        const char *name;
    } cases[] = {
        {0x887A0006, "DXGI_ERROR_DEVICE_HUNG"},
        {0x887A0005, "DXGI_ERROR_DEVICE_REMOVED"},
        {0x887A0001, "DXGI_ERROR_INVALID_CALL"},
        {0x887A0007, "DXGI_ERROR_DEVICE_RESET"},
        {0x887A0020, "DXGI_ERROR_DRIVER_INTERNAL_ERROR"},
        {0x887A002B, "DXGI_ERROR_ACCESS_DENIED"},
        {0, "S_OK"},
        {0x80004005, "Unknown reason"},
    };
    // The reason changes after initialisation, so the text must be built anew on each call. It is
    // copied into a string before the next round asks again.
    for (const Case &c : cases) {
        fake.removed_reason = c.reason;
        EXPECT_EQ(std::string(aftermath::hresult_text(0x887A0005)),
                  std::string("DXGI_ERROR_DEVICE_REMOVED: GetDeviceRemovedReason() = ") + c.name);
    }
}

TEST_F(AftermathTest, a_lost_device_reports_the_open_command_lists_and_ends_the_process) {
    start_fake();
    ASSERT_TRUE(aftermath::markers_on());
    EXPECT_EQ(fake.fences_made, 1);
    EXPECT_EQ(aftermath::create_context_handle(nullptr), 100u);
    aftermath::register_debug_name(0x1000, "shadow atlas");
    fake.device_status = 7;
    fake.removed_reason = 0x887A0006;
    fake.marker = std::string(300, 'm');

    aftermath::ensure(); // the fence still moves: nothing happens
    // A D3D12 fence reports the highest 64-bit value once its device is removed. This is the one
    // Fake field changed between the two checks, so it alone turns the second into a crash.
    fake.fence_value = ~u64(0);
    test::CapturedLog log;
    test::CrashCapture crash;
    crash.exit_code_of([] { aftermath::ensure(); });
    ASSERT_EQ(crash.reports.size(), 1u);
    EXPECT_EQ(
        crash.reports[0].message,
        "HRESULT: 2289696773 = DXGI_ERROR_DEVICE_REMOVED: GetDeviceRemovedReason() = DXGI_ERROR_DEVICE_HUNG");
    EXPECT_TRUE(log.contains("Device status: unkown"));
    EXPECT_TRUE(log.contains("Faulting GpuVA: 0x1000"));
    EXPECT_TRUE(log.contains("format: DXGI_FORMAT_R8G8B8A8_UNORM"));
    EXPECT_TRUE(log.contains("Faulting address is registered as: shadow atlas"));
    // The 300-character marker is cut to 255, and the newline in the expected text shows that
    // nothing follows the cut.
    EXPECT_TRUE(log.contains("Commandlist was executing, last marker: " + std::string(255, 'm') + "\n"));
    EXPECT_FALSE(log.contains(std::string(256, 'm')));
}

TEST_F(AftermathTest, a_failed_initialisation_leaves_markers_off) {
    fake.init_result = 0;
    start_fake();
    EXPECT_FALSE(aftermath::markers_on());
    EXPECT_EQ(aftermath::create_context_handle(nullptr), 0u);
    EXPECT_EQ(fake.fences_made, 0);
}

} // namespace
} // namespace tarrowen
