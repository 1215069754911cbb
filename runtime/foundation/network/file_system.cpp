/*
 * Joins path parts as plain text: "maps" and "a.bin" give "maps/a.bin", "" and "a.bin" give
 * "a.bin".
 */
#include "foundation/network/file_system.h"

#include <cstring>

namespace tarrowen::path {

DynamicString join(const char *a, const char *b, Allocator &allocator) {
    DynamicString result(allocator, a);
    if (*a && *b && strcmp(a, "/") != 0) result.append("/");
    result.append(b);
    return result;
}

} // namespace tarrowen::path
