#pragma once

#include "foundation/collection/array.h"

namespace tarrowen {

struct MaterialTemplateTexture {
    u32 variable; // IdString32
    u64 texture;  // IdString64 of the texture resource; 0 = none
};

struct MaterialPair {
    u32 key, value;
};

struct MaterialVariable {
    u32 type;   // ShaderVariableClass 0-5
    u32 count;  // 0 means 1
    u32 name;   // IdString32
    u32 offset; // of the value in the blob
    u32 unused;
};
static_assert(sizeof(MaterialVariable) == 20);

// The read-only description of a material as its resource holds it.
struct MaterialTemplate {
    explicit MaterialTemplate(Allocator &a)
        : textures(a), pairs(a), shader64(0), shader32(0), variables(a), values(a) {}

    // The shader's name: the upper half of the IdString64 when it is set, else the IdString32.
    u32 shader() const { return shader64 ? u32(shader64 >> 32) : shader32; }
    // Bytes of one element of a variable type; 0 for a type materials do not carry.
    static u32 type_size(u32 type);

    Array<MaterialTemplateTexture> textures;
    Array<MaterialPair> pairs;
    u64 shader64;
    u32 shader32;
    Array<MaterialVariable> variables;
    Array<u8> values;
};

// A bounded little-endian reader of material slot streams: counts and blob lengths are checked
// against what is left before anything is allocated.
struct MaterialStreamReader {
    const u8 *data;
    u64 size;
    u64 position;
    const char *error; // what went wrong first; null while all reads fit

    bool read(void *out, u64 bytes);
    u32 u32_value();
    u64 u64_value();
    // A count of elements of `element_size` bytes each, refused when they cannot all fit.
    u32 count(u32 element_size, const char *what);
    // One slot's shader, textures, pairs, variables and value blob, in stream order.
    bool read_template(MaterialTemplate &t);
};

} // namespace tarrowen
