/*
 * Writes a minidump of the running process, using static tables instead of the heap.
 * write_minidump_file lists the threads, stops the others through a signal handler that saves
 * their registers, reads the memory map and lays out six streams through one Writer. The thread
 * stream puts its stacks into `regions`, the full-memory pass adds to them and the memory list
 * records the result, so it has to come after both. The tables have no lock: the code relies on
 * one dump at a time. Header and directory go out last, when the offsets are known.
 */
#include "foundation/os/minidump_file.h"

#include "foundation/os/callstack.h"
#include "foundation/os/exception.h"

#include <atomic>
#include <cerrno>
#include <cpuid.h>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <ucontext.h>
#include <unistd.h>

namespace tarrowen::os {

namespace {

// The file's structures: little-endian, packed to 4 bytes.
#pragma pack(push, 4)
struct MdHeader {
    u32 signature, version, stream_count, stream_directory_rva, checksum, time_date_stamp;
    u64 flags;
};
// `rva` counts bytes from the start of the file; it is not an address in the process.
struct MdLocation {
    u32 data_size, rva;
};
struct MdDirectory {
    u32 stream_type;
    MdLocation location;
};
struct MdMemoryDescriptor {
    u64 start;
    MdLocation memory;
};
struct MdThread {
    u32 thread_id, suspend_count, priority_class, priority;
    u64 teb;
    MdMemoryDescriptor stack;
    MdLocation context;
};
struct MdModule {
    u64 base;
    u32 size, checksum, time_date_stamp, name_rva;
    u32 version_info[13];
    MdLocation cv_record, misc_record;
    u64 reserved0, reserved1;
};
struct MdExceptionStream {
    u32 thread_id, alignment;
    u32 code, flags;
    u64 record, address;
    u32 parameter_count, unused;
    u64 parameters[EXCEPTION_MAXIMUM_PARAMETERS];
    MdLocation context;
};
struct MdSystemInfo {
    u16 architecture, level, revision;
    u8 processors, product_type;
    u32 major, minor, build, platform, csd_rva;
    u16 suite_mask, reserved;
    u32 vendor[3], version_information, feature_information, amd_extended_features;
};
// The x86-64 thread context.
struct MdContext {
    u64 home[6];
    u32 context_flags, mx_csr;
    u16 cs, ds, es, fs, gs, ss;
    u32 eflags;
    u64 dr0, dr1, dr2, dr3, dr6, dr7;
    u64 rax, rcx, rdx, rbx, rsp, rbp, rsi, rdi, r8, r9, r10, r11, r12, r13, r14, r15;
    u64 rip;
    u8 fxsave[512];
    u8 vector_registers[26 * 16];
    u64 vector_control, debug_control, last_branch_to_rip, last_branch_from_rip, last_exception_to_rip,
        last_exception_from_rip;
};
#pragma pack(pop)
// Readers find fields by offset, so padding or a resized field would shift what follows it.
// MdThread, for example, adds up to 16 + 8 + 16 + 8 = 48.
static_assert(sizeof(MdHeader) == 32 && sizeof(MdDirectory) == 12 && sizeof(MdMemoryDescriptor) == 16);
static_assert(sizeof(MdThread) == 48 && sizeof(MdModule) == 108 && sizeof(MdExceptionStream) == 168);
static_assert(sizeof(MdSystemInfo) == 56 && sizeof(MdContext) == 1232);

enum : u32 {
    MD_SIGNATURE = 0x504D444D, // "MDMP"
    MD_VERSION = 0xA793,
    MD_THREAD_LIST = 3,
    MD_MODULE_LIST = 4,
    MD_MEMORY_LIST = 5,
    MD_EXCEPTION = 6,
    MD_SYSTEM_INFO = 7,
    MD_LINUX_MAPS = 0x47670009,
    MD_ARCHITECTURE_AMD64 = 9,
    MD_PLATFORM_LINUX = 0x8201,
    MD_CV_ELF_SIGNATURE = 0x4270454C, // "LEpB": a build id follows
    // x86-64 context with control, integer, segment and floating-point registers.
    MD_CONTEXT_FULL = 0x0010000F,
    STREAM_COUNT = 6,
};

enum : u64 {
    MAX_THREADS = 512,
    MAX_MODULES = 512,
    MAX_REGIONS = 4096,
    STACK_LIMIT = 256 * 1024,
    // The x86-64 System V ABI lets a function use 128 bytes below rsp without moving it, so live
    // data can lie there.
    RED_ZONE = 128,
    MAPS_CAPACITY = 1 << 20,
    LARGEST_FULL_REGION = 1ull << 30, // larger private mappings are reservations, not data
    // Both time-outs count one-millisecond sleeps, so the real waits can be somewhat longer.
    ANSWER_TIMEOUT_MS = 1000,
    // Lets a held thread go on by itself if the writer never releases it.
    HOLD_TIMEOUT_MS = 10000,
};

struct ThreadState {
    // list_threads sets 1; from there the handler moves an entry to 2 or hold_other_threads moves
    // it to 3. An entry still at 1 after the time-out is not dumped either.
    std::atomic<u32> state; // 0 free, 1 asked to hold, 2 holding with its context taken, 3 left out
    u32 id;
    MdContext context;
    u64 stack_start, stack_size;
};

// Static storage: the dump is written when the heaps may be broken, and at most once.
ThreadState threads[MAX_THREADS];
std::atomic<u32> thread_count{0};
std::atomic<u32> release_threads{0};
ModuleInfo modules[MAX_MODULES];
u32 module_count;
MdMemoryDescriptor regions[MAX_REGIONS];
char maps_text[MAPS_CAPACITY];
u64 maps_size;
const u8 zero_page[4096] = {};

u32 current_tid() {
    return u32(syscall(SYS_gettid));
}

void sleep_one_millisecond() {
    timespec ts = {0, 1000000};
    nanosleep(&ts, nullptr);
}

void fill_context(const ucontext_t &uc, MdContext &c) {
    // Fields that are not filled below, such as ss and the debug registers, stay 0.
    memset(&c, 0, sizeof c);
    const greg_t *r = uc.uc_mcontext.gregs;
    c.context_flags = MD_CONTEXT_FULL;
    c.rax = u64(r[REG_RAX]);
    c.rcx = u64(r[REG_RCX]);
    c.rdx = u64(r[REG_RDX]);
    c.rbx = u64(r[REG_RBX]);
    c.rsp = u64(r[REG_RSP]);
    c.rbp = u64(r[REG_RBP]);
    c.rsi = u64(r[REG_RSI]);
    c.rdi = u64(r[REG_RDI]);
    c.r8 = u64(r[REG_R8]);
    c.r9 = u64(r[REG_R9]);
    c.r10 = u64(r[REG_R10]);
    c.r11 = u64(r[REG_R11]);
    c.r12 = u64(r[REG_R12]);
    c.r13 = u64(r[REG_R13]);
    c.r14 = u64(r[REG_R14]);
    c.r15 = u64(r[REG_R15]);
    c.rip = u64(r[REG_RIP]);
    c.eflags = u32(r[REG_EFL]);
    // cs, gs and fs share one word, 16 bits each.
    const u64 segments = u64(r[REG_CSGSFS]);
    c.cs = u16(segments);
    c.gs = u16(segments >> 16);
    c.fs = u16(segments >> 32);
    // The saved area has the FXSAVE layout, with MXCSR at byte 24. The context holds that register
    // twice, so it is copied out again; without a saved area both copies stay 0.
    if (uc.uc_mcontext.fpregs) {
        memcpy(c.fxsave, uc.uc_mcontext.fpregs, sizeof c.fxsave);
        memcpy(&c.mx_csr, c.fxsave + 24, sizeof c.mx_csr);
    }
}

// Every other thread holds here, its context taken, until the dump is written.
void on_hold_signal(int, siginfo_t *, void *context) {
    const u32 id = current_tid();
    const u32 n = thread_count.load();
    for (u32 i = 0; i < n; ++i) {
        ThreadState &t = threads[i];
        // A signal that arrives when the thread's entry is no longer at 1 matches nothing, and the
        // handler returns at once.
        if (t.id != id || t.state.load() != 1) continue;
        fill_context(*static_cast<ucontext_t *>(context), t.context);
        // Stored only after the context is complete: the writer takes state 2 as leave to read it.
        t.state.store(2);
        // A thread that answers after the release finds the flag set and does not wait.
        for (u64 waited = 0; !release_threads.load() && waited < HOLD_TIMEOUT_MS; ++waited)
            sleep_one_millisecond();
        return;
    }
}

void read_maps() {
    maps_size = 0;
    int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    for (;;) {
        // One byte is kept for the terminator. When the buffer is full, read is asked for 0 bytes
        // and returns 0, which ends the loop with the rest of the map cut off.
        ssize_t r = read(fd, maps_text + maps_size, MAPS_CAPACITY - 1 - maps_size);
        if (r <= 0) break;
        maps_size += u64(r);
    }
    close(fd);
    maps_text[maps_size] = 0;
}

// Leaves `p` on the first character that is not a lower-case hexadecimal digit: "7f10-" gives
// 0x7f10 with `p` on the '-'. The callers check that character to tell whether the line has the
// expected form.
u64 parse_hex(const char *&p) {
    u64 v = 0;
    for (;; ++p) {
        char c = *p;
        if (c >= '0' && c <= '9')
            v = v * 16 + u64(c - '0');
        else if (c >= 'a' && c <= 'f')
            v = v * 16 + u64(c - 'a' + 10);
        else
            return v;
    }
}

struct Mapping {
    u64 start, end;
    // Points into maps_text and is not terminated, so it holds only until the map is read again.
    const char *perms; // four characters
};

// Walks the memory map line by line; `line` is the offset of the next line.
bool next_mapping(u64 &line, Mapping &m) {
    while (line < maps_size) {
        const char *p = maps_text + line;
        const char *eol = static_cast<const char *>(memchr(p, '\n', maps_size - line));
        // Moved on before the line is parsed, so a malformed line skipped by `continue` is not
        // visited again.
        line = eol ? u64(eol - maps_text) + 1 : maps_size;
        // "7f1000-7f3000 rw-p ..." gives start 0x7f1000, end 0x7f3000 and perms at "rw-p".
        m.start = parse_hex(p);
        if (*p++ != '-') continue;
        m.end = parse_hex(p);
        if (*p++ != ' ') continue;
        m.perms = p;
        return true;
    }
    return false;
}

bool find_mapping(u64 address, Mapping &out) {
    u64 line = 0;
    Mapping m;
    while (next_mapping(line, m)) {
        // The end address is exclusive, as in the map itself.
        if (address >= m.start && address < m.end) {
            out = m;
            return true;
        }
    }
    return false;
}

void locate_stack(ThreadState &t) {
    t.stack_start = t.stack_size = 0;
    u64 sp = t.context.rsp;
    Mapping m;
    // A stack pointer outside every mapping leaves the size at 0; the thread is still recorded
    // with its registers.
    if (!find_mapping(sp, m)) return;
    // The stack grows down, so the live part runs from sp to the end of the mapping. With a
    // mapping of 0x10000 to 0x90000 and sp 0x12000, start is 0x11F80, and the 256 KiB limit puts
    // the end at 0x51F80. The part nearest sp, with the newest frames, is what the limit keeps.
    u64 start = sp - RED_ZONE > m.start && sp >= RED_ZONE ? sp - RED_ZONE : m.start;
    u64 end = m.end - start > STACK_LIMIT ? start + STACK_LIMIT : m.end;
    t.stack_start = start;
    t.stack_size = end - start;
}

// The ids of the process's threads, from the task folder, read with plain system calls.
void list_threads(u32 self) {
    u32 n = 0;
    // The calling thread takes slot 0 and needs no signal; write_minidump_file fills its context.
    // The loops that signal and wait start at 1, and write_threads takes slot 0 as the crashing
    // thread.
    threads[n].id = self;
    threads[n].state.store(2);
    ++n;
    int fd = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        alignas(8) char buffer[4096];
        for (;;) {
            long got = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
            if (got <= 0) break;
            for (long at = 0; at < got;) {
                u16 record_length;
                // Records vary in length, so each one gives the step to the next. The length lies
                // behind two 8-byte fields and is copied out bytewise.
                memcpy(&record_length, buffer + at + 16, sizeof record_length);
                const char *name = buffer + at + 19; // behind inode, offset, length and type
                at += record_length;
                // Skips "." and "..".
                if (name[0] < '0' || name[0] > '9') continue;
                u32 id = 0;
                for (const char *c = name; *c; ++c)
                    id = id * 10 + u32(*c - '0');
                // Threads beyond the table's 512 entries are not listed, so they are neither held
                // nor dumped.
                if (id == self || n == MAX_THREADS) continue;
                threads[n].id = id;
                threads[n].state.store(1);
                ++n;
            }
        }
        close(fd);
    }
    // Published once the entries are filled, because the handler searches exactly this many.
    thread_count.store(n);
}

// Reads /proc/self/task/<id>/<file> into `buffer` with plain system calls; the bytes read.
long read_task_file(u32 id, const char *file, char *buffer, long size) {
    char path[64] = "/proc/self/task/";
    u32 at = 16;
    char digits[12];
    u32 n = 0;
    // The digits come out last first, 407 as '7', '0', '4', and the loop after this one turns them
    // round. snprintf is not needed this way.
    do {
        digits[n++] = char('0' + id % 10);
        id /= 10;
    } while (id);
    while (n)
        path[at++] = digits[--n];
    path[at++] = '/';
    for (const char *c = file; *c && at < sizeof path - 1; ++c)
        path[at++] = *c;
    path[at] = 0;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    // A single read: text beyond size - 1 bytes is cut off, and a failed read gives an empty
    // string.
    const long got = read(fd, buffer, size_t(size - 1));
    close(fd);
    buffer[got > 0 ? got : 0] = 0;
    return got > 0 ? got : 0;
}

// False for a thread that cannot answer the hold signal: one that has ended (a zombie until it is
// reaped) or one that blocks the signal, as a thread that is being started or ended does. Waiting
// for such a thread would only cost the whole answer time-out.
bool can_answer(u32 id) {
    char text[2048];
    if (!read_task_file(id, "stat", text, sizeof text)) return false;
    // The thread's name stands in parentheses and may itself contain ')', so the state letter is
    // looked for behind the last one.
    const char *state = strrchr(text, ')');
    if (!state || state[1] != ' ' || state[2] == 'Z' || state[2] == 'X' || state[2] == 'x') return false;
    if (!read_task_file(id, "status", text, sizeof text)) return false;
    const char *blocked = strstr(text, "SigBlk:");
    if (!blocked) return true;
    blocked += 7;
    while (*blocked == ' ' || *blocked == '\t')
        ++blocked;
    u64 mask = 0;
    for (; (*blocked >= '0' && *blocked <= '9') || (*blocked >= 'a' && *blocked <= 'f'); ++blocked)
        mask = mask << 4 | u64(*blocked <= '9' ? *blocked - '0' : *blocked - 'a' + 10);
    // Signal s is bit s - 1 of the mask: signal 41 would be bit 40.
    return (mask & (u64(1) << (minidump_thread_signal() - 1))) == 0;
}

void hold_other_threads() {
    struct sigaction action = {};
    action.sa_sigaction = on_hold_signal;
    // SA_ONSTACK runs the handler on a thread's alternate stack where it has one, and SA_RESTART
    // resumes those interrupted system calls that can be restarted.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigemptyset(&action.sa_mask);
    // Left installed afterwards: a late signal to a thread must not end the process.
    sigaction(minidump_thread_signal(), &action, nullptr);
    const u32 n = thread_count.load();
    const pid_t pid = getpid();
    for (u32 i = 1; i < n; ++i) {
        if (!can_answer(threads[i].id) ||
            syscall(SYS_tgkill, pid, threads[i].id, minidump_thread_signal()) != 0) {
            u32 asked = 1;
            // Only an entry still at 1 is given up, so an answer already stored as 2 is not
            // overwritten.
            threads[i].state.compare_exchange_strong(asked, 3);
        }
    }
    // Ends as soon as no entry is left at 1. Without the limit, a thread that never runs its
    // handler would block the dump for good.
    for (u64 waited = 0; waited < ANSWER_TIMEOUT_MS; ++waited) {
        bool all = true;
        for (u32 i = 1; i < n && all; ++i)
            all = threads[i].state.load() != 1;
        if (all) break;
        sleep_one_millisecond();
    }
}

// Writes at explicit offsets with the raw system call: the data includes other threads' stacks,
// which a sanitizer's checked write would refuse to read.
struct Writer {
    int fd;
    u64 end;
    bool ok;

