#include "foundation/os/callstack.h"

#include "foundation/os/demangle.h"
#include "foundation/os/exception.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unwind.h>

namespace tarrowen::os {

namespace {

enum : int { WALK_CAPACITY = 128 };

struct StackWalk {
    void *addresses[WALK_CAPACITY];
    int count;
};

_Unwind_Reason_Code walk_step(_Unwind_Context *context, void *user) {
    StackWalk &walk = *static_cast<StackWalk *>(user);
    if (walk.count == WALK_CAPACITY) return _URC_END_OF_STACK;
    // Each frame is counted as soon as it is read: a fault on the next one keeps it.
    walk.addresses[walk.count] = reinterpret_cast<void *>(_Unwind_GetIP(context));
    __atomic_store_n(&walk.count, walk.count + 1, __ATOMIC_RELAXED);
    return _URC_NO_REASON;
}

void walk_stack(void *user) {
    _Unwind_Backtrace(walk_step, user);
}

} // namespace

__attribute__((noinline)) u32 capture_return_addresses(void **out, u32 max, u32 skip) {
    // Bounded, and a fault while unwinding (a frame of corrupt code or a broken stack) ends the
    // walk with the frames read so far: a crash report is never cut short by its own walk.
    StackWalk walk;
    walk.count = 0;
    call_recovering_from_faults(walk_stack, &walk);
    const int n = __atomic_load_n(&walk.count, __ATOMIC_RELAXED);
    // Start at the caller's frame, found by its return address: a sanitizer's wrapper of the
    // system call may add frames of its own on top.
    void *caller = __builtin_return_address(0);
    int first = 0;
    while (first < n && walk.addresses[first] != caller)
        ++first;
    if (first == n) first = 1;
    u32 count = 0;
    for (int i = first + int(skip); i < n && count < max; ++i)
        out[count++] = walk.addresses[i];
    return count;
}

// Copies a path, cut at a UTF-8 character boundary so that it fits with its terminator.
static void copy_path(char *out, const char *path) {
    size_t n = strlen(path);
    if (n >= MODULE_PATH_SIZE) {
        n = MODULE_PATH_SIZE - 1;
        while (n > 0 && (u8(path[n]) & 0xC0) == 0x80)
            --n;
    }
    memcpy(out, path, n);
    out[n] = 0;
}

static void describe_module(const dl_phdr_info &info, bool first, ModuleInfo &m) {
    u64 low = ~0ull, high = 0;
    m.build_id_size = 0;
    for (int i = 0; i < info.dlpi_phnum; ++i) {
        const ElfW(Phdr) &ph = info.dlpi_phdr[i];
        if (ph.p_type == PT_LOAD) {
            if (ph.p_vaddr < low) low = ph.p_vaddr;
            if (ph.p_vaddr + ph.p_memsz > high) high = ph.p_vaddr + ph.p_memsz;
        } else if (ph.p_type == PT_NOTE && m.build_id_size == 0) {
            const u8 *p = reinterpret_cast<const u8 *>(info.dlpi_addr + ph.p_vaddr);
            const u8 *end = p + ph.p_memsz;
            while (p + sizeof(ElfW(Nhdr)) <= end) {
                const ElfW(Nhdr) *note = reinterpret_cast<const ElfW(Nhdr) *>(p);
                const u8 *name = p + sizeof(ElfW(Nhdr));
                const u8 *desc = name + ((note->n_namesz + 3) & ~3u);
                if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 && memcmp(name, "GNU", 4) == 0) {
                    m.build_id_size = note->n_descsz < BUILD_ID_MAX_SIZE ? note->n_descsz : BUILD_ID_MAX_SIZE;
                    memcpy(m.build_id, desc, m.build_id_size);
                    break;
                }
                p = desc + ((note->n_descsz + 3) & ~3u);
            }
        }
    }
    low &= ~u64(4095);
    m.load_bias = info.dlpi_addr;
    m.base = info.dlpi_addr + low;
    m.size = high > low ? high - low : 0;
    // The executable comes first and has no name of its own.
    if (first || !info.dlpi_name || !info.dlpi_name[0]) {
        char exe[MODULE_PATH_SIZE * 4];
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        exe[n > 0 ? n : 0] = 0;
        copy_path(m.path, exe);
    } else {
        copy_path(m.path, info.dlpi_name);
    }
}

namespace {
struct ModuleWalk {
    bool (*visit)(const ModuleInfo &, void *);
    void *user;
    bool first;
    bool stop;
};
} // namespace

void for_each_module(bool (*visit)(const ModuleInfo &module, void *user), void *user) {
    ModuleWalk walk = {visit, user, true, false};
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) -> int {
            ModuleWalk &w = *static_cast<ModuleWalk *>(data);
            ModuleInfo m;
            describe_module(*info, w.first, m);
            w.first = false;
            if (m.size && !w.visit(m, w.user)) return 1;
            return 0;
        },
        &walk);
}

