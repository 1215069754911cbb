#pragma once

#include "foundation/types.h"

namespace tarrowen::os {

struct Guid {
    u32 data1;
    u16 data2;
    u16 data3;
    u8 data4[8];
};

// A random (version 4) GUID from the system's random source; false when it gives nothing.
bool create_guid(Guid &out);

} // namespace tarrowen::os
