/*
 * Loads keyframe curves as one flat block and samples them by object and parameter name. The block
 * is a header, a table of curve entries and the keys those entries point at by byte offset.
 * Loading checks every entry once; lookup and sampling then read without bounds tests, so they
 * must only be given a block that passed that check. Sampling finds the entry, picks the two keys
 * around the time and blends each value by its type.
 */
#include "engine/animation/animation_curve.h"

#include "foundation/collection/array.h"
#include "foundation/io/input_archive.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/math_helpers.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace tarrowen {
namespace animation_curve {

namespace {

// One time word plus, for each value, the 16 words of the largest type, a matrix. The stack
// buffers in sample rely on validate having capped value_count at MAX_VALUES.
const u32 KEY_WORDS_LIMIT = 1 + 16 * MAX_VALUES;

// The resource is read with byte copies: keys may sit at any offset the data names.
template <typename T> T read_at(const u8 *base, u64 offset) {
    T value;
    memcpy(&value, base + offset, sizeof value);
    return value;
}

u32 curve_count(const u8 *base) {
    return read_at<u32>(base, offsetof(AnimationCurvesHeader, curve_count));
}

AnimationCurveEntry entry_at(const u8 *base, u32 i) {
    return read_at<AnimationCurveEntry>(base,
                                        sizeof(AnimationCurvesHeader) + u64(i) * sizeof(AnimationCurveEntry));
}

// A linear search in table order, so the first of several equal entries wins. On failure `out`
// holds the last entry looked at, or is untouched when the table is empty.
bool find_entry(const u8 *base, IdString32 object, IdString32 parameter, AnimationCurveEntry &out) {
    const u32 n = curve_count(base);
    for (u32 i = 0; i < n; ++i) {
        out = entry_at(base, i);
        if (out.object == object.id() && out.parameter == parameter.id()) return true;
    }
    return false;
}

// Words of one key after its time.
u32 value_words_of(const AnimationCurveEntry &e) {
    u32 words = 0;
    for (u32 i = 0; i < e.value_count; ++i)
        words += value_words(e.value_types[i]);
    return words;
}

// A whole key: its time, then its value words.
void read_key(const u8 *base, const AnimationCurveEntry &e, u32 key, u32 words, float *out) {
    // The key index is widened before the multiplication, since key times stride can exceed 32
    // bits. `out` needs room for 1 + words floats.
    memcpy(out, base + e.key_offset + u64(key) * e.key_stride, (1 + words) * sizeof(float));
}

float key_time(const u8 *base, const AnimationCurveEntry &e, u32 key) {
    return read_at<float>(base, e.key_offset + u64(key) * e.key_stride);
}

float lerp(float a, float b, float s) {
    return (1.0f - s) * a + s * b;
}

// Normalised linear interpolation along the shorter arc; a zero result is the identity.
Quaternion nlerp(const Quaternion &a, const Quaternion &b, float s) {
    const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    Quaternion r;
    if (dot >= 0.0f)
        r = {a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s, a.z + (b.z - a.z) * s, a.w + (b.w - a.w) * s};
    else
        r = {(a.x + b.x) * s - a.x, (a.y + b.y) * s - a.y, (a.z + b.z) * s - a.z, (a.w + b.w) * s - a.w};
    const float length_squared = r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w;
    if (length_squared == 0.0f) return {0.0f, 0.0f, 0.0f, 1.0f};
    const float inv = 1.0f / sqrtf(length_squared);
    return {r.x * inv, r.y * inv, r.z * inv, r.w * inv};
}

// Rotation from the two matrices' rotations, translation interpolated; their scale is dropped.
void interpolate_matrix(const float *a, const float *b, float s, float *out) {
    Matrix4x4 ma, mb;
    memcpy(&ma, a, sizeof ma);
    memcpy(&mb, b, sizeof mb);
    const Quaternion q =
        nlerp(math::quaternion_from_scaled_matrix4x4(ma), math::quaternion_from_scaled_matrix4x4(mb), s);
    Matrix3x3 rotation;
    math::matrix3x3_from_quaternion(&rotation, q);
    Matrix4x4 r;
    for (int row = 0; row < 3; ++row) {
        for (int c = 0; c < 3; ++c)
            r.m[row][c] = rotation.m[row][c];
        r.m[row][3] = 0.0f;
    }
    for (int c = 0; c < 3; ++c)
        r.m[3][c] = lerp(ma.m[3][c], mb.m[3][c], s);
    r.m[3][3] = 1.0f;
    memcpy(out, &r, sizeof r);
}

} // namespace

// Strides, key sizes and the walk through a key's values all rest on these counts, so a new type
// needs its count here and a place within the type limit that validate tests.
u32 value_words(i32 type) {
    switch (type) {
    case ANIMATION_CURVE_FLOAT:
        return 1;
    case ANIMATION_CURVE_VECTOR2:
        return 2;
    case ANIMATION_CURVE_VECTOR3:
        return 3;
    case ANIMATION_CURVE_VECTOR4:
    case ANIMATION_CURVE_QUATERNION:
        return 4;
    case ANIMATION_CURVE_MATRIX4X4:
        return 16;
    default:
        return 0;
    }
}

bool validate(const void *data, u64 size) {
    const u8 *base = static_cast<const u8 *>(data);
    if (!data || size < sizeof(AnimationCurvesHeader)) return false;
    if (read_at<u32>(base, 0) != RESOURCE_TAG) return false;
    const u32 n = curve_count(base);
    // The whole entry table must fit before the loop reads from it; the 64-bit product keeps a
    // huge count from wrapping to a small size.
    if (sizeof(AnimationCurvesHeader) + u64(n) * sizeof(AnimationCurveEntry) > size) return false;
    for (u32 i = 0; i < n; ++i) {
        const AnimationCurveEntry e = entry_at(base, i);
        // The value count is capped before the type array is walked. Refusing zero keys lets
        // sample compute key_count - 1 without wrapping.
        if (e.value_count > MAX_VALUES || e.key_count == 0) return false;
        for (u32 v = 0; v < e.value_count; ++v)
            if (e.value_types[v] > ANIMATION_CURVE_QUATERNION) return false;
        // For a VECTOR3 curve this is (1 + 3) * 4 = 16 bytes. Three such keys at offset 100 with
        // stride 16 end at 100 + 2 * 16 + 16 = 148, which must not exceed the size. A single key
        // never uses its stride, so that is not tested then.
        const u64 key_bytes = (1 + u64(value_words_of(e))) * sizeof(float);
        if (e.key_count > 1 && e.key_stride < key_bytes) return false;
        // At most (2^32 - 2)(2^32 - 1) + 2^32 + 68: no overflow in 64 bits.
        if (u64(e.key_offset) + u64(e.key_count - 1) * e.key_stride + key_bytes > size) return false;
    }
    return true;
}

// On success the caller owns the returned block, which came from `allocator`; on failure the block
// is released and null returned.
void *load(void *, const IdString64 *name, InputArchive &archive, Allocator &allocator, void *) {
    const u64 size = archive.remaining();
    const char *resource = name ? name->to_string() : "";
    if (size > ~u32(0)) {
        TW_ERROR("animation_curves `%s` is damaged: it is larger than 4 GiB", resource);
        return nullptr;
    }
    // An empty archive still gets a one-byte block; validate then refuses it as shorter than the
    // header.
    void *data = allocator.allocate(size ? size : 1, 16).pointer;
    archive.read(data, u32(size));
    if (!validate(data, size)) {
        allocator.deallocate(data);
        TW_ERROR("animation_curves `%s` is damaged: a curve lies outside its %llu bytes or has an unknown "
                 "value type",
                 resource, (unsigned long long)size);
        return nullptr;
    }
    return data;
}

bool has_data(const void *resource, IdString32 object, IdString32 parameter) {
    AnimationCurveEntry e;
    return find_entry(static_cast<const u8 *>(resource), object, parameter, e);
}

void sample(const void *resource, IdString32 object, IdString32 parameter, float time, bool interpolate,
            Array<i32> &kinds, Array<float> &values) {
    const u8 *base = static_cast<const u8 *>(resource);
    // Both arrays are emptied before the lookup, so results of an earlier call are not left behind
    // when the curve is missing.
    kinds.clear();
    values.clear();
    AnimationCurveEntry e;
    if (!find_entry(base, object, parameter, e)) {
        error_handler::error(CRASH_KIND_FATAL, "runtime/engine/animation/animation_curve", __LINE__,
                             "tarrowen::animation_curve::sample",
                             "Cannot locate animation curve data for object %s, parameter %s",
                             object.to_string(), parameter.to_string());
        return;
    }
    kinds.reserve(e.value_count);
    values.reserve(16 * e.value_count);

    // The keys around the time: a time at or before the first key gives the first key, one at or
    // after the last key the last, one on an inner key that key alone.
    u32 lo = 0, hi = e.key_count - 1;
    // Needs key times in rising order. An inner lo is at or before the time and an inner hi is
    // after it. With key times 0, 1, 2, 4 and time 2.5, lo goes 0, 1, 2 while hi stays 3. A single
    // key skips the loop with lo = hi = 0.
    while (hi - lo > 1) {
        const u32 mid = (lo + hi) / 2;
        if (time >= key_time(base, e, mid))
            lo = mid;
        else
            hi = mid;
    }
    if (time > key_time(base, e, lo)) {
        if (time >= key_time(base, e, hi)) lo = hi;
    } else {
        hi = lo;
    }

    for (u32 v = 0; v < e.value_count; ++v)
        kinds.push_back(e.value_types[v]);

    const u32 words = value_words_of(e);
    float a[KEY_WORDS_LIMIT], b[KEY_WORDS_LIMIT];
    read_key(base, e, lo, words, a);
    const double gap = double(a[0]) - double(key_time(base, e, hi));
    // The gap is zero when lo and hi are the same key, so clamped times end here too. Keys no more
    // than 1e-6 apart also give the lower key, which keeps the division below away from zero; the
    // negated test catches a NaN gap as well. Values are handed out as stored, without normalising
    // quaternions or dropping a matrix's scale.
    if (!interpolate || !(fabs(gap) > 1e-6)) {
        for (u32 w = 0; w < words; ++w)
            values.push_back(a[1 + w]);
        return;
    }

    read_key(base, e, hi, words, b);
    // Here the time lies strictly between the two keys, so s stays within 0 to 1: time 2.5 between
    // keys at 2 and 4 gives 0.25.
    const float s = (time - a[0]) / (b[0] - a[0]);
    float out[16];
    // Word 0 of each key is its time, so values start at 1. Adding n after each value keeps w at
    // the same value in both keys.
    u32 w = 1;
    for (u32 v = 0; v < e.value_count; ++v) {
        const i32 type = e.value_types[v];
        const u32 n = value_words(type);
        if (type == ANIMATION_CURVE_MATRIX4X4) {
            interpolate_matrix(a + w, b + w, s, out);
        } else if (type == ANIMATION_CURVE_QUATERNION) {
            const Quaternion q =
                nlerp({a[w], a[w + 1], a[w + 2], a[w + 3]}, {b[w], b[w + 1], b[w + 2], b[w + 3]}, s);
            memcpy(out, &q, sizeof q);
        } else {
            for (u32 k = 0; k < n; ++k)
                out[k] = lerp(a[w + k], b[w + k], s);
        }
        for (u32 k = 0; k < n; ++k)
            values.push_back(out[k]);
        w += n;
    }
}

} // namespace animation_curve
} // namespace tarrowen
