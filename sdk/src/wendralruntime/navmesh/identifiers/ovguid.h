#pragma once

#include "wendralruntime/blob/blobtypes.h"

namespace Ostra {

// A 16-byte GUID; all zero by default. Its text form is 36 upper-case hexadecimal characters in
// groups of 8, 4, 4, 4 and 12 separated by '-'.
struct OvGuid {
    static constexpr uptr TextSize = 36;

    u8 m_bytes[16] = {};

    bool operator==(const OvGuid &o) const;
    bool operator!=(const OvGuid &o) const { return !(*this == o); }
    // All bytes 0xFF.
    static OvGuid GetInvalidGuid();

    // Writes TextSize characters and a NUL.
    void ToString(char *out) const;
    // Reads the 36-character form, digits of either case; false (and nothing changed) otherwise.
    bool FromString(const char *text);
};

} // namespace Ostra
