// Reads arbitrary bytes as a segment-compressed stream and reads it through. Invalid data must end
// in the reader's fatal paths (the exit hook turns them into an exception here), never in a hang, an
// out-of-bounds access, or bytes delivered that no segment decoded. The first input byte picks the
// read pattern: plain reads of varying size, or forward skips between them.
#include "foundation/io/input_archive.h"
#include "foundation/io/memory_input_buffer.h"
#include "foundation/io/segment_compressed_file_input_buffer.h"
#include "foundation/os/process.h"
#include "foundation/utility/error_handler.h"
#include "support/bounded_allocator.h"
#include "support/fuzz_fatal_error.h"

#include <cstdlib>
#include <set>

using namespace tarrowen;

namespace {

// malloc with a record of what is out, so that what a fatal error left behind can be freed.
// Decoding is bounded by the data, but a stream may claim far more than it holds.
constexpr u64 MAX_READ = 4u << 20;

void run(InputArchive &source, Allocator &a, u8 pattern) {
    SharedPtr<InputBuffer> buffer = make_shared<SegmentCompressedFileInputBuffer>(a, source, a);
    const u64 size = buffer->size < MAX_READ ? buffer->size : MAX_READ;
    InputArchive data(static_cast<SharedPtr<InputBuffer> &&>(buffer), 0, size, a);
    static u8 sink[70000];
    const u32 step = 1 + (pattern & 0x3F) * 1097;
    while (data.remaining() > 0) {
        const u32 n = data.remaining() < step ? u32(data.remaining()) : step;
        if (pattern & 0x80)
            data.skip(n / 2);
        else
            data.read(sink, n);
        if (data.remaining() && (pattern & 0x80)) data.read(sink, 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    test::throw_fatal_errors();
    os::set_message_box_hook([](const char *, const char *, u32) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    test::BoundedAllocator a(1u << 20);
    bool fatal = false;
    try {
        InputArchive source(make_shared<MemoryInputBuffer>(a, data + 1, u32(size - 1)), 0, size - 1, a);
        run(source, a, data[0]);
    } catch (const test::FatalError &) {
        // Constructors left by the exception cannot give back what they took.
        error_handler::reset_for_tests();
        fatal = true;
    }
    if (!fatal && a.live != 0) __builtin_trap();
    a.free_all();
    return 0;
}
