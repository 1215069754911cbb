// ISteamRemoteStorage: file bytes travel in chunks of REMOTE_CHUNK, each one request.
#include "steamlo/client.h"
#include "steamlo/core.h"
#include "steamlo/ops.h"

#include <cstring>

using namespace steamlo;

namespace {

bool remote_name_fits(const char *name) {
    return name && name[0] && strnlen(name, MAX_REMOTE_NAME + 1) <= MAX_REMOTE_NAME;
}

bool remote_flag(UserContext &context, u16 op, const char *name) {
    if (!remote_name_fits(name)) return false;
    Reply reply;
    Request r(op);
    r.text(name, MAX_REMOTE_NAME + 1);
    if (!context.call(r, reply)) return false;
    const u8 v = reply.fields.u8_();
    return reply.fields.done() && v;
}

} // namespace

bool ISteamRemoteStorage::IsCloudEnabledForApp() {
    Reply reply;
    Request r(OP_REMOTE_CLOUD_ENABLED);
    if (!context->call(r, reply)) return false;
    const u8 v = reply.fields.u8_();
    return reply.fields.done() && v;
}

bool ISteamRemoteStorage::FileWrite(const char *name, const void *data, int32_t size) {
    if (!remote_name_fits(name) || size < 0 || u32(size) > MAX_REMOTE_FILE || (size && !data)) return false;
    const u8 *bytes = static_cast<const u8 *>(data);
    u32 offset = 0;
    do {
        const u32 n = u32(size) - offset < REMOTE_CHUNK ? u32(size) - offset : REMOTE_CHUNK;
        Reply reply;
        Request r(OP_REMOTE_WRITE_CHUNK);
        r.text(name, MAX_REMOTE_NAME + 1);
        r.u32_(offset);
        static const u8 none = 0;
        r.bytes(n ? bytes + offset : &none, n);
        if (!context->call(r, reply)) return false;
        const u8 ok = reply.fields.u8_();
        if (!reply.fields.done() || !ok) return false;
        offset += n;
    } while (offset < u32(size));
    Reply reply;
    Request r(OP_REMOTE_WRITE_COMMIT);
    r.text(name, MAX_REMOTE_NAME + 1);
    r.u32_(u32(size));
    if (!context->call(r, reply)) return false;
    const u8 ok = reply.fields.u8_();
    return reply.fields.done() && ok;
}

int32_t ISteamRemoteStorage::FileRead(const char *name, void *data, int32_t capacity) {
    if (!remote_name_fits(name) || capacity <= 0 || !data) return 0;
    u8 *out = static_cast<u8 *>(data);
    u32 offset = 0, whole = 0;
    do {
        Reply reply;
        Request r(OP_REMOTE_READ);
        r.text(name, MAX_REMOTE_NAME + 1);
        r.u32_(offset);
        r.u32_(u32(capacity) - offset);
        if (!context->call(r, reply)) return 0;
        const u32 size = reply.fields.u32_();
        u32 n = 0;
        const u8 *bytes = reply.fields.bytes(REMOTE_CHUNK, n);
        if (!reply.fields.done() || n > u32(capacity) - offset) return 0;
        // The file changed between chunks: the read is cut where it changed.
        if (offset && size != whole) return i32(offset);
        whole = size;
        if (n == 0) break;
        memcpy(out + offset, bytes, n);
        offset += n;
    } while (offset < whole && offset < u32(capacity));
    return i32(offset);
}

bool ISteamRemoteStorage::FileExists(const char *name) {
    return remote_flag(*context, OP_REMOTE_EXISTS, name);
}

int32_t ISteamRemoteStorage::GetFileSize(const char *name) {
    if (!remote_name_fits(name)) return 0;
    Reply reply;
    Request r(OP_REMOTE_SIZE);
    r.text(name, MAX_REMOTE_NAME + 1);
    if (!context->call(r, reply)) return 0;
    const i32 size = reply.fields.i32_();
    return reply.fields.done() && size > 0 ? size : 0;
}

bool ISteamRemoteStorage::FileForget(const char *name) {
    return remote_flag(*context, OP_REMOTE_FORGET, name);
}

bool ISteamRemoteStorage::FileDelete(const char *name) {
    return remote_flag(*context, OP_REMOTE_DELETE, name);
}
