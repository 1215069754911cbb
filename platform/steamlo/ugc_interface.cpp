// ISteamUGC: every method one request of the calling user.
#include "steamlo/client.h"
#include "steamlo/ops.h"

#include <cstring>

using namespace steamlo;

uint32_t ISteamUGC::GetNumSubscribedItems() {
    Reply reply;
    Request r(OP_UGC_SUBSCRIBED);
    r.u32_(0);
    if (!context->call(r, reply)) return 0;
    const u32 n = reply.fields.u32_();
    reply.fields.u32_();
    return reply.fields.done() ? n : 0;
}

uint32_t ISteamUGC::GetSubscribedItems(uint64_t *items, uint32_t capacity) {
    if (!items) return 0;
    Reply reply;
    Request r(OP_UGC_SUBSCRIBED);
    r.u32_(capacity);
    if (!context->call(r, reply)) return 0;
    WireReader &in = reply.fields;
    in.u32_();
    const u32 written = in.u32_();
    if (written > capacity) return 0;
    for (u32 i = 0; i < written; ++i)
        items[i] = in.u64_();
    return in.done() ? written : 0;
}

bool ISteamUGC::GetItemInstallInfo(uint64_t item, uint64_t *size_on_disk, char *folder, uint32_t folder_size,
                                   uint32_t *time_stamp) {
    Reply reply;
    Request r(OP_UGC_INSTALL_INFO);
    r.u64_(item);
    if (!context->call(r, reply)) return false;
    WireReader &in = reply.fields;
    const bool installed = in.u8_() != 0;
    const u64 size = in.u64_();
    const u32 time = in.u32_();
    const char *path = in.text(PATH_LIMIT + 48);
    if (!in.done() || !installed) return false;
    if (size_on_disk) *size_on_disk = size;
    if (time_stamp) *time_stamp = time;
    if (folder && folder_size) {
        const size_t n = strnlen(path, folder_size - 1);
        memcpy(folder, path, n);
        folder[n] = 0;
    }
    return true;
}