    // Hands out the next 8-byte aligned file range: with `end` at 109 and a size of 10, the range
    // starts at 112 and `end` becomes 122. Offsets in the file have 32 bits, so a range that would
    // pass 4 GiB fails and clears `ok`, which turns later puts into no-ops.
    u32 reserve(u64 size) {
        u64 at = (end + 7) & ~u64(7);
        if (at + size > 0xFFFFFFFFull) {
            ok = false;
            return 0;
        }
        end = at + size;
        return u32(at);
    }

    void put(u64 rva, const void *data, u64 size) {
        const u8 *p = static_cast<const u8 *>(data);
        // The call may write less than asked, so the loop goes on with the rest. Callers need not
        // check each put: the first failure stays in `ok`.
        while (size && ok) {
            long n = syscall(SYS_pwrite64, fd, p, size, rva);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = false;
                return;
            }
            p += n;
            rva += u64(n);
            size -= u64(n);
        }
    }

    // Process memory; pages that cannot be read are written as zeros.
    void put_memory(u64 rva, u64 address, u64 size) {
        while (size && ok) {
            long n = syscall(SYS_pwrite64, fd, reinterpret_cast<const void *>(address), size, rva);
            if (n < 0 && errno == EINTR) continue;
            // The kernel reports EFAULT when the source address itself cannot be read. Only the
            // rest of that page is zeroed, then reading is tried again: at 0x1FF0 the gap is 4096
            // - 4080 = 16 bytes.
            if (n < 0 && errno == EFAULT) {
                u64 gap = sizeof zero_page - (address & (sizeof zero_page - 1));
                n = long(gap < size ? gap : size);
                put(rva, zero_page, u64(n));
            } else if (n <= 0) {
                ok = false;
                return;
            }
            address += u64(n);
            rva += u64(n);
            size -= u64(n);
        }
    }

