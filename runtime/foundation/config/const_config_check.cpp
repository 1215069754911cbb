/*
 * Walks a settings block from its root and returns the first problem found, or null when there is
 * none. Values are dispatched by type; array and object check a record's head, claim its full
 * extent and then descend into its contents. Since a container must start at or after the end of
 * the last claimed one, records can't overlap or form a cycle, and the walk ends.
 */
#include "foundation/config/const_config_check.h"

#include "foundation/config/const_config_item.h"

#include <cstring>

namespace tarrowen {
namespace const_config {

namespace {

// The settings text nests at most 256 containers below its root object.
const u32 MAX_DEPTH = 257;

struct Walk {
    const u8 *bytes;
    u64 size;
    u64 next_record; // containers are laid out after this offset, in walk order
    const char *problem;

    u32 word(u64 at) const {
        // Copied bytewise, so the offset needs no alignment; callers have checked the bounds.
        u32 w;
        memcpy(&w, bytes + at, 4);
        return w;
    }
    bool fail(const char *what) {
        if (!problem) problem = what;
        return false;
    }
    bool text(u32 at) {
        // Offsets 0 to 7 hold the root's type and word. Texts claim nothing, so several members
        // may share one.
        if (at < 8 || at >= size) return fail("a text lies outside the block");
        if (!memchr(bytes + at, 0, size - at)) return fail("a text is not terminated inside the block");
        return true;
    }
    // Whether a container's record may start at `at` with `bytes` of head.
    bool head(u32 at, u64 bytes) {
        if (at < next_record) return fail("a record overlaps or precedes an earlier one");
        if (at > size || bytes > size - at) return fail("a record passes the end of the block");
        return true;
    }
    // Claims the record [at, at + bytes).
    bool claim(u32 at, u64 bytes) {
        // head has already shown that at is not above size, so the subtraction can't wrap.
        if (bytes > size - at) return fail("a record passes the end of the block");
        next_record = at + bytes;
        return true;
    }
    bool value(u32 type, u32 word_value, u32 depth) {
        switch (type) {
        case ConstConfigItem::NIL:
        case ConstConfigItem::BOOL:
        case ConstConfigItem::INTEGER:
        case ConstConfigItem::FLOAT:
            return true;
        case ConstConfigItem::STRING:
            return text(word_value);
        case ConstConfigItem::ARRAY:
        case ConstConfigItem::OBJECT:
            // The root enters at depth 0, so its object is walked at depth 1 and a 258th level is
            // refused.
            if (depth >= MAX_DEPTH) return fail("containers nest too deep");
            return type == ConstConfigItem::ARRAY ? array(word_value, depth + 1)
                                                  : object(word_value, depth + 1);
        default:
            return fail("a value has an unknown type");
        }
    }
    bool array(u32 at, u32 depth) {
        if (!head(at, 8)) return false;
        const u32 element_type = word(at), count = word(at + 4);
        // A count of 3 takes 8 + 12 = 20 bytes; the product is 64-bit so that a huge count can't
        // wrap to a small record.
        if (!claim(at, 8 + 4 * u64(count))) return false;
        if (element_type > ConstConfigItem::OBJECT) return fail("an array has an unknown element type");
        for (u32 i = 0; i < count; ++i)
            if (!value(element_type, word(at + 8 + 4 * u64(i)), depth)) return false;
        return true;
    }
    bool object(u32 at, u32 depth) {
        if (!head(at, 4)) return false;
        // The reader takes a negative count as no members.
        const i32 signed_count = i32(word(at));
        const u32 count = signed_count > 0 ? u32(signed_count) : 0;
        if (!claim(at, 4 + 12 * u64(count))) return false;
        for (u32 i = 0; i < count; ++i) {
            // A member is three words: the key's text offset, the value's type and the value's
            // word.
            const u64 member = at + 4 + 12 * u64(i);
            if (!text(word(member)) || !value(word(member + 4), word(member + 8), depth)) return false;
        }
        return true;
    }
};

} // namespace

const char *check(const void *block, u64 size) {
    if (!block || size < 8) return "it is shorter than its root";
    if (size > ~u32(0)) return "it is larger than 4 GiB";
    Walk w = {static_cast<const u8 *>(block), size, 8, nullptr};
    w.value(w.word(0), w.word(4), 0);
    return w.problem;
}

} // namespace const_config
} // namespace tarrowen
