#pragma once

#include "foundation/types.h"
#include "foundation/utility/id_string.h"

namespace tarrowen {

class Allocator;
struct InputArchive;
template <typename T> struct Array;

// An "animation_curves" resource, read in place:
//   u32 tag (0x399D3DD3), u32 curve count C, C x AnimationCurveEntry,
// then the keys wherever the entries point. A key is an f32 time followed by its values, each a
// run of f32 words whose length its value type gives.
struct AnimationCurvesHeader {
    u32 tag;
    u32 curve_count;
};

struct AnimationCurveEntry {
    u32 object;    // IdString32 of the object name
    u32 parameter; // IdString32 of the parameter name
    u32 reserved;
    u32 key_offset; // from the first byte of the resource
    u32 key_count;  // at least 1
    u32 key_stride; // bytes from one key to the next
    u32 value_count;
    i8 value_types[4]; // AnimationCurveValueType; the first value_count are used
};
static_assert(sizeof(AnimationCurveEntry) == 32);

// A negative type stands for no value: it has no words.
enum AnimationCurveValueType : i32 {
    ANIMATION_CURVE_FLOAT = 0,
    ANIMATION_CURVE_VECTOR2 = 1,
    ANIMATION_CURVE_VECTOR3 = 2,
    ANIMATION_CURVE_VECTOR4 = 3,
    ANIMATION_CURVE_MATRIX4X4 = 4,  // 16 words, row by row
    ANIMATION_CURVE_QUATERNION = 5, // x, y, z, w
};

namespace animation_curve {

enum : u32 { RESOURCE_TAG = 0x399D3DD3, MAX_VALUES = 4 };

// Words of one value of the type; 0 for a negative type and for codes outside the set.
u32 value_words(i32 type);

// The resource comes from disk: true only when every entry's keys lie inside the `size` bytes, its
// value count and types are known, and its stride holds a whole key. The readers below assume
// data that passed.
bool validate(const void *data, u64 size);

// The resource type's load callback: the compiled bytes in one block from `allocator`. Bytes that do
// not validate are a fatal error naming the resource.
void *load(void *user_data, const IdString64 *name, InputArchive &archive, Allocator &allocator,
           void *context);

// True when an entry names (object, parameter).
bool has_data(const void *resource, IdString32 object, IdString32 parameter);

// The curve's value types and value words at `time`: between the keys around it when
// `interpolate` is set and their times differ, else the key at or before it (the first key for
// earlier times). Both arrays are emptied first. A missing curve is a fatal error; ask `has_data`.
void sample(const void *resource, IdString32 object, IdString32 parameter, float time, bool interpolate,
            Array<i32> &kinds, Array<float> &values);

} // namespace animation_curve
} // namespace tarrowen