    // A length-prefixed UTF-16 string.
    u32 put_string(const char *utf8) {
        u16 units[1024];
        u32 count = 0;
        // The limit of 1022 leaves room for a surrogate pair begun at 1021 and the terminator at
        // 1023. Longer text is cut.
        for (const u8 *p = reinterpret_cast<const u8 *>(utf8); *p && count < 1022;) {
            u32 c = *p++;
            int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
            c &= extra == 3 ? 0x07 : extra == 2 ? 0x0F : extra == 1 ? 0x1F : 0x7F;
            // Stops at a byte that is not a continuation, so a sequence cut short cannot run past
            // the terminator.
            for (; extra > 0 && (*p & 0xC0) == 0x80; --extra)
                c = c << 6 | (*p++ & 0x3F);
            // U+1F600 becomes 0xF600 after the subtraction, which gives the pair 0xD83D 0xDE00.
            if (c >= 0x10000) {
                c -= 0x10000;
                units[count++] = u16(0xD800 | (c >> 10));
                units[count++] = u16(0xDC00 | (c & 0x3FF));
            } else {
                units[count++] = u16(c);
            }
        }
        units[count] = 0;
        // The length prefix counts bytes without the terminator, though the terminator is written
        // too.
        u32 bytes = count * 2;
        u32 rva = reserve(4 + bytes + 2);
        put(rva, &bytes, 4);
        put(rva + 4, units, bytes + 2);
        return rva;
    }
};

