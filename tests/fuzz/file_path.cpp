// Splits arbitrary bytes as a path from data and checks the confinement test against the parts:
// a path that passes may not name a root, a drive or a parent directory.
#include "foundation/network/path.h"
#include "support/bounded_allocator.h"

#include <cstdlib>
#include <cstring>
#include <string>

using namespace tarrowen;

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > 4096) return 0;
    const std::string path(reinterpret_cast<const char *>(data),
                           strnlen(reinterpret_cast<const char *>(data), size));
    test::BoundedAllocator a;
    Array<DynamicString> parts(a);
    path::split(path.c_str(), parts);

    const bool leading = !path.empty() && (path[0] == '/' || path[0] == '\\');
    check(leading == (parts.size() > 0 && parts[0] == "/"));
    if (!leading) {
        // The parts put back together with '/' are the path with its separators made '/'.
        std::string rebuilt, expected = path;
        for (u32 i = 0; i < parts.size(); ++i)
            rebuilt += (i ? "/" : "") + std::string(parts[i].c_str());
        for (char &c : expected)
            if (c == '\\') c = '/';
        check(rebuilt == expected);
    }

    if (path::stays_below_root(path.c_str())) {
        check(!leading);
        check(!(path.size() >= 2 && path[1] == ':'));
        for (const DynamicString &part : parts)
            check(!(part == ".."));
    }
    return 0;
}
