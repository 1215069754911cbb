#pragma once

#include "foundation/memory/allocator.h"

namespace tarrowen {

// The engine's shared pointer: the object and its reference count both come from `allocator`, and
// the last release destroys the object through its (virtual) destructor and frees both. The count
// is a plain integer: a holder and its copies live on one thread at a time.
template <typename T> struct SharedPtr {
    SharedPtr() : object(nullptr), allocator(nullptr), count(nullptr) {}
    // Adopts one reference that the caller already counted.
    SharedPtr(T *object, Allocator *allocator, u32 *count)
        : object(object), allocator(allocator), count(count) {}
    SharedPtr(const SharedPtr &other) : object(other.object), allocator(other.allocator), count(other.count) {
        if (count) ++*count;
    }
    SharedPtr(SharedPtr &&other) : object(other.object), allocator(other.allocator), count(other.count) {
        other.object = nullptr;
        other.allocator = nullptr;
        other.count = nullptr;
    }
    // From a pointer to a derived type.
    template <typename U>
    SharedPtr(SharedPtr<U> &&other) : object(other.object), allocator(other.allocator), count(other.count) {
        other.object = nullptr;
        other.allocator = nullptr;
        other.count = nullptr;
    }
    SharedPtr &operator=(const SharedPtr &other) {
        if (this == &other) return *this;
        if (other.count) ++*other.count;
        release();
        object = other.object;
        allocator = other.allocator;
        count = other.count;
        return *this;
    }
    SharedPtr &operator=(SharedPtr &&other) {
        if (this == &other) return *this;
        release();
        object = other.object;
        allocator = other.allocator;
        count = other.count;
        other.object = nullptr;
        other.allocator = nullptr;
        other.count = nullptr;
        return *this;
    }
    ~SharedPtr() { release(); }

    T *operator->() const { return object; }
    T &operator*() const { return *object; }
    explicit operator bool() const { return object != nullptr; }

    // Drops this holder's reference; the last one destroys the object. The holder is null after.
    void release() {
        if (count && --*count == 0) {
            object->~T();
            allocator->deallocate(const_cast<void *>(static_cast<const void *>(object)));
            allocator->deallocate(count);
        }
        object = nullptr;
        allocator = nullptr;
        count = nullptr;
    }

    T *object;
    Allocator *allocator;
    u32 *count;
};

// Constructs a T (alignment 8) and its count (alignment 4) from the allocator, holding one reference.
template <typename T, typename... Args> SharedPtr<T> make_shared(Allocator &a, Args &&...args) {
    T *object = new (a.allocate(sizeof(T), alignof(T) > 8 ? u32(alignof(T)) : 8).pointer)
        T(static_cast<Args &&>(args)...);
    u32 *count = static_cast<u32 *>(a.allocate(sizeof(u32), 4).pointer);
    *count = 1;
    return SharedPtr<T>(object, &a, count);
}

} // namespace tarrowen
