/*
 * Describes the running process and its machine as text, using the os layer for the raw data and
 * adding the splitting, formatting and length checks.
 */
#include "foundation/utility/process_information.h"

#include "foundation/os/guid.h"
#include "foundation/os/machine_id.h"
#include "foundation/os/process_information.h"
#include "foundation/os/shared_library.h"

#include <cstdio>
#include <cstring>

namespace tarrowen {

void command_line_arguments(Array<DynamicString> &out) {
    Array<char> all(out.allocator());
    if (!os::read_command_line(all)) return;
    // The arguments lie end to end, each closed by a zero byte, so an empty argument yields an
    // empty string and does not end the loop.
    for (u32 at = 0; at < all.size(); at += u32(strlen(all.data() + at)) + 1) {
        out.resize(out.size() + 1);
        out.back() = all.data() + at;
    }
    // The first argument is what the caller typed (a name found through PATH, a symlink): the
    // executable's real path is what the data lies beside.
    if (!out.empty()) os::executable_path(out[0]);
}

bool machine_guid(DynamicString &out) {
    char id[128];
    const u32 size = os::machine_id(id, sizeof id);
    if (size == 0 || size > sizeof id) return false;
    out = id;
    return true;
}

bool make_guid_string(char *out, u32 size) {
    os::Guid g;
    if (os::create_guid(g)) {
        const int n = snprintf(out, size, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", g.data1,
                               g.data2, g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4],
                               g.data4[5], g.data4[6], g.data4[7]);
        // snprintf returns the untruncated length, 36, so a size of 36 fails and 37 passes.
        if (n >= 0 && u32(n) < size) return true;
    }
    if (out && size) out[0] = 0;
    return false;
}

bool is_dotted_version(const char *text) {
    int a, b, c, d;
    return sscanf(text, "%i.%i.%i.%i", &a, &b, &c, &d) == 4;
}

} // namespace tarrowen
