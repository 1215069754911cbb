#include "application/services/curl_memory.h"

#include "foundation/memory/allocator.h"
#include "foundation/memory/memory_globals.h"

#include <cstring>
#include <curl/curl.h>

namespace tarrowen::curl_memory {

namespace {

// libcurl frees and reallocates without telling the size, so every block starts with it.
enum : u64 { HEADER = 16 };

void *allocate(size_t size) {
    void *block = memory_globals::default_allocator().allocate(HEADER + size, 16).pointer;
    if (!block) return nullptr;
    *static_cast<u64 *>(block) = size;
    return static_cast<char *>(block) + HEADER;
}

void release(void *p) {
    if (p) memory_globals::default_allocator().deallocate(static_cast<char *>(p) - HEADER);
}

void *reallocate(void *p, size_t size) {
    if (!p) return allocate(size);
    const u64 old_size = *reinterpret_cast<u64 *>(static_cast<char *>(p) - HEADER);
    void *q = allocate(size);
    if (!q) return nullptr; // the old block stays valid, as with realloc
    memcpy(q, p, old_size < size ? old_size : size);
    release(p);
    return q;
}

char *duplicate(const char *s) {
    const size_t n = strlen(s) + 1;
    char *copy = static_cast<char *>(allocate(n));
    if (copy) memcpy(copy, s, n);
    return copy;
}

void *allocate_zeroed(size_t count, size_t size) {
    if (size && count > ~size_t(0) / size) return nullptr;
    void *p = allocate(count * size);
    if (p) memset(p, 0, count * size);
    return p;
}

} // namespace

int global_init(long flags) {
    return int(curl_global_init_mem(flags, allocate, release, reallocate, duplicate, allocate_zeroed));
}

void global_cleanup() {
    curl_global_cleanup();
}

} // namespace tarrowen::curl_memory
