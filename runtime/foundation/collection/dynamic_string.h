#pragma once

#include "foundation/collection/array.h"

namespace tarrowen {

// A zero-terminated string whose array size counts the terminator. A constructed string always
// owns a block, even the empty one.
struct DynamicString {
    explicit DynamicString(Allocator &a);
    DynamicString(Allocator &a, const char *text);
    DynamicString(const DynamicString &other);
    DynamicString &operator=(const DynamicString &other);
    DynamicString &operator=(const char *text) {
        assign(text);
        return *this;
    }

    void assign(const char *text);
    void set_length(u32 n);
    char *append(const char *text);

    const char *c_str() const { return _array._data; }
    char *data() { return _array._data; }
    u32 size() const { return _array._size; } // counts the terminator
    u32 length() const { return _array._size - 1; }
    u32 capacity() const { return _array._capacity; }
    bool empty() const { return _array._size <= 1; }
    Allocator &allocator() const { return *_array._allocator; }
    char &operator[](u32 i) { return _array._data[i]; }
    char operator[](u32 i) const { return _array._data[i]; }

    Array<char> _array;
};

bool operator==(const DynamicString &a, const char *b);
inline bool operator==(const DynamicString &a, const DynamicString &b) {
    return a == b.c_str();
}

} // namespace tarrowen
