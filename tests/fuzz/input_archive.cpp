// Reads arbitrary bytes as compiled data through the archive readers. The bytes are both the
// program and the data: each step reads an operation code from the archive and then runs that
// reader. Invalid data must end in the readers' fatal error (the exit hook turns it into an
// exception here), never in a hang, an out-of-bounds access, a leak, or an allocation that the data
// cannot back.
#include "foundation/io/input_archive.h"
#include "foundation/io/memory_input_buffer.h"
#include "foundation/utility/error_handler.h"
#include "support/bounded_allocator.h"
#include "support/fuzz_fatal_error.h"

#include <cstdlib>

using namespace tarrowen;

namespace {

struct Item {
    u32 v[4];
};

void run(InputArchive &archive, InputArchive &window, Allocator &a) {
    int objects[4];
    for (u32 step = 0; step < 10000 && archive.remaining() > 0; ++step) {
        u8 op = 0;
        archive.read(op);
        switch (op % 12) {
        case 0: {
            u32 v;
            archive.read(v);
            break;
        }
        case 1: {
            u64 v;
            archive.read(v);
            break;
        }
        case 2: {
            DynamicString s(a);
            archive.read(s);
            if (s.c_str()[s.size()] != 0) __builtin_trap(); // terminated behind the stored bytes
            break;
        }
        case 3: {
            DynamicString s(a);
            archive.read_string(s);
            break;
        }
        case 4: {
            Array<u32> values(a);
            archive.read(values);
            break;
        }
        case 5: {
            Array<Item> items(a);
            archive.read(items);
            break;
        }
        case 6: {
            Array<u8> bytes(a);
            archive.read(bytes);
            break;
        }
        case 7: {
            u16 n;
            archive.read(n);
            archive.skip(n);
            break;
        }
        case 8:
            archive.register_object(&objects[step % 4]);
            break;
        case 9:
            archive.read_object_reference();
            break;
        case 10: {
            // A second reader of the same buffer moves it under the first.
            u32 v;
            window.read(v);
            break;
        }
        default:
            window.read(nullptr, 0);
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    test::throw_fatal_errors();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size < 2 || size > (1u << 20)) return 0;
    // The first byte claims a few more bytes than there are, as a window past a short file would.
    const u64 slack = data[0] & 3;
    const u64 second_base = data[1] % size;
    // The object table grows by a pointer per one-byte step and doubles; fresh arrays take room
    // for 10 elements. Anything beyond is an allocation the data cannot back.
    test::BoundedAllocator a(32 * size + 256);
    try {
        SharedPtr<InputBuffer> buffer = make_shared<MemoryInputBuffer>(a, data + 2, u32(size - 2));
        InputArchive archive(buffer, 0, size - 2 + slack, a);
        InputArchive window(buffer, second_base, size - second_base, a);
        buffer.release();
        run(archive, window, a);
    } catch (const test::FatalError &) {
        error_handler::reset_for_tests();
    }
    if (a.live != 0) __builtin_trap();
    return 0;
}
