/*
 * Probes the graphics adapters twice, first the machine's own and then one injected record, and
 * checks the entries filled in and the report text built from them.
 */
#include "d3d11_render_device/d3d_adapter_probe.h"
#include "dxgi/dxgi.h"
#include "foundation/memory/memory_globals.h"
#include "platform/d3d12/d3d12_test_device.h"

#include <gtest/gtest.h>
#include <string>

namespace tarrowen::test {
namespace {

TEST(D3D11AdapterProbe, the_report_names_each_adapter_with_the_highest_level_it_reaches) {
    ULM_REQUIRE_VULKAN();
    memory_globals::init();
    GraphicsAdapterEntry entries[4];
    const u32 count = probe_graphics_adapters(entries, 4);
    ASSERT_GE(count, 1u);
    EXPECT_STREQ(entries[0].feature_level, "DirectX 11.0");
    EXPECT_NE(std::string(entries[0].description), "");
    {
        // The string uses the default allocator, so the inner block ends its life before
        // memory_globals::shutdown() takes that allocator away.
        DynamicString out(memory_globals::default_allocator());
        append_graphics_section(out, entries, count);
        EXPECT_NE(std::string(out.c_str())
                      .find("Graphics card: " + std::string(entries[0].description) + " (DirectX 11.0, "),
                  std::string::npos);
    }

    // Injected adapters make no devices: nothing is reached on them.
    const dxgi::AdapterRecord adapters[] = {{"fake adapter", 1, 2, 0, 0, 256u << 20, {}, nullptr, 0}};
    dxgi::inject_adapters(adapters, 1);
    const u32 injected = probe_graphics_adapters(entries, 4);
    // Withdrawn before the checks, because a failing ASSERT_EQ returns at once and would leave the
    // fake adapter in place for later tests.
    dxgi::inject_adapters(nullptr, 0);
    ASSERT_EQ(injected, 1u);
    EXPECT_STREQ(entries[0].description, "fake adapter");
    EXPECT_STREQ(entries[0].feature_level, "Obsolete");
    EXPECT_EQ(entries[0].dedicated_video_memory, 256u << 20);
    memory_globals::shutdown();
}

} // namespace
} // namespace tarrowen::test
