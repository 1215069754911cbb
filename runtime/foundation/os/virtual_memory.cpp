#include "foundation/os/virtual_memory.h"

#include "foundation/os/thread_sanitizer.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

namespace tarrowen::os {

// Reservation sizes by base address: an open-addressing table that lives in its own mapping,
// so that it never allocates through an engine allocator (the allocators stand on it).
namespace {

struct Region {
    u64 base; // 0: empty slot, 1: removed
    // The size, a whole number of granules; its low bits hold SLACK_MARK plus the bytes mapped
    // before `base` when the reservation keeps the granule of slack it was placed with.
    u64 size;
};

enum : u64 { SLACK_MARK = 1, SLACK_BITS = ALLOCATION_GRANULARITY - 1 };

pthread_mutex_t region_lock = PTHREAD_MUTEX_INITIALIZER;
Region *regions = nullptr;
u64 region_capacity = 0; // power of two
u64 region_used = 0;     // live and removed slots
u64 region_live = 0;

u64 slot_of(u64 base, u64 capacity) {
    return ((base >> 16) * 0x9E3779B97F4A7C15ull) & (capacity - 1);
}

bool insert_region(Region *table, u64 capacity, u64 base, u64 size) {
    for (u64 i = slot_of(base, capacity);; i = (i + 1) & (capacity - 1)) {
        if (table[i].base <= 1) {
            table[i] = {base, size};
            return true;
        }
    }
}

bool add_region(u64 base, u64 size) {
    pthread_mutex_lock(&region_lock);
    if ((region_used + 1) * 2 > region_capacity) {
        u64 capacity = region_capacity ? region_capacity * 2 : 1024;
        if (region_live * 4 < region_capacity)
            capacity = region_capacity; // mostly removed slots: rebuild at the same size
        void *p = mmap(nullptr, capacity * sizeof(Region), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) {
            pthread_mutex_unlock(&region_lock);
            return false;
        }
        Region *table = static_cast<Region *>(p);
        for (u64 i = 0; i < region_capacity; ++i)
            if (regions[i].base > 1) insert_region(table, capacity, regions[i].base, regions[i].size);
        if (regions) munmap(regions, region_capacity * sizeof(Region));
        regions = table;
        region_capacity = capacity;
        region_used = region_live;
    }
    insert_region(regions, region_capacity, base, size);
    ++region_used;
    ++region_live;
    pthread_mutex_unlock(&region_lock);
    return true;
}

// Returns the region's size word (size and slack), or 0 when there is none; removes it if asked.
u64 find_region(u64 base, bool remove) {
    u64 size = 0;
    pthread_mutex_lock(&region_lock);
    if (region_capacity) {
        for (u64 i = slot_of(base, region_capacity); regions[i].base != 0;
             i = (i + 1) & (region_capacity - 1)) {
            if (regions[i].base == base) {
                size = regions[i].size;
                if (remove) {
                    regions[i].base = 1;
                    --region_live;
                }
                break;
            }
        }
    }
    pthread_mutex_unlock(&region_lock);
    return size;
}

u64 round_to_granularity(u64 size) {
    return (size + ALLOCATION_GRANULARITY - 1) & ~(ALLOCATION_GRANULARITY - 1);
}

} // namespace

// Whether the system's range needs trimming depends on where it lands, which differs from run to
// run; fuzz coverage of these branches would steer the inputs tried by it, so they carry none.
#if defined(__clang__)
#define TW_ADDRESS_DEPENDENT __attribute__((no_sanitize("coverage")))
#else
#define TW_ADDRESS_DEPENDENT
#endif
// Over-reserves by one granule for a 64 KiB aligned range. The slack stays reserved and
// inaccessible until the release, unless the range is to grow in place: trimming it takes two more
// system calls, and each unmapping interrupts every processor that runs one of the process's threads.
static TW_ADDRESS_DEPENDENT void *reserve_aligned(u64 size, bool keep_slack) {
    if (size == 0) return nullptr;
    size = round_to_granularity(size);
    u64 padded = size + ALLOCATION_GRANULARITY;
    void *p = mmap(nullptr, padded, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    u64 start = u64(p);
    u64 aligned = (start + ALLOCATION_GRANULARITY - 1) & ~(ALLOCATION_GRANULARITY - 1);
    u64 word = size | (aligned - start + SLACK_MARK);
    if (!keep_slack) {
        if (aligned > start) munmap(p, aligned - start);
        u64 tail = start + padded - (aligned + size);
        if (tail) munmap(reinterpret_cast<void *>(aligned + size), tail);
        word = size;
    }
    if (!add_region(aligned, word)) {
        if (keep_slack)
            munmap(p, padded);
        else
            munmap(reinterpret_cast<void *>(aligned), size);
        return nullptr;
    }
    return reinterpret_cast<void *>(aligned);
}

void *reserve_memory(u64 size) {
    return reserve_aligned(size, true);
}

namespace {

// Growable reservations are handed out upwards from the start of this zone, each followed by its
// headroom; the cursor wraps at the end. The zone lies above AddressSanitizer's shadow memory and
// below where the system and the executable map. ThreadSanitizer keeps its shadow there and moves
// any mapping asked for there elsewhere: its builds take the application range it leaves low in
// the address space, above where 32-bit mappings go.
#if defined(TW_THREAD_SANITIZER)
const u64 GROWTH_ZONE_START = 0x001000000000ull, GROWTH_ZONE_END = 0x008000000000ull;
#else
const u64 GROWTH_ZONE_START = 0x200000000000ull, GROWTH_ZONE_END = 0x500000000000ull;
#endif
const int GROWTH_ATTEMPTS = 64;
std::atomic<u64> growth_cursor{0};

u64 next_growth_slot(u64 span) {
    const u64 zone = GROWTH_ZONE_END - GROWTH_ZONE_START;
    u64 offset = growth_cursor.fetch_add(span, std::memory_order_relaxed) % zone;
    if (offset + span > zone) offset = 0;
    return GROWTH_ZONE_START + offset;
}

} // namespace

void *reserve_growable_memory(u64 size) {
    if (size == 0) return nullptr;
    size = round_to_granularity(size);
    const u64 span = size + GROWTH_HEADROOM;
    for (int attempt = 0; span <= GROWTH_ZONE_END - GROWTH_ZONE_START && attempt < GROWTH_ATTEMPTS;
         ++attempt) {
        void *hint = reinterpret_cast<void *>(next_growth_slot(span));
        // Mapping the whole span proves the headroom free too; then the headroom is given back.
        void *p = mmap(hint, span, PROT_NONE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
        if (p == MAP_FAILED) continue;
        if (p != hint) { // kernels without MAP_FIXED_NOREPLACE treat it as a hint
            munmap(p, span);
            continue;
        }
        munmap(static_cast<char *>(p) + size, GROWTH_HEADROOM);
        if (!add_region(u64(p), size)) {
            munmap(p, size);
            return nullptr;
        }
        return p;
    }
    return reserve_aligned(size, false);
}

void *reserve_memory_at(void *address, u64 size) {
    if (size == 0 || (u64(address) & (ALLOCATION_GRANULARITY - 1))) return nullptr;
    size = round_to_granularity(size);
    void *p = mmap(address, size, PROT_NONE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    if (p != address) { // kernels without MAP_FIXED_NOREPLACE treat it as a hint
        munmap(p, size);
        return nullptr;
    }
    if (!add_region(u64(p), size)) {
        munmap(p, size);
        return nullptr;
    }
    return p;
}

bool commit_memory(void *p, u64 size) {
    return size == 0 || mprotect(p, size, PROT_READ | PROT_WRITE) == 0;
}

bool decommit_memory(void *p, u64 size) {
    if (size == 0) return true;
    if (madvise(p, size, MADV_DONTNEED) != 0) return false;
    return mprotect(p, size, PROT_NONE) == 0;
}

bool release_memory(void *base) {
    u64 word = find_region(u64(base), true);
    if (!word) return false;
    u64 size = word & ~SLACK_BITS, slack = word & SLACK_BITS;
    if (slack)
        return munmap(static_cast<char *>(base) - (slack - SLACK_MARK), size + ALLOCATION_GRANULARITY) == 0;
    return munmap(base, size) == 0;
}

void *allocate_memory(u64 size) {
    void *p = reserve_memory(size);
    if (p && !commit_memory(p, round_to_granularity(size))) {
        release_memory(p);
        return nullptr;
    }
    return p;
}

u64 reserved_size(void *base) {
    return find_region(u64(base), false) & ~SLACK_BITS;
}

u32 reservation_count() {
    pthread_mutex_lock(&region_lock);
    u32 n = u32(region_live);
    pthread_mutex_unlock(&region_lock);
    return n;
}

namespace {

// Everything above this is the kernel's; a query there finds nothing to use.
const u64 USER_ADDRESS_END = 1ull << 47;

// Streams /proc/self/maps (sorted by address) and stops at the first mapping that ends above
// `address`. Reads into a stack buffer: this runs before any engine allocator exists.
bool find_mapping_above(u64 address, u64 &start, u64 &end, bool &found) {
    int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[4096];
    u64 numbers[2] = {0, 0};
    int field = 0; // 0: start, 1: end, 2: rest of the line
    found = false;
    bool readable = true;
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            readable = n == 0;
            break;
        }
        for (ssize_t i = 0; i < n; ++i) {
            char c = buffer[i];
            if (c == '\n') {
                if (field == 2 && numbers[1] > address) {
                    start = numbers[0];
                    end = numbers[1];
                    found = true;
                    close(fd);
                    return true;
                }
                numbers[0] = numbers[1] = 0;
                field = 0;
            } else if (field < 2) {
                if (c >= '0' && c <= '9')
                    numbers[field] = numbers[field] * 16 + u64(c - '0');
                else if (c >= 'a' && c <= 'f')
                    numbers[field] = numbers[field] * 16 + u64(c - 'a' + 10);
                else
                    ++field; // '-' after the start, ' ' after the end
            }
        }
    }
    close(fd);
    return readable;
}

} // namespace

bool query_region(u64 address, MemoryRegion &out) {
    u64 base = address & ~(VIRTUAL_PAGE_SIZE - 1);
    if (base >= USER_ADDRESS_END) return false;
    u64 start = 0, end = 0;
    bool found = false;
    if (!find_mapping_above(base, start, end, found)) return false;
    if (found && start <= base)
        out = {base, end - base, false};
    else
        out = {base, (found && start < USER_ADDRESS_END ? start : USER_ADDRESS_END) - base, true};
    return true;
}

i32 last_error() {
    return errno;
}

void error_text(i32 code, char *buffer, u32 capacity) {
    if (!capacity) return;
    buffer[0] = 0;
    char scratch[256];
    const char *text = strerror_r(code, scratch, sizeof scratch);
    if (!text || strncmp(text, "Unknown error", 13) == 0) return; // glibc's text for codes it lacks
    u32 n = u32(strlen(text));
    if (n >= capacity) {
        n = capacity - 1;
        while (n && (u8(text[n]) & 0xC0) == 0x80) // do not split a UTF-8 sequence
            --n;
    }
    memcpy(buffer, text, n);
    buffer[n] = 0;
}

} // namespace tarrowen::os
#undef TW_ADDRESS_DEPENDENT
