/*
 * Stores elements in one block taken from an allocator, with separate counts of used and available
 * slots. Growth funnels through set_capacity, which copies the bytes to a new block and frees the
 * old one, so pointers into the array go stale whenever the capacity changes. Slots past the size
 * hold no live element: resize constructs and destroys at that boundary, while insertion and
 * erasure shift raw bytes and then adjust the size. The fields are public, and other containers
 * work on them directly.
 */
#pragma once

#include "foundation/memory/allocator.h"

#include <cstring>
#include <type_traits>

namespace tarrowen {

namespace array_detail {
// Doubling plus 10 keeps repeated growth rare and starts an empty array at 10 slots; a larger
// request wins. From 10 slots, a need of 12 gives 30 and a need of 50 gives 50.
inline u32 grown_capacity(u32 capacity, u32 needed) {
    u32 doubled = 2 * capacity + 10;
    return doubled > needed ? doubled : needed;
}
} // namespace array_detail

// The engine's growable array. Elements are relocated by byte copy (no element holds a pointer
// into itself), and new elements that are containers are bound to the array's allocator.
template <typename T> struct Array {
    explicit Array(Allocator &a) : _size(0), _capacity(0), _data(nullptr), _allocator(&a) {}
    ~Array() {
        // set_capacity(0) destroys the elements through resize before it gives back the block.
        if (_capacity) set_capacity(0);
    }
    // The copy shares the source's allocator; plain assignment keeps the target's own.
    Array(const Array &other) : _size(0), _capacity(0), _data(nullptr), _allocator(other._allocator) {
        *this = other;
    }
    Array &operator=(const Array &other) {
        if (this == &other) return *this;
        resize(other._size);
        if constexpr (std::is_trivially_copyable_v<T>) {
            if (_size) memcpy((void *)_data, (const void *)other._data, sizeof(T) * _size);
        } else {
            for (u32 i = 0; i < _size; ++i)
                _data[i] = other._data[i];
        }
        return *this;
    }

    static constexpr u32 block_alignment() { return alignof(T) < 4 ? 4 : u32(alignof(T)); }

    u32 size() const { return _size; }
    u32 capacity() const { return _capacity; }
    bool empty() const { return _size == 0; }
    T *data() { return _data; }
    const T *data() const { return _data; }
    Allocator &allocator() const { return *_allocator; }
    T &operator[](u32 i) { return _data[i]; }
    const T &operator[](u32 i) const { return _data[i]; }
    T *begin() { return _data; }
    T *end() { return _data + _size; }
    const T *begin() const { return _data; }
    const T *end() const { return _data + _size; }
    T &front() { return _data[0]; }
    T &back() { return _data[_size - 1]; }

    void set_capacity(u32 n) {
        if (n == _capacity) return;
        // Surplus elements are destroyed while their block still exists; the survivors then move
        // as bytes, so no destructor runs on the old copies.
        if (n < _size) resize(n);
        T *block = nullptr;
        u32 new_capacity = 0;
        if (n) {
            MemoryBlock b = _allocator->allocate(u64(n) * sizeof(T), block_alignment());
            block = static_cast<T *>(b.pointer);
            // An allocator that reports a larger block adds slots: 64 bytes for 12 four-byte
            // elements give a capacity of 16.
            new_capacity = b.size ? u32(b.size / sizeof(T)) : n;
            if (_size) memcpy((void *)block, (const void *)_data, sizeof(T) * _size);
        }
        _allocator->deallocate(_data);
        _data = block;
        _capacity = new_capacity;
    }

    void grow(u32 n) { set_capacity(array_detail::grown_capacity(_capacity, n)); }
    void reserve(u32 n) {
        if (n > _capacity) set_capacity(n);
    }

    void resize(u32 n) {
        if (n > _capacity) grow(n);
        while (_size < n) {
            construct_default(_data + _size);
            ++_size;
        }
        while (_size > n) {
            --_size;
            _data[_size].~T();
        }
    }

    void clear() { resize(0); }

    void push_back(const T &value) {
        if (_size + 1 > _capacity) {
            // The value may live in this array's block, which growing frees.
            if (&value >= _data && &value < _data + _size) {
                // The index outlives the old block; after growing, it finds the value's relocated
                // bytes.
                u32 index = u32(&value - _data);
                set_capacity(2 * _capacity + 10);
                construct_copy(_data + _size, _data[index]);
                ++_size;
                return;
            }
            set_capacity(2 * _capacity + 10);
        }
        construct_copy(_data + _size, value);
        ++_size;
    }

    // A default element added at the end (growing as push_back does), to be filled in place: a
    // pushed copy of a freshly built struct is read back from the stack before its stores land.
    T &append() {
        if (_size + 1 > _capacity) set_capacity(2 * _capacity + 10);
        construct_default(_data + _size);
        return _data[_size++];
    }

    // The array must not be empty, or _size wraps below zero.
    void pop_back() {
        --_size;
        _data[_size].~T();
    }

    T *insert(T *position, const T &value) {
        u32 index = u32(position - _data);
        if (&value >= _data && &value < _data + _size) {
            T copy = value; // growing or shifting would move the value under us
            return insert(_data + index, copy);
        }
        if (_size + 1 > _capacity) set_capacity(2 * _capacity + 10);
        return insert_at(index, value);
    }

    // Byte arrays: inserts [first, last) before the position. The range lies outside the array.
    T *insert(T *position, const T *first, const T *last) {
        static_assert(std::is_trivially_copyable_v<T>, "range insert is for plain data");
        u32 index = u32(position - _data);
        u32 count = u32(last - first);
        if (!count) return position; // an array without a block has no bytes to move
        if (_size + count > _capacity) grow(_size + count);
        // Opening 3 slots at index 2 of 5 elements moves the last 3 from index 2 to index 5.
        memmove((void *)(_data + index + count), (const void *)(_data + index), sizeof(T) * (_size - index));
        if (count) memcpy((void *)(_data + index), (const void *)first, sizeof(T) * count);
        _size += count;
        return _data + index;
    }

    void erase(T *position) {
        u32 index = u32(position - _data);
        _data[index].~T();
        // When elements shift, a byte duplicate of the last one stays past the new size;
        // destroying it would release what the live one still owns.
        memmove((void *)(_data + index), (const void *)(_data + index + 1), sizeof(T) * (_size - index - 1));
        --_size;
    }

    void swap(Array &other) {
        exchange(_size, other._size);
        exchange(_capacity, other._capacity);
        exchange(_data, other._data);
        // The allocator travels with its block, so each block goes back to the one that gave it.
        exchange(_allocator, other._allocator);
    }

    u32 _size;
    u32 _capacity;
    T *_data;
    Allocator *_allocator;

private:
    template <typename V> static void exchange(V &a, V &b) {
        V t = a;
        a = b;
        b = t;
    }

    void construct_default(T *slot) {
        if constexpr (std::is_constructible_v<T, Allocator &>)
            new (slot) T(*_allocator);
        else
            new (slot) T{};
    }
    void construct_copy(T *slot, const T &value) {
        if constexpr (std::is_trivially_copyable_v<T>) {
            memcpy((void *)slot, (const void *)&value, sizeof(T));
        } else if constexpr (std::is_constructible_v<T, Allocator &>) {
            // Built on the array's allocator first, since a copy constructor may take the
            // source's, as DynamicString's does.
            new (slot) T(*_allocator);
            *slot = value;
        } else {
            new (slot) T(value);
        }
    }
    T *insert_at(u32 index, const T &value) {
        // The caller has made room for one more. The opened slot holds moved-out bytes, so it is
        // constructed over, not assigned to.
        memmove((void *)(_data + index + 1), (const void *)(_data + index), sizeof(T) * (_size - index));
        construct_copy(_data + index, value);
        ++_size;
        return _data + index;
    }
};

} // namespace tarrowen