MdLocation write_system_info(Writer &w) {
    MdSystemInfo info = {};
    info.architecture = MD_ARCHITECTURE_AMD64;
    info.platform = MD_PLATFORM_LINUX;
    long processors = sysconf(_SC_NPROCESSORS_ONLN);
    info.processors = u8(processors > 255 ? 255 : processors > 0 ? processors : 1);
    unsigned a, b, c, d;
    if (__get_cpuid(0, &a, &b, &c, &d)) {
        // CPUID returns the vendor text in the order ebx, edx, ecx.
        info.vendor[0] = b;
        info.vendor[1] = d;
        info.vendor[2] = c;
    }
    if (__get_cpuid(1, &a, &b, &c, &d)) {
        // The extended fields count only for certain base families. A signature of 0x906EA has
        // family 6 and model 0xE, extended by 9 to 0x9E; with stepping 0xA the revision is 0x9E0A.
        u32 family = (a >> 8) & 0xF, model = (a >> 4) & 0xF;
        if (family == 0xF) family += (a >> 20) & 0xFF;
        if (family >= 6) model |= ((a >> 16) & 0xF) << 4;
        info.level = u16(family);
        info.revision = u16(model << 8 | (a & 0xF));
        info.version_information = a;
        info.feature_information = d;
    }
    if (__get_cpuid(0x80000001, &a, &b, &c, &d)) info.amd_extended_features = c;
    struct utsname names;
    if (uname(&names) == 0) {
        const char *p = names.release;
        u32 *parts[] = {&info.major, &info.minor, &info.build};
        // "5.15.0-91" gives 5, 15 and 0. Parsing stops at the '-', and parts that are absent stay
        // 0.
        for (u32 *part : parts) {
            for (; *p >= '0' && *p <= '9'; ++p)
                *part = *part * 10 + u32(*p - '0');
            if (*p == '.') ++p;
        }
        char csd[sizeof names.release + sizeof names.version + sizeof names.machine + 3];
        csd[0] = 0;
        strcat(csd, names.release);
        strcat(csd, " ");
        strcat(csd, names.version);
        strcat(csd, " ");
        strcat(csd, names.machine);
        info.csd_rva = w.put_string(csd);
    }
    u32 rva = w.reserve(sizeof info);
    w.put(rva, &info, sizeof info);
    return {sizeof info, rva};
}

