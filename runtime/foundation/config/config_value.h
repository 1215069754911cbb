#pragma once

#include "foundation/collection/dynamic_string.h"

namespace tarrowen {

template <typename K, typename V, typename Less> class BTreeMap;
struct StringLess;

// A dynamic settings value: nil, bool, integer, float, string, array or object, nested to any
// depth. A value owns its payload, allocated from the value's allocator.
//
// Scalars keep the allocator they were made with beside their number, so that a value that held a
// number can still become a string, array or object; `allocator` reports none for them all the
// same, and `reset` of a scalar leaves nil without one.
struct ConfigValue {
    enum Type : u32 {
        NIL = 0,
        BOOL = 1,
        INTEGER = 2,
        FLOAT = 3,
        STRING = 4,
        BYTE_STRING = 5, // a second string kind, stored like STRING; nothing makes one
        ARRAY = 6,
        OBJECT = 7,
    };
    enum : u32 { TYPE_MASK = 7 };

    using Object = BTreeMap<DynamicString, ConfigValue, StringLess>;

    // A position among an object's members, in key order. Non-objects have only the null end.
    struct Iterator {
        const DynamicString &key() const;
        ConfigValue &value() const;
        Iterator &operator++();
        bool operator==(const Iterator &o) const { return node == o.node && index == o.index; }
        bool operator!=(const Iterator &o) const { return !(*this == o); }

        void *node;
        u32 index;
    };

    // Nil without allocator: it can hold scalars, but nothing made from an allocator.
    ConfigValue() : _flags(NIL), _number{}, _payload{nullptr} {}
    explicit ConfigValue(Allocator &a) : _flags(NIL), _number{}, _payload{&a} {}
    // A deep copy on the source's allocator.
    ConfigValue(const ConfigValue &other);
    // A deep copy on this value's allocator (the source's, when this value has none).
    ConfigValue &operator=(const ConfigValue &other);
    ~ConfigValue() { reset(); }

    Type type() const { return Type(_flags & TYPE_MASK); }
    bool is_nil() const { return type() == NIL; }
    // Nil: the allocator it holds; strings, arrays, objects: their record's; scalars: none.
    Allocator *allocator() const;
    // Frees the payload and leaves nil with the allocator `allocator` gave.
    void reset();
    // Exchanges everything, allocators included.
    void swap(ConfigValue &other);

    void set_bool(bool b);
    void set_integer(i32 i);
    void set_float(float f);
    // A copy of the text (null: the empty string); returns the stored characters.
    const char *set_string(const char *text);
    // A copy of `length` bytes, which may hold zeros.
    const char *set_string(const char *bytes, u32 length);

    // The payload when the type matches, else false, 0, 0.0 or "".
    bool to_bool() const { return type() == BOOL && _number.b; }
    i32 to_integer() const { return type() == INTEGER ? _number.i : 0; }
    float to_float() const { return type() == FLOAT ? _number.f : 0.0f; }
    const char *c_str() const;

    // Arrays. A value that is not an array becomes an empty one first.
    void make_array();
    u32 size() const; // elements of an array; 0 for every other type
    // Grows the array to index + 1 elements when needed.
    ConfigValue &at(u32 index);
    ConfigValue &push_back();
    void resize(u32 n);
    // Read-only: the element, or the shared empty value.
    const ConfigValue &element(u32 index) const;

    // Objects. A value that is not an object becomes an empty one first.
    void make_object();
    // Finds or inserts the member.
    ConfigValue &operator[](const char *key);
    Iterator find(const char *key) const;
    // Read-only: the member, or the shared empty value.
    const ConfigValue &get(const char *key) const;
    bool remove(const char *key);
    Iterator begin() const;
    Iterator end() const;
    // Returns the member that followed the erased one.
    Iterator erase(Iterator it);

    u32 _flags; // low 3 bits: the type; the rest is left to the owner
    union {
        bool b;
        i32 i;
        float f;
    } _number;
    union {
        Allocator *allocator; // nil and scalars
        DynamicString *string;
        Array<ConfigValue> *array;
        Object *object;
    } _payload;

private:
    // The allocator new payloads come from: a scalar's kept one, or `allocator`.
    Allocator *home_allocator() const;
    void set_type(Type t) { _flags = (_flags & ~TYPE_MASK) | t; }
    // Resets and leaves nil with the home allocator, which must exist when `needed`.
    Allocator *clear_for(bool needed);
};

namespace config {
// The shared nil value without allocator that read-only lookups return; never modify it.
const ConfigValue &empty_value();
} // namespace config

} // namespace tarrowen
