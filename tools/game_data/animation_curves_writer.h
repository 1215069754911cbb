#pragma once

#include "engine/animation/animation_curve.h"
#include "game_data/engine_names.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace game_data {

// One curve of a compiled "animation_curves" resource. Each key is its time followed by its value
// words; `padding` bytes follow every key, as a compiler may align them.
struct CurveFixture {
    std::string object;
    std::string parameter;
    std::vector<i8> types;
    std::vector<std::vector<float>> keys;
    u32 padding = 0;
};

// The resource bytes: header, entries, then each curve's keys in curve order.
inline std::string write_animation_curves(const std::vector<CurveFixture> &curves) {
    std::string out(sizeof(AnimationCurvesHeader) + curves.size() * sizeof(AnimationCurveEntry), '\0');
    const AnimationCurvesHeader header = {animation_curve::RESOURCE_TAG, u32(curves.size())};
    memcpy(&out[0], &header, sizeof header);
    for (size_t i = 0; i < curves.size(); ++i) {
        const CurveFixture &c = curves[i];
        u32 words = 1;
        for (i8 t : c.types)
            words += animation_curve::value_words(t);
        AnimationCurveEntry e = {};
        e.object = IdString32(c.object.c_str()).id();
        e.parameter = IdString32(c.parameter.c_str()).id();
        e.key_offset = u32(out.size());
        e.key_count = u32(c.keys.size());
        e.key_stride = words * 4 + c.padding;
        e.value_count = u32(c.types.size());
        for (size_t v = 0; v < c.types.size() && v < 4; ++v)
            e.value_types[v] = c.types[v];
        memcpy(&out[sizeof header + i * sizeof e], &e, sizeof e);
        for (const std::vector<float> &key : c.keys) {
            std::string bytes(e.key_stride, '\0');
            memcpy(&bytes[0], key.data(), std::min<size_t>(key.size() * 4, bytes.size()));
            out += bytes;
        }
    }
    return out;
}

// The bytes in a 16-aligned block of exactly their size, as the loader hands them out.
struct CurvesBlock {
    explicit CurvesBlock(const std::string &bytes) : size(bytes.size()) {
        // Exactly the size, so that the address sanitizer sees a read past the end.
        if (posix_memalign(&data, 16, bytes.size() ? bytes.size() : 1) != 0) abort();
        memcpy(data, bytes.data(), bytes.size());
    }
    ~CurvesBlock() { free(data); }
    CurvesBlock(const CurvesBlock &) = delete;
    CurvesBlock &operator=(const CurvesBlock &) = delete;

    void *data;
    size_t size;
};

} // namespace game_data