MdLocation write_threads(Writer &w, u32 &region_count, u32 &crashing_context_rva) {
    const u32 n = thread_count.load();
    u32 listed = 0;
    for (u32 i = 0; i < n; ++i)
        listed += threads[i].state.load() == 2;
    // The table is reserved whole before any context or stack, because its records must lie side
    // by side while the data they point to follows. Each record is written into its slot once its
    // offsets are known.
    const u32 size = 4 + listed * u32(sizeof(MdThread));
    const u32 rva = w.reserve(size);
    w.put(rva, &listed, 4);
    // Counted apart from `i`, since skipped threads leave no gap: with states 2, 3, 2 the third
    // thread goes into slot 1.
    u32 slot = 0;
    for (u32 i = 0; i < n; ++i) {
        ThreadState &t = threads[i];
        if (t.state.load() != 2) continue;
        locate_stack(t);
        MdThread record = {};
        record.thread_id = t.id;
        record.context.data_size = sizeof(MdContext);
        record.context.rva = w.reserve(sizeof(MdContext));
        w.put(record.context.rva, &t.context, sizeof(MdContext));
        // write_exception points at this context instead of storing a second copy.
        if (i == 0) crashing_context_rva = record.context.rva;
        record.stack.start = t.stack_start;
        record.stack.memory.data_size = u32(t.stack_size);
        record.stack.memory.rva = w.reserve(t.stack_size);
        w.put_memory(record.stack.memory.rva, t.stack_start, t.stack_size);
        // The memory list refers to the stack bytes already in the file, so they are not written
        // twice.
        if (t.stack_size && region_count < MAX_REGIONS) regions[region_count++] = record.stack;
        w.put(rva + 4 + slot * sizeof(MdThread), &record, sizeof record);
        ++slot;
    }
    return {size, rva};
}

