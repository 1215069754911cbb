#include "steamlo/wire.h"

#include <cstring>

namespace steamlo {

void WireWriter::raw(const void *p, u32 n) {
    if (overflow || n > capacity - size) {
        overflow = true;
        return;
    }
    if (n) memcpy(data + size, p, n);
    size += n;
}

void WireWriter::text(const char *s, u32 limit) {
    if (!s) s = "";
    const size_t n = strlen(s) + 1;
    if (n > limit || n > 0xFFFF) {
        overflow = true;
        return;
    }
    u16_(u16(n));
    raw(s, u32(n));
}

void WireWriter::bytes(const void *p, u32 n) {
    u32_(n);
    raw(p, n);
}

u32 Request::finish() {
    if (overflow) return 0;
    memcpy(storage, &size, 4);
    return size;
}

bool WireReader::raw(void *out, u32 n) {
    if (failed || n > size - offset) {
        failed = true;
        memset(out, 0, n);
        return false;
    }
    memcpy(out, data + offset, n);
    offset += n;
    return true;
}

u8 WireReader::u8_() {
    u8 v;
    raw(&v, 1);
    return v;
}
u16 WireReader::u16_() {
    u16 v;
    raw(&v, 2);
    return v;
}
u32 WireReader::u32_() {
    u32 v;
    raw(&v, 4);
    return v;
}
u64 WireReader::u64_() {
    u64 v;
    raw(&v, 8);
    return v;
}
float WireReader::f32_() {
    float v;
    raw(&v, 4);
    return v;
}

const char *WireReader::text(u32 limit) {
    const u16 n = u16_();
    if (failed || n == 0 || n > limit || n > size - offset) {
        failed = true;
        return "";
    }
    const char *s = reinterpret_cast<const char *>(data + offset);
    if (s[n - 1] != 0 || memchr(s, 0, n - 1)) {
        failed = true;
        return "";
    }
    offset += n;
    return s;
}

const u8 *WireReader::bytes(u32 limit, u32 &n) {
    n = u32_();
    if (failed || n > limit || n > size - offset) {
        failed = true;
        n = 0;
        return data;
    }
    const u8 *p = data + offset;
    offset += n;
    return p;
}

bool open_request(const u8 *bytes, u32 size, u16 &op, WireReader &fields) {
    if (size < REQUEST_HEADER || size > MAX_REQUEST) return false;
    u32 declared;
    memcpy(&declared, bytes, 4);
    if (declared != size || bytes[6] != 0 || bytes[7] != 0) return false;
    op = u16(bytes[4] | (bytes[5] << 8));
    fields = WireReader(bytes + REQUEST_HEADER, size - REQUEST_HEADER);
    return true;
}

} // namespace steamlo
