// ISteamUGC: every method one request of the calling user.
#include "steamlo/op_calls.h"
#include "steamlo/storage_layouts.h"

#include <cstring>

using namespace steamlo;

uint32_t ISteamUGC::GetNumSubscribedItems() {
    UgcSubscribedReply answer;
    return ask_op(*context, UgcSubscribedRequest{0}, answer) ? answer.total : 0;
}

uint32_t ISteamUGC::GetSubscribedItems(uint64_t *items, uint32_t capacity) {
    if (!items) return 0;
    UgcSubscribedReply answer;
    if (!ask_op(*context, UgcSubscribedRequest{capacity}, answer) || answer.items.count > capacity) return 0;
    for (u32 i = 0; i < answer.items.count; ++i)
        items[i] = answer.items.items[i];
    return answer.items.count;
}

bool ISteamUGC::GetItemInstallInfo(uint64_t item, uint64_t *size_on_disk, char *folder, uint32_t folder_size,
                                   uint32_t *time_stamp) {
    Reply reply;
    UgcInstallInfoReply answer;
    if (!ask_op(*context, UgcInstallInfoRequest{item}, reply, answer) || !answer.installed) return false;
    if (size_on_disk) *size_on_disk = answer.size;
    if (time_stamp) *time_stamp = answer.time;
    if (folder && folder_size) {
        const size_t n = strnlen(answer.folder.value, folder_size - 1);
        memcpy(folder, answer.folder.value, n);
        folder[n] = 0;
    }
    return true;
}
