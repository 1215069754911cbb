#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/containers/array.h"
#include "wendralruntime/log/log.h"

namespace Ostra {

// Items per (x, y) cell or tile index, signed on both axes: columns of x, each a run of rows of y,
// grow at either end as indices arrive. Absent items read as the default value. The items that
// GetOrCreate makes are listed in creation order and destroyed with the grid; items stored with Set
// stay the caller's.
template <typename T> class SparseCellGrid {
public:
    static constexpr i32 EmptyOrigin = 0x7fffffff;
    // An index this far from the origin of its axis is refused: it would mean an array of at least
    // 16 M pointers, which no real cell layout needs.
    static constexpr u64 MaxSlots = u64(1) << 24;

    SparseCellGrid() = default;
    SparseCellGrid(const SparseCellGrid &) = delete;
    SparseCellGrid &operator=(const SparseCellGrid &) = delete;
    ~SparseCellGrid() { Clear(); }

    T *Get(i32 x, i32 y) const {
        Column *const *column = FindSlot(m_originColumn, m_columnsAbove, m_columnsBelow, x);
        if (!column || !*column) return m_defaultValue;
        T *const *item = FindSlot((*column)->originRow, (*column)->itemsAbove, (*column)->itemsBelow, y);
        return item && *item ? *item : m_defaultValue;
    }

    // Null only when the index is refused.
    T *GetOrCreate(i32 x, i32 y) {
        T **slot = GrowSlot(x, y);
        if (!slot) return nullptr;
        if (!*slot) {
            *slot = new T();
            m_items.PushBack(*slot);
        }
        return *slot;
    }

    bool Set(i32 x, i32 y, T *item) {
        T **slot = GrowSlot(x, y);
        if (!slot) return false;
        *slot = item;
        return true;
    }

    // Every item GetOrCreate made, in creation order.
    const Array<T *> &GetItems() const { return m_items; }
    T *GetDefaultValue() const { return m_defaultValue; }
    void SetDefaultValue(T *value) { m_defaultValue = value; }

    void Clear() {
        for (T *item : m_items)
            delete item;
        m_items.ClearAndRelease();
        for (Column *c : m_columnsAbove)
            delete c;
        for (Column *c : m_columnsBelow)
            delete c;
        m_columnsAbove.ClearAndRelease();
        m_columnsBelow.ClearAndRelease();
        m_originColumn = EmptyOrigin;
    }

private:
    struct Column : HeapAllocated {
        i32 x = 0;
        i32 originRow = EmptyOrigin;
        Array<T *> itemsAbove; // rows originRow, originRow + 1, ...
        Array<T *> itemsBelow; // rows originRow - 1, originRow - 2, ...
    };

    // The slot of index i, or null when it lies outside both arrays.
    template <typename E>
    static E const *FindSlot(i32 origin, const Array<E> &above, const Array<E> &below, i32 i) {
        if (origin == EmptyOrigin) return nullptr;
        const i64 d = i64(i) - i64(origin);
        if (d >= 0) return u64(d) < above.GetSize() ? &above[uptr(d)] : nullptr;
        const u64 k = u64(-d - 1);
        return k < below.GetSize() ? &below[uptr(k)] : nullptr;
    }

    // The slot of index i, appending empty slots up to it; the first index fixes the origin.
    template <typename E> static E *GrowSlot(i32 &origin, Array<E> &above, Array<E> &below, i32 i) {
        if (origin == EmptyOrigin) origin = i;
        const i64 d = i64(i) - i64(origin);
        Array<E> &side = d >= 0 ? above : below;
        const u64 k = d >= 0 ? u64(d) : u64(-d - 1);
        if (k >= MaxSlots) {
            OSTRA_LOG_ERROR("SparseCellGrid: index %d lies %llu slots from its origin %d, the limit is %llu",
                            i, (unsigned long long)k, origin, (unsigned long long)MaxSlots);
            return nullptr;
        }
        if (k >= side.GetSize() && !side.Resize(uptr(k) + 1)) return nullptr;
        return &side[uptr(k)];
    }

    T **GrowSlot(i32 x, i32 y) {
        Column **column = GrowSlot(m_originColumn, m_columnsAbove, m_columnsBelow, x);
        if (!column) return nullptr;
        if (!*column) {
            *column = new Column();
            (*column)->x = x;
        }
        return GrowSlot((*column)->originRow, (*column)->itemsAbove, (*column)->itemsBelow, y);
    }

    i32 m_originColumn = EmptyOrigin;
    Array<Column *> m_columnsAbove; // columns m_originColumn, m_originColumn + 1, ...
    Array<Column *> m_columnsBelow; // columns m_originColumn - 1, m_originColumn - 2, ...
    T *m_defaultValue = nullptr;
    Array<T *> m_items;
};

} // namespace Ostra
