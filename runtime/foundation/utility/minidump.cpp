/*
 * Chooses a file name for a crash dump and writes the dump there. The path and the full-memory
 * switch are file-level state: the setters fill them beforehand, and write_minidump reads them.
 * choose_file stores the name it settles on back into dump_path, so crash_dump_path_utf8 reports
 * the file actually used once write_minidump has run.
 */
#include "foundation/utility/minidump.h"

#include "foundation/memory/temp_allocator.h"
#include "foundation/os/clock.h"
#include "foundation/os/minidump_file.h"
#include "foundation/utility/crash_report.h"
#include "foundation/utility/encoding.h"
#include "foundation/utility/format_bounded_utf8.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarrowen::error_handler {

namespace {

enum : u32 {
    MAX_UNITS = CRASH_DUMP_PATH_SIZE - 1,
    UTF8_PATH_SIZE = CRASH_DUMP_PATH_SIZE * 3, // three bytes at most per unit
    MAX_SESSION_UNITS = 127,
};

// Kept as 16-bit units, at most 259 of them, which bounds a dump path as the settings have always
// had it; files are opened by its UTF-8 form.
u16 dump_path[CRASH_DUMP_PATH_SIZE];
std::atomic<bool> full_dump{false};

// A bounded, zero-terminated text. Appending stops silently at 259 units, which leaves room for
// the terminator.
struct UnitText {
    u16 units[CRASH_DUMP_PATH_SIZE];
    u32 length;

    void append(const u16 *text, u32 limit = MAX_UNITS) {
        for (u32 i = 0; text[i] && i < limit && length < MAX_UNITS; ++i)
            units[length++] = text[i];
        units[length] = 0;
    }
    void append_ascii(const char *text) {
        for (; *text && length < MAX_UNITS; ++text)
            units[length++] = u16(u8(*text));
        units[length] = 0;
    }
};

// Decodes UTF-8 into at most `limit` units of `out`.
void decode_into(UnitText &out, const char *text, u32 limit) {
    // Measured first, so that only text over 1024 units needs the temp allocator.
    u32 needed = encoding::utf8_decoded_size(text);
    u16 local[1024];
    if (needed <= 1024) {
        encoding::utf8_decode(text, local);
        out.append(local, limit);
        return;
    }
    TempAllocator scratch;
    u16 *units = static_cast<u16 *>(scratch.allocate(u64(needed) * 2, 2).pointer);
    encoding::utf8_decode(text, units);
    out.append(units, limit);
}

void to_utf8(const u16 *units, char (&out)[UTF8_PATH_SIZE]) {
    encoding::utf8_encode(units, out);
}

// Any failure of stat counts as absent, not just a missing file.
bool file_exists(const u16 *path) {
    char utf8[UTF8_PATH_SIZE];
    to_utf8(path, utf8);
    struct stat st;
    return stat(utf8, &st) == 0;
}

// Since the result replaces dump_path, a later dump starts from it: "a.dmp" is followed by
// "a.dmp.again_0.dmp", and that by "a.dmp.again_0.dmp.again_0.dmp". A path that already has 259
// units leaves no room for a suffix, so each candidate equals the path and the existing file is
// overwritten.
void choose_file() {
    if (dump_path[0]) {
        if (!file_exists(dump_path)) return;
        for (u32 n = 0; n < CRASH_DUMP_AGAIN_LIMIT; ++n) {
            char suffix[32];
            snprintf(suffix, sizeof suffix, ".again_%u.dmp", n);
            UnitText candidate = {{0}, 0};
            candidate.append(dump_path);
            candidate.append_ascii(suffix);
            if (!file_exists(candidate.units)) {
                memcpy(dump_path, candidate.units, sizeof dump_path);
                return;
            }
        }
        return; // every name is taken: the dump path itself is overwritten
    }
    os::UtcTime t = os::utc_now();
    char stamp[64];
    snprintf(stamp, sizeof stamp, "crash_dump-%04u-%02u-%02u-%02u.%02u.%02u-", t.year, t.month, t.day, t.hour,
             t.minute, t.second);
    UnitText name = {{0}, 0};
    name.append_ascii(stamp);
    // With the session held to 127 units the name has at most 31 + 127 + 4 = 162, so the extension
    // is not cut off.
    decode_into(name, crash_report::session(), MAX_SESSION_UNITS);
    name.append_ascii(".dmp");
    memcpy(dump_path, name.units, sizeof dump_path);
}

} // namespace

void set_crash_dump_path(const char *path) {
    UnitText text = {{0}, 0};
    decode_into(text, path, MAX_UNITS);
    memcpy(dump_path, text.units, sizeof dump_path);
}

bool crash_dump_path_utf8(char (&out)[CRASH_DUMP_PATH_SIZE]) {
    char utf8[UTF8_PATH_SIZE];
    to_utf8(dump_path, utf8);
    u64 length = strlen(utf8);
    // 259 units can take up to 777 bytes in UTF-8, more than `out` holds.
    if (length >= CRASH_DUMP_PATH_SIZE) length = cut_incomplete_utf8(utf8, CRASH_DUMP_PATH_SIZE - 1);
    memcpy(out, utf8, length + 1);
    return true;
}

void set_full_dump(bool full) {
    full_dump.store(full);
}

void write_minidump(const char *, void *exception) {
    choose_file();
    char path[UTF8_PATH_SIZE];
    to_utf8(dump_path, path);
    // O_TRUNC empties an existing file when choose_file found no free name.
    int fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    os::MinidumpType type =
        full_dump.load() ? os::MINIDUMP_WITH_FULL_MEMORY : os::MINIDUMP_WITH_INDIRECTLY_REFERENCED_MEMORY;
    // No broken dump is left behind.
    if (!os::write_minidump_file(fd, static_cast<const os::ExceptionPointers *>(exception), type))
        unlink(path);
    // Closing after unlink is fine on POSIX: the name goes at once, the data when the descriptor
    // closes.
    close(fd);
}

} // namespace tarrowen::error_handler
