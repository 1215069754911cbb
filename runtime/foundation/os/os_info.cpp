/*
 * Builds an OsInfo from two system texts: the uname strings, and an os-release file read into a
 * stack buffer and searched line by line. Reading and parsing are kept apart, so
 * parse_kernel_release and os_release_name work on plain text and open nothing. A source that
 * fails leaves its fields at the zeros os_info starts with.
 */
#include "foundation/os/os_info.h"

#include "foundation/utility/format_bounded_utf8.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace tarrowen::os {

namespace {

// os-release is a short file; a longer one is read only as far as this.
enum : u32 { OS_RELEASE_MAX = 4096 };

bool read_small_file(const char *path, char (&text)[OS_RELEASE_MAX]) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    u32 length = 0;
    // One byte is held back for the terminator, so at most 4095 are read. The loop is needed
    // because a read may return less than was asked for.
    while (length < OS_RELEASE_MAX - 1) {
        const ssize_t n = read(fd, text + length, OS_RELEASE_MAX - 1 - length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        length += u32(n);
    }
    close(fd);
    text[length] = 0;
    // An empty file counts as a failure, so os_info goes on to the second path.
    return length > 0;
}

// Moves the caller's pointer past the digits; without a digit it gives 0 and the pointer stays.
u32 read_number(const char *&p) {
    u32 n = 0;
    while (*p >= '0' && *p <= '9')
        n = n * 10 + u32(*p++ - '0');
    return n;
}

const char *next_line(const char *line) {
    const char *end = strchr(line, '\n');
    return end ? end + 1 : nullptr;
}

// The value of `key=`, shell-quoted or bare, unquoted into `out` and cut at a character boundary;
// false when no line sets the key.
bool find_value(const char *text, const char *key, char *out, u32 capacity) {
    const u64 key_length = strlen(key);
    for (const char *line = text; line; line = next_line(line)) {
        // The match must start the line and end at the '=', so "NAME" matches neither
        // "PRETTY_NAME=" nor a longer key that begins with it.
        if (strncmp(line, key, key_length) != 0 || line[key_length] != '=') continue;
        const char *p = line + key_length + 1;
        char value[OS_RELEASE_MAX];
        u32 n = 0;
        const char quote = (*p == '"' || *p == '\'') ? *p++ : 0;
        // For a bare value `quote` is 0, so only the line's or the text's end stops the loop.
        while (*p && *p != '\n' && *p != quote) {
            // Within double quotes a backslash is dropped and the next character kept: "A \"B\""
            // gives A "B".
            if (quote == '"' && *p == '\\' && p[1] && p[1] != '\n') ++p;
            value[n++] = *p++;
        }
        value[n] = 0;
        format_bounded_utf8(out, capacity, "%s", value);
        return true;
    }
    return false;
}

} // namespace

void parse_kernel_release(const char *release, u32 &major, u32 &minor, u32 &build) {
    const char *p = release;
    major = read_number(p);
    // Each part needs its dot: "5.15-rc1" gives 5 and 15, then stops at '-', so build is 0.
    minor = *p == '.' ? read_number(++p) : 0;
    build = *p == '.' ? read_number(++p) : 0;
}

bool os_release_name(const char *text, char *out, u32 capacity) {
    return find_value(text, "PRETTY_NAME", out, capacity) || find_value(text, "NAME", out, capacity);
}

OsInfo os_info() {
    OsInfo info = {};
    info.is_64_bit = sizeof(void *) == 8;
    utsname names;
    if (uname(&names) == 0) {
        parse_kernel_release(names.release, info.major, info.minor, info.build);
        format_bounded_utf8(info.service_pack, sizeof info.service_pack, "%s", names.version);
    }
    char text[OS_RELEASE_MAX];
    if (read_small_file("/etc/os-release", text) || read_small_file("/usr/lib/os-release", text))
        os_release_name(text, info.product_name, sizeof info.product_name);
    return info;
}

} // namespace tarrowen::os
