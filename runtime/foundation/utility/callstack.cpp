/*
 * Turns return addresses into frames of module base and offset, and prints stacks as a module
 * table followed by one line per frame. Capturing goes from capture_stack to frames_from_addresses
 * and takes no lock here. print_call_stack works under the symbol lock on one process-wide table,
 * which it extends when a frame lies outside the modules entered so far. The table only grows, so
 * a later print also lists modules that earlier stacks touched.
 */
#include "foundation/utility/callstack.h"

#include "foundation/os/callstack.h"
#include "foundation/thread/mutex.h"
#include "foundation/utility/immortal.h"
#include "foundation/utility/log.h"

#include <cstring>

namespace tarrowen {

namespace {

struct CallstackModule {
    u64 base;
    u32 size;
    u32 time_stamp; // ELF modules carry none: 0
    u8 signature[16];
    u32 age; // 0: the build id alone identifies the module
    char path[os::MODULE_PATH_SIZE];
};

// Modules that printed stacks have touched, each entered once; guarded by the symbol lock, which
// also serialises the symbol lookups.
struct SymbolState {
    Mutex lock;
    CallstackModule modules[MAX_CALLSTACK_MODULES];
    u32 module_count = 0;
};

SymbolState &symbols() {
    return immortal<SymbolState>();
}

// The range is half-open: an address equal to base + size belongs to no entry.
bool in_module_table(const SymbolState &s, u64 address) {
    for (u32 i = 0; i < s.module_count; ++i)
        if (address >= s.modules[i].base && address < s.modules[i].base + s.modules[i].size) return true;
    return false;
}

struct ModuleScan {
    SymbolState *state;
    const StackFrame *frames;
    u32 count;
};

// Enters a module when one of the scanned frames has its base and the table does not hold that
// base yet. Once the table is full, further modules are left out; their frames are still printed,
// just without a module line to go with them.
bool enter_module(const os::ModuleInfo &m, void *user) {
    ModuleScan &scan = *static_cast<ModuleScan *>(user);
    SymbolState &s = *scan.state;
    bool used = false;
    for (u32 i = 0; i < scan.count && !used; ++i)
        used = scan.frames[i].module_base == m.base;
    if (!used) return true;
    for (u32 i = 0; i < s.module_count; ++i)
        if (s.modules[i].base == m.base) return true;
    if (s.module_count == MAX_CALLSTACK_MODULES) return true;
    CallstackModule &out = s.modules[s.module_count++];
    out.base = m.base;
    out.size = u32(m.size);
    out.time_stamp = 0;
    memset(out.signature, 0, sizeof out.signature);
    // A build id longer than 16 bytes is cut; a shorter one keeps the zeros set just before as its
    // tail.
    memcpy(out.signature, m.build_id, m.build_id_size < 16 ? m.build_id_size : 16);
    out.age = 0;
    memcpy(out.path, m.path, sizeof out.path);
    return true;
}

u32 read_u32(const u8 *p) {
    return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24;
}

} // namespace

u32 frames_from_addresses(void *const *addresses, u32 count, StackFrame *frames) {
    if (count > MAX_STACK_FRAMES) count = MAX_STACK_FRAMES;
    for (u32 i = 0; i < count; ++i) {
        os::ModuleInfo m;
        u64 address = u64(addresses[i]);
        if (os::find_module(address, m))
            frames[i] = {m.base, address - m.base};
        else
            frames[i] = {0, 0};
    }
    return count;
}

// Kept out of line so that it has a stack frame of its own, which the callers' `skip` counts
// include.
__attribute__((noinline)) u32 capture_stack(u32 max, StackFrame *frames, u32 skip) {
    if (max > MAX_STACK_FRAMES) max = MAX_STACK_FRAMES;
    void *addresses[MAX_STACK_FRAMES];
    u32 n = os::capture_return_addresses(addresses, max, skip);
    return frames_from_addresses(addresses, n, frames);
}

void print_call_stack(LogLine &out, const StackFrame *frames, u32 count) {
    StackFrame captured[20];
    // A zero count selects the capture whatever `frames` holds; `frames` then points into the
    // local array.
    if (count == 0) {
        count = capture_stack(20, captured, 3);
        frames = captured;
    }

    SymbolState &s = symbols();
    ScopedLock lock(s.lock);
    // One scan is enough for the whole stack, because enter_module compares each module with all
    // of its frames; hence the break after the first miss.
    for (u32 i = 0; i < count; ++i) {
        if (!in_module_table(s, frames[i].module_base + frames[i].offset)) {
            ModuleScan scan = {&s, frames, count};
            os::for_each_module(enter_module, &scan);
            break;
        }
    }

    for (u32 i = 0; i < s.module_count; ++i) {
        const CallstackModule &m = s.modules[i];
        // The first eight signature bytes are read as little-endian numbers, the rest byte by
        // byte: a signature starting 01 02 03 04 prints as 04030201.
        const u8 *g = m.signature;
        out.append_printf(
            "{%016llx, %08x, %08x, %08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x, %08x, %s}\n",
            (unsigned long long)m.base, m.size, m.time_stamp, read_u32(g), g[4] | g[5] << 8, g[6] | g[7] << 8,
            g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15], m.age, m.path);
    }
    if (s.module_count) out.append("\n");

    for (u32 i = 0; i < count; ++i) {
        // The captured offset is printed unchanged and only the symbol lookup steps back: a second
        // frame at offset 0x100 prints 0x100 but is looked up at 0xff.
        const StackFrame &f = frames[i];
        out.append_printf("0x%016llx:0x%016llx ", (unsigned long long)f.module_base,
                          (unsigned long long)f.offset);
        // Frames after the first are return addresses: their call lies just before them.
        const u64 address = f.module_base + f.offset - (i > 0 && f.offset > 0 ? 1 : 0);
        char name[2000];
        if (f.module_base && os::symbol_name(address, name, sizeof name)) out.append(name);
        out.append("\n");
    }
}

} // namespace tarrowen
