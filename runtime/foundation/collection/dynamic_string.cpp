/*
 * Keeps text in a char array whose size includes the closing zero, so the setters update _size and
 * the terminator together. Lengths of incoming text come from strlen, and growth goes through the
 * array, which keeps the old bytes.
 */
#include "foundation/collection/dynamic_string.h"

namespace tarrowen {

DynamicString::DynamicString(Allocator &a) : _array(a) {
    _array.set_capacity(10);
    _array._data[0] = 0;
    _array._size = 1;
}

DynamicString::DynamicString(Allocator &a, const char *text) : _array(a) {
    u32 length = u32(strlen(text));
    _array.set_capacity(length + 1 > 10 ? length + 1 : 10);
    memcpy(_array._data, text, length + 1);
    _array._size = length + 1;
}

DynamicString::DynamicString(const DynamicString &other)
    : DynamicString(*other._array._allocator, other.c_str()) {}

DynamicString &DynamicString::operator=(const DynamicString &other) {
    if (this != &other) assign(other.c_str());
    return *this;
}

void DynamicString::assign(const char *text) {
    u32 length = u32(strlen(text));
    // Text inside this block already fits its capacity, so growing never frees the source; it may
    // overlap, hence the memmove.
    if (length + 1 > _array._capacity) _array.grow(length + 1);
    _array._size = length + 1;
    memmove(_array._data, text, length + 1);
}

void DynamicString::set_length(u32 n) {
    if (n + 1 > _array._capacity) _array.grow(n + 1);
    _array._size = n + 1;
    // Raising the length leaves the bytes after the old terminator for the caller to fill.
    _array._data[n] = 0;
}

char *DynamicString::append(const char *text) {
    u32 length = u32(strlen(text));
    u32 old_end = u32(strlen(_array._data));
    u32 new_size = _array._size + length;
    if (new_size > _array._capacity) {
        // The text may be our own; growing frees the block it lies in.
        if (text >= _array._data && text < _array._data + _array._capacity) {
            DynamicString copy(*_array._allocator, text);
            return append(copy.c_str());
        }
        _array.grow(new_size);
    }
    // Appending "cde" to "ab" takes _size from 3 to 6 and copies four bytes to offset 2, over the
    // old terminator.
    _array._size = new_size;
    _array._data[new_size - 1] = 0;
    memmove(_array._data + old_end, text, length + 1);
    return _array._data + old_end;
}

bool operator==(const DynamicString &a, const char *b) {
    return strcmp(a.c_str(), b) == 0;
}

} // namespace tarrowen
