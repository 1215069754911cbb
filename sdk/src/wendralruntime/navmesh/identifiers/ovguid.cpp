#include "wendralruntime/navmesh/identifiers/ovguid.h"

#include <cstring>

namespace Ostra {

namespace {
// Dashes follow the 4th, 6th, 8th and 10th byte.
bool DashAfter(u32 byteIndex) {
    return byteIndex == 3 || byteIndex == 5 || byteIndex == 7 || byteIndex == 9;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

bool OvGuid::operator==(const OvGuid &o) const {
    return std::memcmp(m_bytes, o.m_bytes, 16) == 0;
}

OvGuid OvGuid::GetInvalidGuid() {
    OvGuid g;
    std::memset(g.m_bytes, 0xFF, 16);
    return g;
}

void OvGuid::ToString(char *out) const {
    static const char digits[] = "0123456789ABCDEF";
    for (u32 i = 0; i < 16; ++i) {
        *out++ = digits[m_bytes[i] >> 4];
        *out++ = digits[m_bytes[i] & 15];
        if (DashAfter(i)) *out++ = '-';
    }
    *out = 0;
}

bool OvGuid::FromString(const char *text) {
    if (std::strlen(text) != TextSize) return false;
    u8 bytes[16];
    for (u32 i = 0; i < 16; ++i) {
        const int hi = HexValue(text[0]), lo = HexValue(text[1]);
        if (hi < 0 || lo < 0) return false;
        bytes[i] = u8(hi * 16 + lo);
        text += DashAfter(i) ? 3 : 2;
    }
    std::memcpy(m_bytes, bytes, 16);
    return true;
}

} // namespace Ostra
