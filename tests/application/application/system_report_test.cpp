/*
 * Checks the system report, first as a whole and then section by section. The whole report is
 * written from the real machine, so only its headings, their order and a few facts are compared.
 * The section tests pass made-up facts to the append functions and compare the exact text,
 * collected by the fixture's helper. Processor facts start as raw CPUID registers and go through
 * decode_cpu_info first.
 */
#include "application/application/system_report.h"
#include "application/application/system_report_sections.h"
#include "foundation/config/global_allocators.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/os/cpu_info.h"
#include "foundation/os/input_devices.h"
#include "foundation/os/memory_counters.h"
#include "foundation/os/network_adapters.h"
#include "foundation/os/os_info.h"
#include "foundation/os/processor_count.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace tarrowen::test {
namespace {

class SystemReport : public WithGlobalAllocators {
protected:
    // The report goes with the allocators; forget it before they do.
    void TearDown() override { system_report::reset(); }

    // What `append` writes into an empty string.
    template <typename Append> static std::string written(Append append) {
        // The string is copied out as a std::string, because the DynamicString and its memory go
        // when the helper returns.
        DynamicString out(memory_globals::default_allocator());
        append(out);
        return out.c_str();
    }
};

TEST_F(SystemReport, HasEverySectionInOrderAndGraphicsOnlyWhenAsked) {
    // Before the first write the text is an empty string, not null.
    EXPECT_STREQ(system_report::text(), "");
    for (const bool graphics : {false, true}) {
        SCOPED_TRACE(graphics ? "with graphics" : "without graphics");
        system_report::write(graphics);
        const std::string report = system_report::text();
        std::vector<const char *> sections = {"--- CPU\n", "--- Memory\n", "--- OS\n", "--- Network\n",
                                              "--- Input\n"};
        // Graphics belongs between OS and Network, hence index 3. The report is expected to say
        // that no adapter was found.
        if (graphics) sections.insert(sections.begin() + 3, "--- Graphics\nNo graphics adapter detected.\n");
        size_t at = 0;
        for (const char *section : sections) {
            // Each search starts where the last heading was found, so a section in the wrong place
            // is not found and fails the test.
            const size_t found = report.find(section, at);
            ASSERT_NE(found, std::string::npos) << section << " in\n" << report;
            at = found;
        }
        EXPECT_EQ(report.find("--- Graphics") != std::string::npos, graphics);
        EXPECT_NE(report.find("Logical processors: " + std::to_string(os::logical_processor_count()) + "\n"),
                  std::string::npos);
        EXPECT_NE(report.find("Linux version "), std::string::npos);
        EXPECT_EQ(report.back(), '\n');
    }
}

TEST_F(SystemReport, FeatureBitsRunFromBit31InGroupsOfEight) {
    // The highest bit comes first, and every group, the last one too, is followed by a space.
    // 0x0180F00F splits into the bytes 01, 80, F0 and 0F, which are the four groups of the last
    // row.
    const struct {
        u32 bits;
        const char *text;
    } cases[] = {
        {1, "00000000 00000000 00000000 00000001 "},
        {0x80000000, "10000000 00000000 00000000 00000000 "},
        {0x0180F00F, "00000001 10000000 11110000 00001111 "},
    };
    for (const auto &c : cases)
        EXPECT_EQ(written([&](DynamicString &out) { append_feature_bits(out, c.bits); }), c.text);
}

// Leaves of a processor with `vendor` whose leaf-1 feature words are `ecx` and `edx`.
os::CpuidLeaves leaves(const char *vendor, u32 ecx, u32 edx, u32 extended_ecx = 0) {
    os::CpuidLeaves l = {};
    // The first register of leaf 0 is the highest basic leaf; anything from 1 up makes leaf 1
    // count.
    l.leaf0[0] = 0x16;
    memcpy(&l.leaf0[1], vendor + 0, 4);
    // CPUID gives the vendor's twelve letters in EBX, EDX and ECX, in that order, while the array
    // is ordered EAX, EBX, ECX, EDX. So the middle four letters go to index 3 and the last four to
    // index 2.
    memcpy(&l.leaf0[3], vendor + 4, 4);
    memcpy(&l.leaf0[2], vendor + 8, 4);
    l.leaf1[0] = 0x00A906EA;
    l.leaf1[1] = 0x00100800;
    l.leaf1[2] = ecx;
    l.leaf1[3] = edx;
    // The highest extended leaf, which must reach 0x80000004 for the brand text to be there.
    l.extended[0][0] = 0x80000008;
    l.extended[1][2] = extended_ecx;
    // The array is longer than the text and so padded with zeros. The copy takes 48 bytes, 16 for
    // each of three leaves, and runs from row 2 on through rows 3 and 4.
    const char brand[49] = "Example Processor 3000 @ 3.00GHz";
    memcpy(l.extended[2], brand, 48);
    return l;
}

// Bits 25 and 26 of EDX, for SSE and SSE2.
const u32 SSE_SSE2 = 3u << 25;
// Bits 0, 9, 19 and 20 of ECX, for SSE3, SSSE3, SSE4.1 and SSE4.2.
const u32 UP_TO_SSE4_2 = 1u | 1u << 9 | 1u << 19 | 1u << 20;

TEST_F(SystemReport, CpuFeaturesFollowTheirVendorsAndTheirPrerequisites) {
    // The same leaf-1 bits give SSE4.2 for Intel but not for AMD, and extended bit 11 gives SSE5
    // for AMD only, though the Intel row sets it too. Without SSE2 the list ends after SSE,
    // whatever later bits are set.
    const struct {
        const char *processor;
        os::CpuidLeaves leaves;
        const char *features;
    } cases[] = {
        {"Intel", leaves("GenuineIntel", UP_TO_SSE4_2, SSE_SSE2, 1u << 11),
         "Features: SSE SSE2 SSE3 SSSE3 SSE4.1 SSE4.2\n"},
        {"AMD", leaves("AuthenticAMD", UP_TO_SSE4_2, SSE_SSE2), "Features: SSE SSE2 SSE3 SSSE3 SSE4.1\n"},
        {"AMD with SSE5", leaves("AuthenticAMD", 1u | 1u << 9, SSE_SSE2, 1u << 11),
         "Features: SSE SSE2 SSE3 SSSE3 SSE5\n"},
        {"SSE3 bit without SSE2", leaves("GenuineIntel", UP_TO_SSE4_2, 1u << 25), "Features: SSE\n"},
        {"none", leaves("GenuineIntel", 0, 0), "Features:\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.processor);
        const std::string section =
            written([&](DynamicString &out) { append_cpu_section(out, os::decode_cpu_info(c.leaves)); });
        // The expected text ends with the line break, so an extra feature at the end fails as
        // well.
        EXPECT_NE(section.find(c.features), std::string::npos) << section;
    }
}

TEST_F(SystemReport, CpuSectionDecodesLeafOneAndStopsAtTheHighestLeaf) {
    // The signature 0x00A906EA reads from its low end as stepping 10, model 14, family 6 and type
    // 0, then extended model 9 and extended family 10. The report puts the extended part first:
    // 10:6 and 9:14.
    os::CpuInfo cpu = os::decode_cpu_info(leaves("GenuineIntel", 1u, SSE_SSE2));
    // Set by hand, so that the printed count does not depend on the leaves.
    cpu.logical_processors = 8;
    EXPECT_EQ(written([&](DynamicString &out) { append_cpu_section(out, cpu); }),
              "--- CPU\n"
              "CPU: Example Processor 3000 @ 3.00GHz\n"
              "Vendor: GenuineIntel\n"
              "Logical processors: 8\n"
              "Family: 10:6, Model: 9:14\n"
              "Type: 0, Stepping: 10\n"
              "Features: SSE SSE2 SSE3\n"
              "Feature bits:\n"
              "EBX: 00000000 00010000 00001000 00000000 \n"
              "ECX: 00000000 00000000 00000000 00000001 \n"
              "EDX: 00000110 00000000 00000000 00000000 \n");

    // The leaf-1 registers stay filled in, so the zeros below show that the decoder respects the
    // highest leaf. The vendor is part of leaf 0 and is still read.
    os::CpuidLeaves old = leaves("AuthenticAMD", 1u | 1u << 9, SSE_SSE2, 1u << 11);
    old.leaf0[0] = 0;                // no leaf 1
    old.extended[0][0] = 0x80000003; // no brand, but leaf 0x80000001
    const os::CpuInfo decoded = os::decode_cpu_info(old);
    EXPECT_STREQ(decoded.vendor, "AuthenticAMD");
    EXPECT_STREQ(decoded.brand, "");
    EXPECT_EQ(decoded.family + decoded.model + decoded.stepping + decoded.ecx + decoded.edx + decoded.ebx,
              0u);
    // The SSE5 bit lies in an extended leaf that can still be reached, but without the leaf-1
    // features it must not count.
    EXPECT_FALSE(decoded.sse || decoded.sse5);
}

TEST_F(SystemReport, MemoryOsGraphicsAndNetworkSections) {
    EXPECT_EQ(written([](DynamicString &out) {
                  // Sizes are cut down to whole megabytes: the extra 12345 bytes vanish and 3072MB
                  // remains.
                  append_memory_section(out, {8ull << 30, (3ull << 30) + 12345});
              }),
              "--- Memory\nPhysical   Total:     8192MB\n           Available: 3072MB\n");

    os::OsInfo system = {};
    system.major = 6;
    system.minor = 1;
    system.build = 76;
    strcpy(system.product_name, "Debian GNU/Linux 12 (bookworm)");
    strcpy(system.service_pack, "#1 SMP");
    EXPECT_EQ(written([&](DynamicString &out) { append_os_section(out, system, "0123abcd"); }),
              "--- OS\nLinux version 6.1 build 76, 64 bit\nDebian GNU/Linux 12 (bookworm), #1 SMP\n"
              "Machine ID 0123abcd\n");
    // An empty product name drops its whole line, even though the service pack is still set, and a
    // null machine ID drops the last line.
    system.product_name[0] = 0;
    EXPECT_EQ(written([&](DynamicString &out) { append_os_section(out, system, nullptr); }),
              "--- OS\nLinux version 6.1 build 76, 64 bit\n");

    // Without a driver version that part is left out, but the space after the bracket stays.
    GraphicsAdapterEntry adapters[2] = {{"Card A", "", "DirectX 12.1", 4ull << 30},
                                        {"Card B", "53112", "Obsolete", 512ull << 20}};
    EXPECT_EQ(written([&](DynamicString &out) { append_graphics_section(out, adapters, 2); }),
              "--- Graphics\nGraphics card: Card A (DirectX 12.1, 4096MB) \n"
              "Graphics card: Card B (Obsolete, 512MB) Driver version: 53112 \n");

    // The bracket lists the enabled protocols and is left out when there are none, as for tun0.
    const os::NetworkAdapter interfaces[] = {{"eth0", 1, 1}, {"eth1", 1, 0}, {"wlan0", 0, 1}, {"tun0", 0, 0}};
    EXPECT_EQ(written([&](DynamicString &out) { append_network_section(out, interfaces, 4); }),
              "--- Network\nNetwork interface: eth0 (IPv4, IPv6)\nNetwork interface: eth1 (IPv4)\n"
              "Network interface: wlan0 (IPv6)\nNetwork interface: tun0\n");
    EXPECT_EQ(written([&](DynamicString &out) { append_network_section(out, nullptr, 0); }),
              "--- Network\nNo network interface detected.\n");
}

TEST_F(SystemReport, IdenticalInputDevicesAreListedOnce) {
    // Devices are the same only if type and name both match: the second mouse is dropped, but the
    // generic device of that name stays. A type without a name of its own is shown as Unknown with
    // its number.
    const os::InputDevice devices[] = {
        {os::INPUT_DEVICE_MOUSE, 0, "USB Optical Mouse"},
        {os::INPUT_DEVICE_KEYBOARD, 0, "AT Translated Set 2 keyboard"},
        {os::INPUT_DEVICE_MOUSE, 0, "USB Optical Mouse"},
        {os::INPUT_DEVICE_GENERIC, 0, "USB Optical Mouse"},
        {99, 0, "Mystery"},
    };
    InputDeviceEntry entries[8];
    u32 count = 0;
    for (const os::InputDevice &d : devices)
        count = add_input_device(entries, count, 8, d);
    EXPECT_EQ(written([&](DynamicString &out) { append_input_section(out, entries, count); }),
              "--- Input\n"
              "Input device: Mouse (9.0): USB Optical Mouse\n"
              "Input device: Keyboard (8.0): AT Translated Set 2 keyboard\n"
              "Input device: Generic (1.0): USB Optical Mouse\n"
              "Input device: Unknown (99.0): Mystery\n");
    // The array still holds entries here, but the count alone decides what is listed.
    EXPECT_EQ(written([&](DynamicString &out) { append_input_section(out, entries, 0); }),
              "--- Input\nNo input devices detected.\n");
}

} // namespace
} // namespace tarrowen::test
