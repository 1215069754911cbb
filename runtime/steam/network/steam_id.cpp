/*
 * Splits the 64-bit id into account (bits 0 to 31), instance (32 to 51), type (52 to 55) and
 * universe (56 to 63), then checks their ranges.
 */
#include "steam/network/steam_id.h"

namespace tarrowen {

bool is_valid_steam_id(u64 id) {
    const u32 account = u32(id);
    const u32 instance = u32(id >> 32) & 0xFFFFF;
    const u32 type = u32(id >> 52) & 0xF;
    const u32 universe = u32(id >> 56);
    if (type < 1 || type > 10 || universe < 1 || universe > 4) return false;
    switch (type) {
    case 1: // individual
        return account != 0 && instance <= 4;
    case 3: // game server
        return account != 0;
    case 6: // content server
        return account != 0 && instance == 0;
    default:
        return true;
    }
}

} // namespace tarrowen
