// ISteamRemoteStorage: file bytes travel in chunks of REMOTE_CHUNK, each one request.
#include "steamlo/op_calls.h"
#include "steamlo/storage_layouts.h"

#include <cstring>

using namespace steamlo;

namespace {

bool remote_name_fits(const char *name) {
    return name && name[0] && strnlen(name, MAX_REMOTE_NAME + 1) <= MAX_REMOTE_NAME;
}

template <typename Op> bool remote_flag(UserContext &context, const char *name) {
    return remote_name_fits(name) && reply_value<u8>(context, Op{{name}}) != 0;
}

} // namespace

bool ISteamRemoteStorage::IsCloudEnabledForApp() {
    return reply_value<u8>(*context, CloudEnabledRequest{}) != 0;
}

bool ISteamRemoteStorage::FileWrite(const char *name, const void *data, int32_t size) {
    if (!remote_name_fits(name) || size < 0 || u32(size) > MAX_REMOTE_FILE || (size && !data)) return false;
    const u8 *bytes = static_cast<const u8 *>(data);
    u32 offset = 0;
    do {
        const u32 n = u32(size) - offset < REMOTE_CHUNK ? u32(size) - offset : REMOTE_CHUNK;
        if (!reply_value<u8>(*context,
                             RemoteWriteChunkRequest{{name}, offset, {n ? bytes + offset : nullptr, n}}))
            return false;
        offset += n;
    } while (offset < u32(size));
    return reply_value<u8>(*context, RemoteWriteCommitRequest{{name}, u32(size)}) != 0;
}

int32_t ISteamRemoteStorage::FileRead(const char *name, void *data, int32_t capacity) {
    if (!remote_name_fits(name) || capacity <= 0 || !data) return 0;
    u8 *out = static_cast<u8 *>(data);
    u32 offset = 0, whole = 0;
    do {
        Reply reply;
        RemoteReadReply answer;
        if (!ask_op(*context, RemoteReadRequest{{name}, offset, u32(capacity) - offset}, reply, answer))
            return 0;
        const u32 n = answer.data.size;
        if (n > u32(capacity) - offset) return 0;
        // The file changed between chunks: the read is cut where it changed.
        if (offset && answer.whole != whole) return i32(offset);
        whole = answer.whole;
        if (n == 0) break;
        memcpy(out + offset, answer.data.data, n);
        offset += n;
    } while (offset < whole && offset < u32(capacity));
    return i32(offset);
}

bool ISteamRemoteStorage::FileExists(const char *name) {
    return remote_flag<RemoteExistsRequest>(*context, name);
}

int32_t ISteamRemoteStorage::GetFileSize(const char *name) {
    if (!remote_name_fits(name)) return 0;
    const i32 size = reply_value<i32>(*context, RemoteSizeRequest{{name}});
    return size > 0 ? size : 0;
}

bool ISteamRemoteStorage::FileForget(const char *name) {
    return remote_flag<RemoteForgetRequest>(*context, name);
}

bool ISteamRemoteStorage::FileDelete(const char *name) {
    return remote_flag<RemoteDeleteRequest>(*context, name);
}