bool find_module(u64 address, ModuleInfo &out) {
    struct Search {
        u64 address;
        ModuleInfo *out;
        bool found;
    } search = {address, &out, false};
    for_each_module(
        [](const ModuleInfo &m, void *user) {
            Search &s = *static_cast<Search *>(user);
            if (s.address < m.base || s.address >= m.base + m.size) return true;
            *s.out = m;
            s.found = true;
            return false;
        },
        &search);
    return search.found;
}

// Into the caller's buffer without allocating: this runs inside the crash handler, maybe while the
// faulting thread holds the allocator's lock.
static void readable_name(const char *name, char *out, u32 size) {
    if (!demangle(name, out, size)) snprintf(out, size, "%s", name);
}

// Looks the address up in the module file's full symbol table, which also names the functions
// the dynamic table leaves out.
static bool symbol_from_file(const ModuleInfo &m, u64 address, char *out, u32 size) {
    int fd = open(m.path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    void *map = MAP_FAILED;
    if (fstat(fd, &st) == 0 && u64(st.st_size) >= sizeof(ElfW(Ehdr)))
        map = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (map == MAP_FAILED) return false;

    const u8 *file = static_cast<const u8 *>(map);
    const u64 file_size = u64(st.st_size);
    const ElfW(Ehdr) *eh = reinterpret_cast<const ElfW(Ehdr) *>(file);
    const u64 vaddr = address - m.load_bias;
    bool found = false;
    // Every offset and size is checked against the file without overflowing: the file may be a
    // damaged plug-in, read while its crash is being reported.
    const auto inside = [file_size](u64 offset, u64 size) {
        return offset <= file_size && size <= file_size - offset;
    };
    bool valid = memcmp(eh->e_ident, ELFMAG, SELFMAG) == 0 && eh->e_ident[EI_CLASS] == ELFCLASS64 &&
                 eh->e_shentsize == sizeof(ElfW(Shdr)) &&
                 inside(eh->e_shoff, u64(eh->e_shnum) * sizeof(ElfW(Shdr)));
    for (u32 i = 0; valid && !found && i < eh->e_shnum; ++i) {
        const ElfW(Shdr) *sections = reinterpret_cast<const ElfW(Shdr) *>(file + eh->e_shoff);
        const ElfW(Shdr) &symtab = sections[i];
        if (symtab.sh_type != SHT_SYMTAB || symtab.sh_link >= eh->e_shnum) continue;
        const ElfW(Shdr) &strtab = sections[symtab.sh_link];
        if (!inside(symtab.sh_offset, symtab.sh_size) || !inside(strtab.sh_offset, strtab.sh_size)) continue;
        const ElfW(Sym) *symbols = reinterpret_cast<const ElfW(Sym) *>(file + symtab.sh_offset);
        const char *names = reinterpret_cast<const char *>(file + strtab.sh_offset);
        u64 count = symtab.sh_size / sizeof(ElfW(Sym));
        for (u64 s = 0; s < count; ++s) {
            const ElfW(Sym) &sym = symbols[s];
            if (ELF64_ST_TYPE(sym.st_info) != STT_FUNC || sym.st_name >= strtab.sh_size) continue;
            if (vaddr < sym.st_value || vaddr >= sym.st_value + (sym.st_size ? sym.st_size : 1)) continue;
            // The name must end inside the string table.
            if (!memchr(names + sym.st_name, 0, strtab.sh_size - sym.st_name)) break;
            readable_name(names + sym.st_name, out, size);
            found = true;
            break;
        }
    }
    munmap(map, size_t(st.st_size));
    return found;
}

bool symbol_name(u64 address, char *out, u32 size) {
    Dl_info info;
    const ElfW(Sym) *sym = nullptr;
    if (dladdr1(reinterpret_cast<void *>(address), &info,
                const_cast<void **>(reinterpret_cast<const void **>(&sym)), RTLD_DL_SYMENT) &&
        info.dli_sname && sym && address < u64(info.dli_saddr) + (sym->st_size ? sym->st_size : 1)) {
        readable_name(info.dli_sname, out, size);
        return true;
    }
    ModuleInfo m;
    return find_module(address, m) && symbol_from_file(m, address, out, size);
}

void executable_build_id(char *out, u32 size) {
    ModuleInfo exe;
    exe.build_id_size = 0;
    for_each_module(
        [](const ModuleInfo &m, void *user) {
            *static_cast<ModuleInfo *>(user) = m;
            return false; // the executable is the first module
        },
        &exe);
    if (size) out[0] = 0;
    for (u32 i = 0; i < exe.build_id_size && 2 * i + 2 < size; ++i)
        snprintf(out + 2 * i, 3, "%02x", exe.build_id[i]);
}

} // namespace tarrowen::os
