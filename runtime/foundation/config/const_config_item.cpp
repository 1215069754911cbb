#include "foundation/config/const_config_item.h"

#include <cstring>

namespace tarrowen {

namespace {

const ConstConfigItem NIL_ITEM = {nullptr, ConstConfigItem::NIL, 0};

u32 word_at(const void *block, u32 offset) {
    u32 w;
    memcpy(&w, static_cast<const char *>(block) + offset, sizeof w);
    return w;
}

const char *text_at(const void *block, u32 offset) {
    return static_cast<const char *>(block) + offset;
}

} // namespace

ConstConfigItem ConstConfigItem::root(const void *block) {
    return {block, word_at(block, 0), word_at(block, 4)};
}

ConstConfigItem ConstConfigItem::operator[](const char *key) const {
    if (type != OBJECT) return NIL_ITEM;
    i32 count = i32(word_at(block, value));
    for (i32 i = 0; i < count; ++i) {
        u32 member = value + 4 + 12 * u32(i);
        if (strcmp(text_at(block, word_at(block, member)), key) == 0)
            return {block, word_at(block, member + 4), word_at(block, member + 8)};
    }
    return NIL_ITEM;
}

float ConstConfigItem::to_float() const {
    if (type != FLOAT) return 0.0f;
    float f;
    memcpy(&f, &value, sizeof f);
    return f;
}

const char *ConstConfigItem::c_str() const {
    return type == STRING ? text_at(block, value) : "";
}

u32 ConstConfigItem::size() const {
    if (type == ARRAY) return word_at(block, value + 4);
    if (type == OBJECT) {
        i32 count = i32(word_at(block, value));
        return count > 0 ? u32(count) : 0;
    }
    return 0;
}

ConstConfigItem ConstConfigItem::element(u32 index) const {
    if (type != ARRAY || index >= size()) return NIL_ITEM;
    return {block, word_at(block, value), word_at(block, value + 8 + 4 * index)};
}

const char *ConstConfigItem::member_key(u32 index) const {
    if (type != OBJECT || index >= size()) return "";
    return text_at(block, word_at(block, value + 4 + 12 * index));
}

ConstConfigItem ConstConfigItem::member(u32 index) const {
    if (type != OBJECT || index >= size()) return NIL_ITEM;
    u32 at = value + 4 + 12 * index;
    return {block, word_at(block, at + 4), word_at(block, at + 8)};
}

} // namespace tarrowen
