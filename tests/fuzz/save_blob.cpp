// Reads arbitrary bytes as a save file. A blob whose CRC checks out may still hold any stream: the
// decoder must refuse it without ending the process, reading out of bounds, or leaking.
#include "application/application/save_blob.h"
#include "foundation/memory/memory_globals.h"
#include "support/bounded_allocator.h"

#include <string.h>

using namespace tarrowen;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    memory_globals::init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > (1u << 20)) return 0;
    test::BoundedAllocator a(u64(MAX_SAVE_BLOB_SIZE) + (1u << 20));
    {
        Array<u8> out(a);
        if (decode_save_blob(data, u32(size), out, 0)) {
            // What decodes must encode to a blob that decodes to the same bytes.
            Array<u8> again(a), back(a);
            encode_save_blob(out.data(), out.size(), again, 0);
            if (!decode_save_blob(again.data(), again.size(), back, 0) || back.size() != out.size() ||
                (out.size() && memcmp(back.data(), out.data(), out.size()) != 0))
                __builtin_trap();
        }
    }
    if (a.live != 0) __builtin_trap();
    a.free_all();
    return 0;
}
