// Registers arbitrary bytes as a streamed texture's streaming header (its mip table and sizes) over
// a description whose level count comes from the input, then asks for every level and runs passes
// with reads that serve zeros, come short or fail as the input says. Damaged tables must end in the
// registration's fatal error, never in a write outside the staging buffer or a leak.
#include "application/rendering/texture_streamer.h"
#include "engine/renderer/resources/dds_image.h"
#include "engine/renderer/resources/render_resource_context.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/error_handler.h"
#include "support/fuzz_fatal_error.h"

#include <cstring>

using namespace tarrowen;

namespace {

struct Reads {
    u32 short_by = 0;
    u8 fail_open = 0;
};

TextureStreamSource source_of(Reads &r) {
    TextureStreamSource s;
    s.user = &r;
    s.open = [](void *u, u64, u32, u32) { return static_cast<Reads *>(u)->fail_open ? 0u : 1u; };
    s.is_done = [](void *, u32) { return true; };
    s.read = [](void *u, u32, u32 at, void *out, u32 size) {
        const u32 cut = static_cast<Reads *>(u)->short_by;
        const u32 n = at + size > cut && cut ? (at < cut ? cut - at : 0) : size;
        memset(out, 0, n);
        return n;
    };
    s.release = [](void *, u32) {};
    return s;
}

} // namespace

// One streamer for the process, as the engine has one a render interface: the streamer is its own
// heap, and under the sanitizers each heap made and destroyed keeps some 256 KB of their memory,
// which an input a streamer would soon take past the fuzzer's memory limit. Each input leaves it
// as it found it: its texture unregistered, the staging flushed.
Reads reads;
TextureStreamer *streamer;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    memory_globals::init();
    test::throw_fatal_errors();
    streamer = new TextureStreamer(256 * 1024, 2, source_of(reads));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size < sizeof(TextureStreamingHeader) + 8) return 0;
    TextureStreamingHeader h;
    memcpy(&h, data, sizeof h);
    u32 words[2];
    memcpy(words, data + sizeof h, 8);
    Allocator &a = memory_globals::default_allocator();
    reads.short_by = words[1] & 0xFFFFF;
    reads.fail_open = u8(words[1] >> 31);
    DDSImage t(a);
    t.resource.handle = 5;
    t.mip_levels = words[0] & 15;
    TextureStreamer::Registration r;
    TextureStreamer::registration_of(h, t, r);
    RenderResourceHandleAllocator handles(a);
    RenderResourceContext context({&a, &a}, handles, nullptr);
    try {
        streamer->register_texture(r);
    } catch (const test::FatalError &) {
        error_handler::reset_for_tests();
        return 0;
    }
    streamer->request_highest_levels();
    for (int i = 0; i < 6; ++i) {
        streamer->requeue_changed();
        streamer->update(context);
        streamer->release_staging();
        context.reset();
        if (i == 3) streamer->set_requested_level(0, words[0] >> 4);
    }
    streamer->unregister_texture(5);
    streamer->flush_staging();
    return 0;
}
