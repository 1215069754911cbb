/*
 * Decodes material templates from a byte stream through a reader whose first error sticks. After
 * an error each read fails and values and counts come out as 0, so read_template can run to its
 * end and report once.
 */
#include "engine/scene/material_template.h"

#include <cstring>

namespace tarrowen {

u32 MaterialTemplate::type_size(u32 type) {
    static const u32 SIZES[] = {4, 8, 12, 16, 64, 4};
    return type < 6 ? SIZES[type] : 0;
}

bool MaterialStreamReader::read(void *out, u64 bytes) {
    if (error) return false;
    // Comparing with the bytes left avoids an overflowing sum; position never passes size, so the
    // subtraction cannot wrap.
    if (bytes > size - position) {
        error = "the stream ends early";
        return false;
    }
    if (bytes) memcpy(out, data + position, bytes);
    position += bytes;
    return true;
}

u32 MaterialStreamReader::u32_value() {
    u32 v = 0;
    read(&v, 4);
    return v;
}

u64 MaterialStreamReader::u64_value() {
    u64 v = 0;
    read(&v, 8);
    return v;
}

u32 MaterialStreamReader::count(u32 element_size, const char *what) {
    const u32 n = u32_value();
    if (error) return 0;
    // The product needs 64 bits: 0x40000000 elements of 8 bytes would wrap to 0 in 32 bits and
    // pass.
    if (u64(n) * element_size > size - position) {
        error = what;
        return 0;
    }
    return n;
}

bool MaterialStreamReader::read_template(MaterialTemplate &t) {
    t.shader32 = u32_value();
    t.shader64 = u64_value();
    // An entry takes 12 bytes in the stream, but the struct may be padded, so its fields are read
    // one by one.
    const u32 textures = count(12, "a texture count runs past the payload");
    t.textures.resize(textures);
    for (MaterialTemplateTexture &e : t.textures) {
        e.variable = u32_value();
        e.texture = u64_value();
    }
    const u32 pairs = count(8, "a pair count runs past the payload");
    t.pairs.resize(pairs);
    read(t.pairs.data(), u64(pairs) * 8);
    const u32 variables = count(20, "a variable count runs past the payload");
    t.variables.resize(variables);
    read(t.variables.data(), u64(variables) * 20);
    const u32 length = count(1, "a value blob runs past the payload");
    t.values.resize(length);
    read(t.values.data(), length);
    return !error;
}

} // namespace tarrowen
