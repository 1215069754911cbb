/*
 * Fills a GUID with 16 random bytes, then overwrites the six bits that mark its version and
 * variant.
 */
#include "foundation/os/guid.h"

#include <cerrno>
#include <cstring>
#include <sys/random.h>

namespace tarrowen::os {

bool create_guid(Guid &out) {
    u8 bytes[16];
    ssize_t n;
    do {
        n = getrandom(bytes, sizeof bytes, 0);
    } while (n < 0 && errno == EINTR);
    if (n != ssize_t(sizeof bytes)) return false;
    memcpy(&out.data1, bytes, 4);
    memcpy(&out.data2, bytes + 4, 2);
    memcpy(&out.data3, bytes + 6, 2);
    memcpy(out.data4, bytes + 8, 8);
    // For example, 0xABCD becomes 0x4BCD.
    out.data3 = u16((out.data3 & 0x0FFF) | 0x4000);
    out.data4[0] = u8((out.data4[0] & 0x3F) | 0x80);
    return true;
}

} // namespace tarrowen::os
