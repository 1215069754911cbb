#pragma once

#include "foundation/types.h"

namespace tarrowen {

// A view into a compiled constant configuration (see make_const_config.h): the block, the item's
// constant type and its value word. Items are plain values; reading them never allocates.
struct ConstConfigItem {
    enum Type : u32 {
        NIL = 0,
        BOOL = 1,
        INTEGER = 2,
        FLOAT = 3,  // the word holds the float's bits
        STRING = 4, // the word is the offset of a zero-terminated text
        ARRAY = 5,  // offset of {u32 element type, u32 count, count words}
        OBJECT = 6, // offset of {i32 count, count x {u32 key text offset, u32 type, u32 word}}
    };

    // The block's root item: the words at offsets 0 and 4.
    static ConstConfigItem root(const void *block);

    // The first member whose key equals the text byte for byte; the nil item when there is none or
    // when this is not an object.
    ConstConfigItem operator[](const char *key) const;

    bool is_nil() const { return type == NIL; }
    // The payload when the type matches, else false, 0, 0.0 or "".
    bool to_bool() const { return type == BOOL && value != 0; }
    i32 to_integer() const { return type == INTEGER ? i32(value) : 0; }
    float to_float() const;
    const char *c_str() const;

    // Elements of an array, members of an object; 0 for other types.
    u32 size() const;
    // Element `index` of an array, under the array's one element type.
    ConstConfigItem element(u32 index) const;
    // Member `index` of an object, in key order.
    const char *member_key(u32 index) const;
    ConstConfigItem member(u32 index) const;

    const void *block; // null for the nil item
    u32 type;
    u32 value;
};

} // namespace tarrowen