MdLocation write_modules(Writer &w) {
    module_count = 0;
    for_each_module(
        [](const ModuleInfo &m, void *) {
            // The table is static, so the callback needs no capture and can be passed as a plain
            // function. It returns false once the table is full.
            if (module_count < MAX_MODULES) modules[module_count++] = m;
            return module_count < MAX_MODULES;
        },
        nullptr);
    const u32 size = 4 + module_count * u32(sizeof(MdModule));
    const u32 rva = w.reserve(size);
    w.put(rva, &module_count, 4);
    for (u32 i = 0; i < module_count; ++i) {
        const ModuleInfo &m = modules[i];
        MdModule record = {};
        record.base = m.base;
        record.size = u32(m.size);
        record.name_rva = w.put_string(m.path);
        u8 cv[4 + BUILD_ID_MAX_SIZE];
        const u32 signature = MD_CV_ELF_SIGNATURE;
        memcpy(cv, &signature, 4);
        memcpy(cv + 4, m.build_id, m.build_id_size);
        // A module without a build id gets a record of just the 4-byte signature.
        record.cv_record.data_size = 4 + m.build_id_size;
        record.cv_record.rva = w.reserve(record.cv_record.data_size);
        w.put(record.cv_record.rva, cv, record.cv_record.data_size);
        w.put(rva + 4 + i * sizeof(MdModule), &record, sizeof record);
    }
    return {size, rva};
}

