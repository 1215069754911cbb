/*
 * Checks the parsers that turn operating-system listings into input devices, network adapters and
 * version facts. They are fed fixed text or a hand-built address list, so the results do not
 * depend on the machine; only the last check asks the real system. The device and adapter parsers
 * fill an array of the caller's and return how many entries they stored.
 */
#include "foundation/os/input_devices.h"
#include "foundation/os/network_adapters.h"
#include "foundation/os/os_info.h"

#include <arpa/inet.h>
#include <cstring>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <string>
#include <vector>

namespace tarrowen::test {
namespace {

// Blocks as the kernel lists them, shortened to the lines that tell a device.
const char *const DEVICE_LIST = R"(I: Bus=0011 Vendor=0001 Product=0001 Version=ab41
N: Name="AT Translated Set 2 keyboard"
H: Handlers=sysrq kbd event0 leds
B: PROP=0
B: EV=120013
B: KEY=402000000 3803078f800d001 feffffdfffefffff fffffffffffffffe
B: MSC=10

I: Bus=0003 Vendor=046d Product=c077 Version=0111
N: Name="Logitech USB Optical Mouse"
B: PROP=0
B: EV=17
B: KEY=ff0000 0 0 0 0
B: REL=903
B: MSC=10

I: Bus=0019 Vendor=0000 Product=0001 Version=0000
N: Name="Power Button"
B: PROP=0
B: EV=3
B: KEY=10000000000000 0

I: Bus=0010 Vendor=001f Product=0001 Version=0100
N: Name="PC Speaker"
B: PROP=0
B: EV=40001
B: SND=6

I: Bus=0003 Vendor=045e Product=028e Version=0110
N: Name="Microsoft X-Box 360 pad"
B: PROP=0
B: EV=20000b
B: KEY=7cdb000000000000 0 0 0 0
B: ABS=3003f

I: Bus=0018 Vendor=06cb Product=cd8b Version=0100
N: Name="SYNA Touchpad"
B: PROP=5
B: EV=1b
B: KEY=e520 10000 0 0 0 0
B: ABS=2e0800000000003

I: Bus=0018 Vendor=04f3 Product=2b7c Version=0100
N: Name="Touch Screen"
B: PROP=2
B: EV=1b
B: KEY=400 0 0 0 0 0
B: ABS=3273800000000003
)";

TEST(SystemFacts, InputDevicesAreToldApartByTheirKeysAndAxes) {
    os::InputDevice devices[8];
    const u32 count = os::parse_input_devices(DEVICE_LIST, devices, 8);
    // The results keep the order of the list. Having keys does not make a keyboard: the power
    // button comes out as generic. The touchpad and the touch screen have the same EV line and
    // differ in PROP, KEY and ABS, yet one must count as a mouse and the other as a screen
    // pointer.
    const std::vector<std::pair<u32, std::string>> expected = {
        {os::INPUT_DEVICE_KEYBOARD, "AT Translated Set 2 keyboard"},
        {os::INPUT_DEVICE_MOUSE, "Logitech USB Optical Mouse"},
        {os::INPUT_DEVICE_GENERIC, "Power Button"},
        {os::INPUT_DEVICE_GAMEPAD, "Microsoft X-Box 360 pad"},
        {os::INPUT_DEVICE_MOUSE, "SYNA Touchpad"},
        {os::INPUT_DEVICE_SCREEN_POINTER, "Touch Screen"},
    };
    // Seven blocks give six devices. The assertion must stop the test on a mismatch, because the
    // loop indexes expected by count.
    ASSERT_EQ(count, expected.size()) << "the speaker is no input device";
    for (u32 i = 0; i < count; ++i) {
        EXPECT_EQ(devices[i].type, expected[i].first) << expected[i].second;
        EXPECT_EQ(devices[i].product_name, expected[i].second);
        EXPECT_EQ(devices[i].subtype, 0u);
    }

    // With room for two, the result is the number stored, not the number of devices in the text.
    EXPECT_EQ(os::parse_input_devices(DEVICE_LIST, devices, 2), 2u);
    EXPECT_EQ(os::parse_input_devices("", devices, 8), 0u);
}

// An interface address list of (name, flags, family) entries.
struct AddressList {
    // Both vectors get their full size before the loop, because the nodes hold pointers into them
    // and a later reallocation would leave those dangling. For the same reason a copy of the list
    // would still point into the original. The names are not copied, so they must outlive the
    // list; string literals do.
    explicit AddressList(std::vector<std::tuple<const char *, u32, int>> entries) : nodes(entries.size()) {
        addresses.resize(entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            auto [name, flags, family] = entries[i];
            addresses[i] = {};
            addresses[i].ss_family = sa_family_t(family);
            nodes[i] = {};
            nodes[i].ifa_name = const_cast<char *>(name);
            nodes[i].ifa_flags = flags;
            // AF_UNSPEC stands for an interface without an address, which getifaddrs reports as a
            // null ifa_addr.
            nodes[i].ifa_addr = family == AF_UNSPEC ? nullptr : reinterpret_cast<sockaddr *>(&addresses[i]);
            nodes[i].ifa_next = i + 1 < entries.size() ? &nodes[i + 1] : nullptr;
        }
    }
    const ifaddrs *head() const { return nodes.empty() ? nullptr : &nodes[0]; }

