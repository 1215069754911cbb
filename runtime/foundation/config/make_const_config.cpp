#include "foundation/config/make_const_config.h"

#include "foundation/collection/btree_map.h"
#include "foundation/config/const_config_item.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/murmur_hash.h"

namespace tarrowen {

namespace {

class ConstConfigBuilder {
public:
    explicit ConstConfigBuilder(Allocator &a) : buffer(a), texts(a) {}

    u32 const_type(const ConfigValue &v) {
        switch (v.type()) {
        case ConfigValue::NIL:
            return ConstConfigItem::NIL;
        case ConfigValue::BOOL:
            return ConstConfigItem::BOOL;
        case ConfigValue::INTEGER:
            return ConstConfigItem::INTEGER;
        case ConfigValue::FLOAT:
            return ConstConfigItem::FLOAT;
        case ConfigValue::STRING:
            return ConstConfigItem::STRING;
        case ConfigValue::ARRAY:
            return ConstConfigItem::ARRAY;
        case ConfigValue::OBJECT:
            return ConstConfigItem::OBJECT;
        default:
            TW_ERROR("unknown type");
        }
    }

    // Appends zeroed bytes and returns their offset.
    u32 grow(u32 bytes) {
        u32 at = buffer._size;
        if (at + bytes > buffer._capacity) buffer.grow(at + bytes);
        memset(buffer._data + at, 0, bytes);
        buffer._size += bytes;
        return at;
    }

    void put(u32 at, u32 word) { memcpy(buffer._data + at, &word, sizeof word); }

    // Writes the value's word at `position` and moves the position on; records go to the end.
    void write_value(const ConfigValue &v, u32 &position, bool as_float) {
        u32 word = 0;
        switch (v.type()) {
        case ConfigValue::NIL:
            break;
        case ConfigValue::BOOL:
            word = v.to_bool();
            break;
        case ConfigValue::INTEGER:
            word = as_float ? float_bits(float(v.to_integer())) : u32(v.to_integer());
            break;
        case ConfigValue::FLOAT:
            word = float_bits(v.to_float());
            break;
        case ConfigValue::STRING:
            word = write_string(v.c_str());
            break;
        case ConfigValue::ARRAY:
            word = write_array(v);
            break;
        case ConfigValue::OBJECT:
            word = write_object(v);
            break;
        default:
            const_type(v);
        }
        put(position, word);
        position += 4;
    }

    // Texts are shared by their 64-bit id.
    u32 write_string(const char *text) {
        u32 length = u32(strlen(text));
        u64 id = murmur_hash_64(text, i32(length), 0);
        BTreeMap<u64, u32>::Iterator it = texts.find(id);
        if (it != texts.end()) return it->value;
        u32 at = grow((length + 4) & ~3u);
        memcpy(buffer._data + at, text, length);
        texts.find_or_insert(id)->value = at;
        return at;
    }

    u32 write_array(const ConfigValue &array) {
        u32 count = array.size();
        u32 element_type = count ? const_type(array.element(0)) : ConstConfigItem::NIL;
        bool as_float = false;
        for (u32 i = 0; i < count; ++i)
            as_float |= const_type(array.element(i)) == ConstConfigItem::FLOAT;
        if (as_float) element_type = ConstConfigItem::FLOAT;
        u32 at = grow(8 + 4 * count);
        put(at, element_type);
        put(at + 4, count);
        u32 position = at + 8;
        for (u32 i = 0; i < count; ++i)
            write_value(array.element(i), position, as_float);
        return at;
    }

    u32 write_object(const ConfigValue &object) {
        u32 count = object._payload.object->size();
        u32 at = grow(4 + 12 * count);
        put(at, count);
        u32 position = at + 4;
        for (ConfigValue::Iterator it = object.begin(); it != object.end(); ++it) {
            u32 key = write_string(it.key().c_str());
            put(position, key);
            put(position + 4, const_type(it.value()));
            position += 8;
            write_value(it.value(), position, false);
        }
        return at;
    }

    Array<char> buffer;
    BTreeMap<u64, u32> texts; // text id -> offset

private:
    static u32 float_bits(float f) {
        u32 bits;
        memcpy(&bits, &f, sizeof bits);
        return bits;
    }
};

} // namespace

MemoryBlock make_const_config(Allocator &a, const ConfigValue &root) {
    TempAllocator256 scratch;
    ConstConfigBuilder builder(scratch);
    builder.grow(8);
    builder.put(0, builder.const_type(root));
    u32 position = 4;
    builder.write_value(root, position, false);
    u32 size = builder.buffer.size();
    void *block = a.allocate(size, 4).pointer;
    memcpy(block, builder.buffer.data(), size);
    return {block, size};
}

} // namespace tarrowen
