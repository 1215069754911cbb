// Reads arbitrary bytes as an "animation_curves" resource. Whatever validates must sample every
// curve at any time without reading outside the bytes; the rest must be refused.
#include "engine/animation/animation_curve.h"
#include "foundation/collection/array.h"
#include "support/bounded_allocator.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

using namespace tarrowen;

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > (1u << 20)) return 0;
    // A block of exactly the input's size, aligned as the loader's, so that any read past the
    // end is seen.
    void *block = nullptr;
    if (posix_memalign(&block, 16, size ? size : 1) != 0) abort();
    memcpy(block, data, size);
    if (animation_curve::validate(block, size)) {
        test::BoundedAllocator a(4096);
        Array<i32> kinds(a);
        Array<float> values(a);
        AnimationCurvesHeader header;
        memcpy(&header, block, sizeof header);
        const float times[] = {-INFINITY, -1.0f, 0.0f, 0.5f, 1.0f, 1e30f, INFINITY, NAN};
        for (u32 i = 0; i < header.curve_count; ++i) {
            AnimationCurveEntry e;
            memcpy(&e, static_cast<const u8 *>(block) + sizeof header + i * sizeof e, sizeof e);
            if (!animation_curve::has_data(block, IdString32(e.object), IdString32(e.parameter)))
                __builtin_trap();
            for (float t : times) {
                for (bool interpolate : {false, true}) {
                    animation_curve::sample(block, IdString32(e.object), IdString32(e.parameter), t,
                                            interpolate, kinds, values);
                    u32 words = 0;
                    for (i32 k : kinds)
                        words += animation_curve::value_words(k);
                    if (words != values.size()) __builtin_trap();
                }
            }
        }
    }
    free(block);
    return 0;
}