MdLocation write_exception(Writer &w, u32 thread_id, const ExceptionRecord &e, u32 context_rva) {
    MdExceptionStream s = {};
    s.thread_id = thread_id;
    s.code = e.code;
    s.flags = e.flags;
    s.address = e.address;
    s.parameter_count = e.parameter_count < EXCEPTION_MAXIMUM_PARAMETERS ? e.parameter_count
                                                                         : u32(EXCEPTION_MAXIMUM_PARAMETERS);
    // The whole array is copied whatever the count; parameter_count tells readers how many entries
    // mean something.
    memcpy(s.parameters, e.parameters, sizeof s.parameters);
    s.context = {sizeof(MdContext), context_rva};
    u32 rva = w.reserve(sizeof s);
    w.put(rva, &s, sizeof s);
    return {sizeof s, rva};
}

bool overlaps_stack(u64 start, u64 end) {
    for (u32 i = 0, n = thread_count.load(); i < n; ++i) {
        const ThreadState &t = threads[i];
        // Two half-open ranges overlap when each starts before the other ends; ranges that only
        // touch do not.
        if (t.state.load() == 2 && t.stack_size && t.stack_start < end &&
            start < t.stack_start + t.stack_size)
            return true;
    }
    return false;
}

void add_private_memory(Writer &w, u32 &region_count) {
    u64 line = 0;
    Mapping m;
    while (next_mapping(line, m) && region_count < MAX_REGIONS && w.ok) {
        // Takes mappings that are readable, writable and private, such as "rw-p"; the execute flag
        // at index 2 does not matter.
        if (m.perms[0] != 'r' || m.perms[1] != 'w' || m.perms[3] != 'p') continue;
        u64 size = m.end - m.start;
        // A mapping that holds a dumped stack is skipped whole, so that no address appears twice
        // in the memory list. The size limit also keeps the size within the 32-bit field.
        if (size > LARGEST_FULL_REGION || overlaps_stack(m.start, m.end)) continue;
        MdMemoryDescriptor &d = regions[region_count];
        d.start = m.start;
        d.memory.data_size = u32(size);
        d.memory.rva = w.reserve(size);
        // The region is not counted yet, so the list never names one that got no place in the
        // file.
        if (!w.ok) break;
        w.put_memory(d.memory.rva, m.start, size);
        ++region_count;
    }
    w.ok = true; // a dump cut short of its full memory is still a dump
}

