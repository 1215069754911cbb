// Decoding of compressed stream segments: SegmentInflater beside zlib's inflate (as a reader that
// streams each segment through a fresh z_stream does) on the same segments.
#include "bench_ratio.h"
#include "malloc_allocator.h"

#include "foundation/io/segment_compression.h"
#include "foundation/io/segment_inflater.h"
#include "foundation/memory/allocator.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <zlib.h>

using namespace tarrowen;
using bench_support::MallocAllocator;
using segment_compression::COMPRESS_BUFFER_SIZE;

namespace {

// Data shaped like compiled resources: a name table of repeated words, vertex positions of a
// smooth surface in floats, and triangle indices; a little over 2:1 at level 6, as the writer uses.
std::vector<u8> resource_like_bytes(size_t segments) {
    // The seed is fixed, so every run compresses and decodes the same bytes.
    std::mt19937 random(7);
    std::vector<u8> out;
    const char *words[] = {"unit",  "mesh", "material", "_lod",    "bone",   "physics",
                           "actor", "node", "texture",  "diffuse", "normal", "_",
                           "0",     "1",    "2",        "3",       "/",      "level"};
    // Each round adds about 400 words, 1500 positions of 12 bytes (18000 bytes) and 3000 indices
    // of 2 bytes (6000 bytes), until the requested length is reached or passed.
    while (out.size() < segments * COMPRESS_BUFFER_SIZE) {
        for (int i = 0; i < 400; ++i) {
            const char *w = words[random() % (sizeof words / sizeof *words)];
            out.insert(out.end(), w, w + strlen(w));
            if (random() % 4 == 0) out.push_back('\0');
        }
        for (int i = 0; i < 1500; ++i) {
            float v[3] = {float(i % 40) * 0.25f, std::sin(float(i) * 0.01f) * 3.0f,
                          float(i / 40) * 0.25f + float(random() % 8) * 0.001f};
            const u8 *b = reinterpret_cast<const u8 *>(v);
            out.insert(out.end(), b, b + sizeof v);
        }
        for (u16 i = 0; i < 3000; ++i) {
            // Neighbouring triangles get similar but not equal indices: i = 7 gives 2 + 40, or 43
            // with the random bit. The largest possible value is 999 + 80 + 1 = 1080, so the cast
            // to u16 loses nothing, and the low byte is stored first.
            u16 index = u16(i / 3 + (i % 3) * 40 + random() % 2);
            out.push_back(u8(index));
            out.push_back(u8(index >> 8));
        }
    }
    // Whole rounds overshoot the target. The cut back to an exact multiple lets the caller slice
    // full segments without reading past the end.
    out.resize(segments * COMPRESS_BUFFER_SIZE);
    return out;
}

// Each entry of `stored` is a complete zlib stream of one segment, and `stored_bytes` is the sum
// of their sizes.
struct Segments {
    std::vector<std::vector<u8>> stored;
    size_t stored_bytes = 0;
};

const Segments &segments() {
    // Built on the first call and then shared. Both benchmarks call this before their timed loop,
    // so the compression is not measured.
    static Segments s = [] {
        Segments out;
        std::vector<u8> raw = resource_like_bytes(32);
        for (size_t at = 0; at < raw.size(); at += COMPRESS_BUFFER_SIZE) {
            // compressBound gives the worst-case size, so the output always fits. `n` goes in as
            // the capacity and comes back as the size used, to which the vector is then cut.
            std::vector<u8> c(compressBound(COMPRESS_BUFFER_SIZE));
            uLongf n = uLongf(c.size());
            compress2(c.data(), &n, raw.data() + at, COMPRESS_BUFFER_SIZE, 6);
            c.resize(n);
            out.stored_bytes += n;
            out.stored.push_back(std::move(c));
        }
        std::printf("%zu segments, %.2f stored / decoded\n", out.stored.size(),
                    double(out.stored_bytes) / double(raw.size()));
        return out;
    }();
    return s;
}

void ours(benchmark::State &state) {
    const Segments &s = segments();
    MallocAllocator a;
    // One inflater serves all iterations, so its set-up stays out of the timing, whereas `zlib`
    // below pays for inflateInit and inflateEnd on each segment.
    SegmentInflater inflater(a);
    std::vector<u8> out(COMPRESS_BUFFER_SIZE);
    size_t i = 0;
    for (auto _ : state) {
        const std::vector<u8> &c = s.stored[i++ % s.stored.size()];
        if (inflater.inflate(c.data(), u32(c.size()), out.data()) != Z_STREAM_END) state.SkipWithError("bad");
        benchmark::DoNotOptimize(out.data());
    }
    // Counts decoded bytes, not stored ones, so the rate does not depend on the compression ratio.
    state.SetBytesProcessed(i64(state.iterations()) * COMPRESS_BUFFER_SIZE);
}

void zlib(benchmark::State &state) {
    const Segments &s = segments();
    std::vector<u8> out(COMPRESS_BUFFER_SIZE);
    size_t i = 0;
    for (auto _ : state) {
        const std::vector<u8> &c = s.stored[i++ % s.stored.size()];
        // The zeroed struct leaves the allocation callbacks null, which makes inflateInit use
        // zlib's default allocator.
        z_stream z = {};
        inflateInit(&z);
        z.next_in = const_cast<u8 *>(c.data());
        z.avail_in = u32(c.size());
        z.next_out = out.data();
        // The output room is exactly one decoded segment, and the whole input is supplied, so a
        // single inflate call can reach Z_STREAM_END.
        z.avail_out = COMPRESS_BUFFER_SIZE;
        if (inflate(&z, Z_NO_FLUSH) != Z_STREAM_END) state.SkipWithError("bad");
        // Releases the state inflateInit allocated; without it each iteration would leak.
        inflateEnd(&z);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(i64(state.iterations()) * COMPRESS_BUFFER_SIZE);
}

} // namespace

int main(int argc, char **argv) {
    benchmark::RegisterBenchmark("segment/ours", ours);
    benchmark::RegisterBenchmark("segment/zlib", zlib);
    return bench_ratio::main(argc, argv);
}
