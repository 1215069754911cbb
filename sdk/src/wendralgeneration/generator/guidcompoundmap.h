#pragma once

#include "wendralgeneration/generator/guidcompound.h"
#include "wendralruntime/base/quicksort.h"
#include "wendralruntime/containers/hashtable.h"

namespace Ostra {

// Values (not owned) under the compound each of them carries (T::GetGuidCompound). A key is the
// compound's GUIDs in order and its stamp: equal GUIDs with two stamps are two keys. The values are
// kept in insertion order until GetSortedValues sorts them by compound.
template <typename T> class GuidCompoundMap : public HeapAllocated {
public:
    static GuidCompoundMap *Create() { return new GuidCompoundMap(); }
    static void Destroy(GuidCompoundMap *map) { delete map; }

    // Nothing changes when the key is present.
    void Add(T *value) {
        const Key key{value->GetGuidCompound()};
        if (m_table.Find(key)) return;
        if (!m_table.Insert(key, value)) return;
        m_values.PushBack(value);
        m_needsSorting = true;
    }

    T *Find(const GuidCompound &compound) const {
        T *const *value = m_table.Find(Key{compound});
        return value ? *value : nullptr;
    }

    const Array<T *> &GetSortedValues() {
        if (m_needsSorting && m_values.GetSize() > 0) {
            QuickSort(m_values.GetData(), 0, m_values.GetSize(), [](const T *a, const T *b) {
                return a->GetGuidCompound().IsLess(b->GetGuidCompound());
            });
            m_needsSorting = false;
        }
        return m_values;
    }

    // Forgets every key; the values' storage stays.
    void Clear() {
        m_table.Clear();
        m_values.Clear();
    }

    uptr GetCount() const { return m_values.GetSize(); }
    bool NeedsSorting() const { return m_needsSorting; }

private:
    GuidCompoundMap() = default;

    struct Key {
        GuidCompound compound;
        bool operator==(const Key &o) const {
            return compound.m_timeStamp == o.compound.m_timeStamp && compound.IsEqual(o.compound);
        }
    };
    struct KeyHasher {
        static u64 Hash(const Key &key) { return key.compound.GetHash(); }
    };

    HashTable<Key, T *, KeyHasher> m_table;
    Array<T *> m_values;
    bool m_needsSorting = true;
};

} // namespace Ostra
