#pragma once

#include "wendralruntime/blob/blobtypes.h"

namespace Ostra {

// A 16-byte GUID; all zero by default. Its text form is 36 hexadecimal characters in groups of 8,
// 4, 4, 4 and 12 separated by '-', byte 0 first; it is written upper case and read in either case.
struct OvGuid {
    static constexpr uptr TextSize = 36;

    u8 m_bytes[16] = {};

    OvGuid() = default;
    // Each value little-endian, in order.
    OvGuid(u32 a, u32 b, u32 c, u32 d);
    explicit OvGuid(const u32 (&words)[4]) : OvGuid(words[0], words[1], words[2], words[3]) {}
    OvGuid(u16 a, u16 b, u16 c, u16 d, u16 e, u16 f, u16 g, u16 h);
    OvGuid(u64 low, u64 high);

    bool operator==(const OvGuid &o) const;
    bool operator!=(const OvGuid &o) const { return !(*this == o); }

    // Little-endian into bytes 2i, 2i + 1 (i < 8), or 4i to 4i + 3 (i < 4); other indices are ignored.
    void SetUInt16(u32 index, u16 value);
    void SetUInt32(u32 index, u32 value);

    // All zero, and all 0xFF: process-wide constants.
    static const OvGuid &GetDefaultGuid();
    static const OvGuid &GetInvalidGuid();

    // The text form: 36 characters and the NUL right after them; reading stops at a NUL.
    static bool IsValidString(const char *text);
    // Reads a valid text form; anything else leaves the GUID unchanged.
    void InitFromString(const char *text);
    // As InitFromString, telling whether the text was valid.
    bool FromString(const char *text);
    // Writes TextSize characters and a NUL; returns TextSize.
    u32 ToString(char *out) const;
};

} // namespace Ostra
