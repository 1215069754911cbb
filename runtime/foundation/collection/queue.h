#pragma once

#include "foundation/collection/array.h"

namespace tarrowen {

// A first-in first-out ring over an Array whose size is the ring length. A full ring doubles (to at
// least 16) and moves only the elements that had wrapped to its start, so the order is kept.
// Elements stay constructed in their slots; a popped element is overwritten by a later push.
template <typename T> struct Queue {
    explicit Queue(Allocator &a) : ring(a), offset(0), count(0) {}

    u32 size() const { return count; }
    bool empty() const { return count == 0; }
    u32 ring_length() const { return ring.size(); }
    void reserve(u32 n) { ring.reserve(n); }

    T &front() { return ring[offset]; }
    // The element at queue position p (0 is the front).
    T &operator[](u32 p) { return ring[wrap(offset + p)]; }

    void push_back(const T &x) {
        if (count == ring.size()) grow();
        ++count;
        ring[wrap(offset + count - 1)] = x;
    }

    void pop_front() {
        offset = wrap(offset + 1);
        --count;
    }

    Array<T> ring;
    u32 offset; // ring index of the front element
    u32 count;

private:
    // Indices handed in stay below twice the ring length.
    u32 wrap(u32 i) const {
        const u32 n = ring.size();
        return i >= n ? i - n : i;
    }

    void grow() {
        const u32 old_length = ring.size();
        const u32 new_length = old_length * 2 > 16 ? old_length * 2 : 16;
        ring.resize(new_length);
        // The ring was full, so the wrapped part is ring indices [0, offset); it moves behind the old end.
        if constexpr (std::is_trivially_copyable_v<T>) {
            if (offset)
                memcpy((void *)(ring.data() + old_length), (const void *)ring.data(), sizeof(T) * offset);
        } else {
            // Swap bytes so that every slot keeps exactly one live object.
            for (u32 i = 0; i < offset; ++i) {
                alignas(T) unsigned char t[sizeof(T)];
                memcpy(t, (void *)&ring[i], sizeof(T));
                memcpy((void *)&ring[i], (const void *)&ring[old_length + i], sizeof(T));
                memcpy((void *)&ring[old_length + i], t, sizeof(T));
            }
        }
    }
};

} // namespace tarrowen
