#pragma once
// Workshop subscriptions over folders: ROOT/<account>/ugc/subscribed lists the item ids (decimal,
// one a line) in subscription order; ROOT/<account>/ugc/<id>/ is an installed item.
#include "steamlo/steam_types.h"

namespace steamlo {
struct UserContext;
}

class ISteamUGC {
public:
    explicit ISteamUGC(steamlo::UserContext &context) : context(&context) {}
    uint32_t GetNumSubscribedItems();
    // The ids written, at most `capacity`.
    uint32_t GetSubscribedItems(uint64_t *items, uint32_t capacity);
    // True for an installed item: its folder (cut to fit), size on disk and time stamp.
    bool GetItemInstallInfo(uint64_t item, uint64_t *size_on_disk, char *folder, uint32_t folder_size,
                            uint32_t *time_stamp);

private:
    steamlo::UserContext *context;
};
