#include "foundation/utility/id_names.h"

#include "foundation/thread/mutex.h"
#include "foundation/utility/immortal.h"

#include <cstring>

namespace tarrowen::id_names {

namespace {

struct Entry {
    u64 id;
    u32 offset; // into the pool, where the name ends with a zero
};

// Sorted by the 64-bit id, which sorts the 32-bit ids (its upper halves) too.
struct Names {
    Mutex lock;
    Entry entries[MAX_NAMES];
    u32 count = 0;
    char pool[POOL_SIZE];
    u32 used = 0;
};

Names &names() {
    return immortal<Names>();
}

// The first entry whose id is not below `id`.
u32 lower_bound(const Names &n, u64 id) {
    u32 low = 0, high = n.count;
    while (low < high) {
        const u32 mid = (low + high) / 2;
        if (n.entries[mid].id < id)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

} // namespace

void remember(const char *name, u32 length) {
    if (length == 0 || length > MAX_NAME_LENGTH) return;
    const u64 id = IdString64(name, length).id();
    Names &n = names();
    ScopedLock lock(n.lock);
    const u32 at = lower_bound(n, id);
    if (at < n.count && n.entries[at].id == id) return;
    if (n.count == MAX_NAMES || n.used + length + 1 > POOL_SIZE) return;
    memmove(&n.entries[at + 1], &n.entries[at], (n.count - at) * sizeof(Entry));
    n.entries[at] = {id, n.used};
    ++n.count;
    memcpy(n.pool + n.used, name, length);
    n.pool[n.used + length] = 0;
    n.used += length + 1;
}

void remember_lines(const char *text, u64 size) {
    u64 start = 0;
    for (u64 i = 0; i <= size; ++i) {
        if (i < size && text[i] != '\n') continue;
        u64 end = i;
        if (end > start && text[end - 1] == '\r') --end;
        if (end - start <= MAX_NAME_LENGTH) remember(text + start, u32(end - start));
        start = i + 1;
    }
}

const char *find(IdString64 id) {
    Names &n = names();
    ScopedLock lock(n.lock);
    const u32 at = lower_bound(n, id.id());
    return at < n.count && n.entries[at].id == id.id() ? n.pool + n.entries[at].offset : nullptr;
}

const char *find(IdString32 id) {
    Names &n = names();
    ScopedLock lock(n.lock);
    const u32 at = lower_bound(n, u64(id.id()) << 32);
    return at < n.count && u32(n.entries[at].id >> 32) == id.id() ? n.pool + n.entries[at].offset : nullptr;
}

const char *text(IdString64 id) {
    const char *name = find(id);
    return name ? name : id.to_string();
}

const char *text(IdString32 id) {
    const char *name = find(id);
    return name ? name : id.to_string();
}

namespace {

// The name of the id whose hex digits `hex` holds (8 or 16 of them, as the id texts print), or null.
const char *name_of_hex(const char *hex, u32 digits) {
    if (digits != 8 && digits != 16) return nullptr;
    u64 id = 0;
    for (u32 i = 0; i < digits; ++i) {
        const char c = hex[i];
        const u32 v = c >= '0' && c <= '9' ? u32(c - '0') : c >= 'a' && c <= 'f' ? u32(c - 'a' + 10) : 16;
        if (v == 16) return nullptr;
        id = id << 4 | v;
    }
    return digits == 16 ? find(IdString64(id)) : find(IdString32(u32(id)));
}

} // namespace

const char *with_names(const char *text, char *out, u32 size) {
    if (!text || !size || !strstr(text, "#ID[")) return text;
    u32 at = 0;
    bool named = false, whole = true;
    auto put = [&](const char *from, u64 n) {
        if (n >= size - at) whole = false;
        for (u64 i = 0; i < n && at + 1 < size; ++i)
            out[at++] = from[i];
    };
    for (const char *p = text; *p && whole;) {
        const char *id = strstr(p, "#ID[");
        if (!id) {
            put(p, strlen(p));
            break;
        }
        put(p, u64(id - p));
        const char *hex = id + 4;
        const char *close = strchr(hex, ']');
        const char *name = close ? name_of_hex(hex, u32(close - hex)) : nullptr;
        if (name) {
            put(name, strlen(name));
            named = true;
            p = close + 1;
        } else {
            put(id, 4);
            p = hex;
        }
    }
    out[at] = 0;
    // A text whose names do not fit stays as it was: its ids are less to read than a lost end.
    return named && whole ? out : text;
}

void forget_all() {
    Names &n = names();
    ScopedLock lock(n.lock);
    n.count = 0;
    n.used = 0;
}

} // namespace tarrowen::id_names
