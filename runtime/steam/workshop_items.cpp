/*
 * Asks the Steam workshop interface where an item is installed. True means only that the interface
 * was there, so callers must also check `failed` before they use the folder.
 */
#include "steam/workshop_items.h"

#include "steamlo/steam_entry_points.h"

namespace tarrowen::steam {

bool item_install_info(u64 item_id, ItemInstallInfo &out) {
    auto *ugc = static_cast<ISteamUGC *>(steamlo::find_interface("STEAMUGC_INTERFACE_VERSION010"));
    if (!ugc) return false;
    out.item_id = item_id;
    out.folder[0] = 0;
    out.size_on_disk = 0;
    out.time_stamp = 0;
    const bool installed =
        ugc->GetItemInstallInfo(item_id, &out.size_on_disk, out.folder, sizeof out.folder, &out.time_stamp);
    out.failed = installed ? 0 : 1;
    return true;
}

} // namespace tarrowen::steam
