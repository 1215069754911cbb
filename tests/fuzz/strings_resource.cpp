// Arbitrary bytes as compiled "strings" data: every key the entry table names, and one more, must
// give a text that lies whole inside the data, or nothing, without reading past the bytes.
#include "application/script/strings_resource.h"

#include <cstdlib>
#include <cstring>

using namespace tarrowen;

namespace {

void check(const u8 *data, size_t size, u32 key) {
    const char *text = strings_resource::find_text(data, size, key);
    if (!text) return;
    const u8 *p = reinterpret_cast<const u8 *>(text);
    if (p < data || p >= data + size || !memchr(p, 0, size - size_t(p - data))) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    for (size_t at = 8; at + 4 <= size && at < 8 + 8 * 64; at += 8) {
        u32 key;
        memcpy(&key, data + at, 4);
        check(data, size, key);
    }
    check(data, size, 0x9E3779B9);
    return 0;
}
