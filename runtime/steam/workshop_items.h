#pragma once

#include "foundation/types.h"

namespace tarrowen::steam {

struct ItemInstallInfo {
    u64 item_id;
    u32 failed; // 0 installed, 1 not
    u64 size_on_disk;
    u32 time_stamp;
    char folder[255];
};

// Where the workshop item is installed; false without the workshop interface (then `out` is
// untouched).
bool item_install_info(u64 item_id, ItemInstallInfo &out);

} // namespace tarrowen::steam
