#include "wendralruntime/navmesh/identifiers/ovguid.h"

#include <gtest/gtest.h>

#include <string>

using namespace Ostra;

namespace {
std::string Text(const OvGuid &guid) {
    char text[OvGuid::TextSize + 1];
    EXPECT_EQ(guid.ToString(text), OvGuid::TextSize);
    return text;
}
} // namespace

TEST(OvGuid, ConstantsAndConstructorsLayTheirBytesLittleEndian) {
    EXPECT_EQ(Text(OvGuid::GetInvalidGuid()), "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF");
    EXPECT_EQ(Text(OvGuid::GetDefaultGuid()), "00000000-0000-0000-0000-000000000000");
    EXPECT_EQ(&OvGuid::GetInvalidGuid(), &OvGuid::GetInvalidGuid()); // one process-wide object
    EXPECT_EQ(Text(OvGuid(1u, 0u, 0u, 0u)), "01000000-0000-0000-0000-000000000000");
    const u32 words[4] = {0x04030201u, 0x08070605u, 0x0C0B0A09u, 0x100F0E0Du};
    EXPECT_EQ(Text(OvGuid(words)), "01020304-0506-0708-090A-0B0C0D0E0F10");
    EXPECT_EQ(OvGuid(words), OvGuid(u16(0x0201), 0x0403, 0x0605, 0x0807, 0x0A09, 0x0C0B, 0x0E0D, 0x100F));
    EXPECT_EQ(OvGuid(words), OvGuid(u64(0x0807060504030201ull), u64(0x100F0E0D0C0B0A09ull)));
    OvGuid g;
    g.SetUInt16(7, 0xABCD);
    g.SetUInt32(1, 0x11223344);
    g.SetUInt32(4, 0xFFFFFFFF); // out of range: ignored
    EXPECT_EQ(Text(g), "00000000-4433-2211-0000-00000000CDAB");
}

TEST(OvGuid, TextIsCheckedBeforeItIsRead) {
    OvGuid g;
    g.InitFromString("aaaaaaaa-AAAA-aAaA-AaAa-aaaaaaaaaaaa");
    for (u8 b : g.m_bytes)
        EXPECT_EQ(b, 0xAA);
    EXPECT_TRUE(OvGuid::IsValidString("0a1b2c3d-4e5f-6a7b-8c9d-aebfc0d1e2f3"));
    const OvGuid before = g;
    for (const char *bad : {"aaaaaaaa-aaaa-aaaa-aaaa-aaaaaaaaaaaaa", // 37 characters
                            "aaaaaaaaa-aaa-aaaa-aaaa-aaaaaaaaaaaa",  // a dash out of place
                            "aaaaaaaa-aaaa-aaaa-aaaa-aaaaaaaaaaag",  // not a hex digit
                            "aaaaaaaa-aaaa",                         // stops at its NUL
                            ""}) {
        EXPECT_FALSE(OvGuid::IsValidString(bad)) << bad;
        g.InitFromString(bad);
        EXPECT_EQ(g, before) << bad;
        EXPECT_FALSE(g.FromString(bad));
    }
    EXPECT_FALSE(OvGuid::IsValidString(nullptr));
    // A short text at the very end of a buffer is not read past its NUL (the sanitizer would tell).
    const std::string shortText = "0123";
    EXPECT_FALSE(OvGuid::IsValidString(shortText.c_str()));
}