MdLocation write_memory_list(Writer &w, u32 region_count) {
    const u32 size = 4 + region_count * u32(sizeof(MdMemoryDescriptor));
    const u32 rva = w.reserve(size);
    w.put(rva, &region_count, 4);
    // The descriptors have the file's own layout and go out as they are.
    w.put(rva + 4, regions, region_count * sizeof(MdMemoryDescriptor));
    return {size, rva};
}

} // namespace

// A function and not a constant, because SIGRTMIN is a run-time value in glibc.
int minidump_thread_signal() {
    return SIGRTMIN + 7;
}

bool write_minidump_file(int fd, const ExceptionPointers *exception, MinidumpType type) {
    // Without an exception, this call is the point the dump shows.
    ucontext_t here;
    ExceptionRecord here_record;
    const ucontext_t *context;
    const ExceptionRecord *record;
    if (exception) {
        context = static_cast<const ucontext_t *>(exception->context);
        record = exception->record;
    } else {
        getcontext(&here);
        memset(&here_record, 0, sizeof here_record);
        here_record.code = EXCEPTION_ACCESS_VIOLATION;
        here_record.address = u64(here.uc_mcontext.gregs[REG_RIP]);
        here_record.parameter_count = 2;
        here_record.parameters[0] = 1; // a write to address 0
        context = &here;
        record = &here_record;
    }

    const u32 self = current_tid();
    // Must be cleared before any signal is sent, or the handlers would return without holding
    // their threads.
    release_threads.store(0);
    list_threads(self);
    fill_context(*context, threads[0].context);
    hold_other_threads();
    // Read after the threads are held, so those that answered cannot change the mappings any more.
    // write_threads needs the map to find the stacks.
    read_maps();

    // The first 32 + 6 * 12 = 104 bytes stay free for the header and directory.
    Writer w = {fd, sizeof(MdHeader) + STREAM_COUNT * sizeof(MdDirectory), true};
    u32 region_count = 0, crashing_context_rva = 0;
    MdDirectory directory[STREAM_COUNT];
    directory[0] = {MD_SYSTEM_INFO, write_system_info(w)};
    // Has to run before the exception stream, which needs the context offset it sets.
    directory[1] = {MD_THREAD_LIST, write_threads(w, region_count, crashing_context_rva)};
    directory[2] = {MD_MODULE_LIST, write_modules(w)};
    directory[3] = {MD_EXCEPTION, write_exception(w, self, *record, crashing_context_rva)};
    if (type & MINIDUMP_WITH_FULL_MEMORY) add_private_memory(w, region_count);
    directory[4] = {MD_MEMORY_LIST, write_memory_list(w, region_count)};
    u32 maps_rva = w.reserve(maps_size);
    w.put(maps_rva, maps_text, maps_size);
    directory[5] = {MD_LINUX_MAPS, {u32(maps_size), maps_rva}};
    // From here on only local data is written, so the other threads may run again.
    release_threads.store(1);

    MdHeader header = {MD_SIGNATURE, MD_VERSION, STREAM_COUNT, sizeof(MdHeader), 0, u32(time(nullptr)), type};
    w.put(sizeof header, directory, sizeof directory);
    // Written last: until then the call has put no signature at the start of the file.
    w.put(0, &header, sizeof header);
    return w.ok;
}

} // namespace tarrowen::os
