/*
 * Stores 16-byte identifiers and converts them to and from dashed hexadecimal text. Integers are
 * written through one shift-based little-endian store, so the layout does not depend on the host's
 * byte order, while the text lists bytes in storage order. Parsing checks the whole text before it
 * writes the first byte.
 */
#include "wendralruntime/navmesh/identifiers/ovguid.h"

#include <cstring>

namespace Ostra {

namespace {

// These are text positions, dashes included: 8 digits, then 4 digits and a dash three times over.
bool IsDashPosition(u32 position) {
    return position == 8 || position == 13 || position == 18 || position == 23;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void StoreLittleEndian(u8 *at, u64 value, u32 byteCount) {
    // The u32 0x11223344 becomes bytes 44 33 22 11, and its text therefore begins with 44332211.
    for (u32 i = 0; i < byteCount; ++i)
        at[i] = u8(value >> (8 * i));
}

} // namespace

OvGuid::OvGuid(u32 a, u32 b, u32 c, u32 d) {
    const u32 words[4] = {a, b, c, d};
    for (u32 i = 0; i < 4; ++i)
        SetUInt32(i, words[i]);
}

OvGuid::OvGuid(u16 a, u16 b, u16 c, u16 d, u16 e, u16 f, u16 g, u16 h) {
    const u16 halves[8] = {a, b, c, d, e, f, g, h};
    for (u32 i = 0; i < 8; ++i)
        SetUInt16(i, halves[i]);
}

OvGuid::OvGuid(u64 low, u64 high) {
    StoreLittleEndian(m_bytes, low, 8);
    StoreLittleEndian(m_bytes + 8, high, 8);
}

bool OvGuid::operator==(const OvGuid &o) const {
    return std::memcmp(m_bytes, o.m_bytes, 16) == 0;
}

void OvGuid::SetUInt16(u32 index, u16 value) {
    if (index < 8) StoreLittleEndian(m_bytes + 2 * index, value, 2);
}

void OvGuid::SetUInt32(u32 index, u32 value) {
    if (index < 4) StoreLittleEndian(m_bytes + 4 * index, value, 4);
}

const OvGuid &OvGuid::GetDefaultGuid() {
    static const OvGuid guid;
    return guid;
}

const OvGuid &OvGuid::GetInvalidGuid() {
    static const OvGuid guid(~u64(0), ~u64(0));
    return guid;
}

bool OvGuid::IsValidString(const char *text) {
    if (!text) return false;
    // Character by character, so that a shorter text stops at its NUL and nothing beyond is read.
    for (u32 i = 0; i < TextSize; ++i) {
        if (text[i] == '\0') return false;
        if (IsDashPosition(i) ? text[i] != '-' : HexValue(text[i]) < 0) return false;
    }
    // The loop met no NUL, so this read stays within the string; a 37th character makes the text
    // invalid.
    return text[TextSize] == '\0';
}

void OvGuid::InitFromString(const char *text) {
    if (!IsValidString(text)) return;
    for (u32 i = 0, position = 0; i < 16; ++i) {
        // Each group holds whole bytes, so a dash can only stand before a digit pair, never inside
        // one.
        if (IsDashPosition(position)) ++position;
        m_bytes[i] = u8(HexValue(text[position]) * 16 + HexValue(text[position + 1]));
        position += 2;
    }
}

bool OvGuid::FromString(const char *text) {
    if (!IsValidString(text)) return false;
    InitFromString(text);
    return true;
}

// The buffer must hold TextSize + 1 characters, 37 in all.
u32 OvGuid::ToString(char *out) const {
    static const char digits[] = "0123456789ABCDEF";
    for (u32 i = 0, position = 0; i < 16; ++i) {
        if (IsDashPosition(position)) out[position++] = '-';
        out[position++] = digits[m_bytes[i] >> 4];
        out[position++] = digits[m_bytes[i] & 15];
    }
    out[TextSize] = '\0';
    return TextSize;
}

} // namespace Ostra
