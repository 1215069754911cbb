/*
 * Examines paths as text, without asking the disk. `split` peels components off the back and
 * inserts each at the front, which leaves them in reading order; `stays_below_root` scans forward
 * and stops at the first offence.
 */
#include "foundation/network/path.h"

#include <cstring>

namespace tarrowen::path {

namespace {

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

void insert_front(Array<DynamicString> &out, const char *text, u32 length) {
    DynamicString component(out.allocator());
    component.set_length(length);
    memcpy(component.data(), text, length);
    out.insert(out.begin(), component);
}

} // namespace

void split(const char *path, Array<DynamicString> &out) {
    out.clear();
    // The rest is the front of the path, [path, path + rest); it shrinks as components leave.
    u32 rest = u32(strlen(path));
    while (rest > 0) {
        if (rest >= 3 && is_separator(path[0]) && is_separator(path[1])) {
            bool host_only = true;
            for (u32 i = 2; i < rest && host_only; ++i)
                host_only = !is_separator(path[i]);
            // "\\host\share" first gives up "share"; the remaining "\\host" has no further
            // separator and is kept whole. With the leading "/" added at the end, the result is
            // "/", "\\host", "share".
            if (host_only) {
                insert_front(out, path, rest);
                break;
            }
        }
        u32 last = rest;
        while (last > 0 && !is_separator(path[last - 1]))
            --last;
        // `last` is one past the separator, or 0 when there is none.
        insert_front(out, path + last, rest - last);
        rest = last > 0 ? last - 1 : 0;
    }
    if (is_separator(path[0])) insert_front(out, "/", 1);
}

bool stays_below_root(const char *path) {
    if (is_separator(path[0])) return false;
    if (path[0] && path[1] == ':') return false;
    for (const char *c = path; *c;) {
        const char *end = c;
        while (*end && !is_separator(*end))
            ++end;
        // Only a component of exactly two dots counts: "a/../b" is refused, "a/..b" passes. An
        // empty path passes as well.
        if (end - c == 2 && c[0] == '.' && c[1] == '.') return false;
        c = *end ? end + 1 : end;
    }
    return true;
}

} // namespace tarrowen::path
