/*
 * Checks crash tracking and error reporting of the Direct3D 11 device against a fake library. A
 * test installs a table of fake entry points, opens tracking on a device and then feeds result
 * codes to ensure or to the functions that name them. Log and crash captures show what was
 * reported and in which order. The table is global state, so it must be set before a device is
 * opened and is cleared again after each test.
 */
#include "d3d11_render_device/d3d11_device_fixture.h"
#include "d3d11_render_device/d3d_performance.h"
#include "d3d12_render_device/d3d12_debug.h"
#include "support/captured_log.h"
#include "support/crash_capture.h"

#include <string>

namespace tarrowen::test {
namespace {

// What the fake crash tracking library answers; it counts its initialisations.
struct FakeLibrary {
    // Static because the fakes are lambdas without captures, as plain function pointers require.
    // The counts therefore carry over from one test to the next.
    static inline u32 initialisations = 0;
    static inline u32 released_handles = 0;
};

aftermath::EntryPoints fake_entry_points() {
    aftermath::EntryPoints e = {};
    e.initialize = [](u32 version, u32 flags, void *) {
        ++FakeLibrary::initialisations;
        // Answers 1 for success just for this version and these flags, so a change in what the
        // device passes makes opening fail.
        return version == 0x13 && flags == 3 ? 1u : 0u;
    };
    e.create_context_handle = [](void *, u64 *h) {
        *h = 77;
        return 1u;
    };
    e.set_event_marker = [](u64, const void *, u32) { return 1u; };
    e.get_data = [](u32 count, const u64 *, aftermath::ContextData *out) {
        // Gives each context asked about the same marker, 11 characters long, and the executing
        // status that the report test looks for.
        for (u32 i = 0; i < count; ++i)
            out[i] = {"shadow pass", 11, aftermath::CONTEXT_STATUS_EXECUTING};
        return 1u;
    };
    e.get_device_status = [](u32 *status) {
        *status = 1;
        return 1u;
    };
    e.get_page_fault_information = [](aftermath::PageFaultInformation *out) {
        *out = {};
        return 1u;
    };
    e.release_context_handle = [](u64) {
        ++FakeLibrary::released_handles;
        return 1u;
    };
    return e;
}

class D3D11Aftermath : public D3D11DeviceFixture {
protected:
    void TearDown() override {
        // The fakes go first, so the base class tears its device down without calling them.
        aftermath::set_entry_points_for_tests(nullptr);
        aftermath::reset_for_tests();
        D3D11DeviceFixture::TearDown();
    }
};

TEST_F(D3D11Aftermath, ensure_of_a_success_does_nothing_and_of_a_failure_reports_then_ends) {
    const aftermath::EntryPoints entries = fake_entry_points();
    aftermath::set_entry_points_for_tests(&entries);
    CapturedLog log;
    const u64 handle = d3d_performance::open(device->device, device->immediate);
    EXPECT_EQ(handle, 77u);
    EXPECT_TRUE(log.contains("Initialized Aftermath"));
    aftermath::ensure(0);
    // 0 is S_OK and 1 is S_FALSE. Both count as success because the failure bit, the top one, is
    // clear; a test against zero would wrongly end the process on S_FALSE.
    aftermath::ensure(1);

    CrashCapture crash;
    // ensure ends the process on a failure, so it runs inside the capture. 0x80004005 is
    // 2147500037 when printed as an unsigned decimal.
    crash.exit_code_of([] { aftermath::ensure(0x80004005); });
    ASSERT_EQ(crash.reports.size(), 1u);
    EXPECT_EQ(crash.reports[0].message, "HRESULT: 2147500037 = E_FAIL");
    EXPECT_NE(crash.reports[0].details.find("`runtime/d3d11_render_device/d3d_performance:"),
              std::string::npos);
    // The report comes first, the device status leading it.
    const size_t status = log.text.find("Device status: GFSDK_Aftermath_Device_Status_Timeout");
    ASSERT_NE(status, std::string::npos);
    EXPECT_LT(status, log.text.find("Commandlist was executing, last marker: shadow pass"));

    d3d_performance::close(handle);
    EXPECT_EQ(FakeLibrary::released_handles, 1u);
}

TEST_F(D3D11Aftermath, a_library_missing_an_entry_point_is_treated_as_absent) {
    aftermath::EntryPoints entries = fake_entry_points();
    // One null pointer is enough to turn the whole library down, even though the other entries
    // would work.
    entries.get_page_fault_information = nullptr;
    aftermath::set_entry_points_for_tests(&entries);
    // Compared as a difference, since earlier tests may already have raised the count.
    const u32 before = FakeLibrary::initialisations;
    EXPECT_EQ(d3d_performance::open(device->device, device->immediate), 0u);
    EXPECT_FALSE(aftermath::markers_on());
    EXPECT_EQ(FakeLibrary::initialisations, before); // nothing was called

    CapturedLog log;
    CrashCapture crash;
    // Without the library a failure still ends in one crash report; just the device status is left
    // out of the log.
    crash.exit_code_of([] { aftermath::ensure(0x80004005); });
    EXPECT_FALSE(log.contains("Device status"));
    ASSERT_EQ(crash.reports.size(), 1u);
}

TEST_F(D3D11Aftermath, a_removed_device_names_its_reason_in_the_shared_table_too) {
    const aftermath::EntryPoints entries = fake_entry_points();
    aftermath::set_entry_points_for_tests(&entries);
    Allocator &a = memory_globals::default_allocator();
    // The test uses its own device because removing it is permanent, and the fixture's device
    // still has to be torn down normally.
    D3DRenderDevice own(a, nullptr, nullptr);
    RenderDeviceParams params(a);
    ASSERT_TRUE(own.open(&params));
    d3d11::remove_device(own.device, DXGI_ERROR_DEVICE_HUNG);
    const char *want = "DXGI_ERROR_DEVICE_REMOVED: GetDeviceRemovedReason() = DXGI_ERROR_DEVICE_HUNG";
    // hresult_text gets no device, yet it must find the removal reason of the one opened above.
    // 0x887A0005 alone just says that the device was removed; the reason after it tells that it
    // hung.
    EXPECT_STREQ(aftermath::hresult_text(0x887A0005), want);
    EXPECT_STREQ(D3DRenderDevice::hresult_name(0x887A0005, own.device), want);
}

} // namespace
} // namespace tarrowen::test