    std::vector<ifaddrs> nodes;
    std::vector<sockaddr_storage> addresses;
};

TEST(SystemFacts, NetworkInterfacesMergeTheirAddressesAndLeaveLoopbackOut) {
    // An interface has one entry per address, and those of different interfaces are interleaved:
    // eth0 comes three times, with other names between. Merging therefore has to look through all
    // adapters found so far, not just the last one.
    const AddressList list({{"lo", IFF_UP | IFF_LOOPBACK, AF_PACKET},
                            {"eth0", IFF_UP, AF_PACKET},
                            {"wlan0", IFF_UP, AF_PACKET},
                            {"lo", IFF_UP | IFF_LOOPBACK, AF_INET},
                            {"eth0", IFF_UP, AF_INET},
                            {"docker0", IFF_UP, AF_INET},
                            {"lo", IFF_UP | IFF_LOOPBACK, AF_INET6},
                            {"eth0", IFF_UP, AF_INET6},
                            {"tun0", IFF_UP, AF_UNSPEC}});
    os::NetworkAdapter adapters[8];
    // Nine entries become four adapters, in the order in which their names first appear.
    ASSERT_EQ(os::network_adapters(list.head(), adapters, 8), 4u);
    // A packet address sets neither flag, so wlan0 is listed with 0 and 0. An interface with no
    // address at all, tun0, is listed too.
    const struct {
        const char *name;
        u8 ipv4, ipv6;
    } expected[] = {{"eth0", 1, 1}, {"wlan0", 0, 0}, {"docker0", 1, 0}, {"tun0", 0, 0}};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_STREQ(adapters[i].description, expected[i].name);
        EXPECT_EQ(adapters[i].ipv4_enabled, expected[i].ipv4) << expected[i].name;
        EXPECT_EQ(adapters[i].ipv6_enabled, expected[i].ipv6) << expected[i].name;
    }

    const AddressList loopback_only({{"lo", IFF_UP | IFF_LOOPBACK, AF_INET}});
    EXPECT_EQ(os::network_adapters(loopback_only.head(), adapters, 8), 0u);
    // The list holds four adapters, but the result never exceeds the room given.
    EXPECT_EQ(os::network_adapters(list.head(), adapters, 1), 1u);
}

TEST(SystemFacts, OsVersionAndNameComeFromTheKernelReleaseAndOsRelease) {
    // Parts that are missing count as 0, and a part ends at the first character that is no digit:
    // "6.1.0-18-amd64" gives build 0, not 18.
    const struct {
        const char *release;
        u32 major, minor, build;
    } releases[] = {
        {"6.1.0-18-amd64", 6, 1, 0}, {"6.18.44-fc-v2771", 6, 18, 44}, {"5.15", 5, 15, 0}, {"", 0, 0, 0}};
    for (const auto &r : releases) {
        // Starting from 9 shows that the parser itself writes the zeros.
        u32 major = 9, minor = 9, build = 9;
        os::parse_kernel_release(r.release, major, minor, build);
        EXPECT_EQ(major, r.major) << r.release;
        EXPECT_EQ(minor, r.minor) << r.release;
        EXPECT_EQ(build, r.build) << r.release;
    }

    // PRETTY_NAME wins over NAME, which is the fallback. Quotes of either kind are taken off and
    // escaped quotes resolved, and the last line needs no line break. XNAME must not match, so a
    // key counts only from the start of its line.
    const struct {
        const char *text;
        const char *name; // null: none found
    } names[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"NAME=Arch\nID=arch\n", "Arch"},
        {"PRETTY_NAME='Quoted \"inside\"'\n", "Quoted \"inside\""},
        {"PRETTY_NAME=\"With \\\"escapes\\\"\"", "With \"escapes\""},
        {"ID=none\nXNAME=nope\n", nullptr},
        // 30 bytes, then a two-byte character that does not fit in 31.
        {"PRETTY_NAME=\"abcdefghijklmnopqrstuvwxyz0123\xc3\xa9\"\n", "abcdefghijklmnopqrstuvwxyz0123"},
    };
    for (const auto &n : names) {
        SCOPED_TRACE(n.text);
        // 32 bytes hold 31 of text and the terminator. After 30 letters the two-byte character
        // would need 32, so it is left out whole rather than cut in half.
        char out[32] = "unchanged";
        EXPECT_EQ(os::os_release_name(n.text, out, sizeof out), n.name != nullptr);
        if (n.name) {
            EXPECT_STREQ(out, n.name);
        }
    }

    // This reads the machine the test runs on, so it checks only what holds for any 64-bit Linux.
    const os::OsInfo here = os::os_info();
    EXPECT_EQ(here.is_64_bit, 1);
    EXPECT_GT(here.major, 0u);
}

} // namespace
} // namespace tarrowen::test
