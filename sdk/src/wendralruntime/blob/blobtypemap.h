#pragma once

#include "wendralruntime/blob/blobarray.h"
#include "wendralruntime/containers/array.h"

namespace Ostra {

class BlobCategory;
class BlobNameSpace;

// One pointer per blob type id, laid out like the registry's name spaces and categories. It takes
// no references, and must be destroyed before the registry it mirrors.
class BlobTypeMapBase {
public:
    BlobTypeMapBase() = default;
    BlobTypeMapBase(const BlobTypeMapBase &) = delete;
    BlobTypeMapBase &operator=(const BlobTypeMapBase &) = delete;
    ~BlobTypeMapBase();

    void *FindRaw(BlobTypeId id) const;
    // False when the id's name space or category is not registered.
    bool InsertRaw(BlobTypeId id, void *object);
    void InsertAll(const BlobTypeMapBase &other);
    bool HasNoCommonType(const BlobTypeMapBase &other) const;
    // Every pointer becomes null; the entries stay.
    void ClearValues();

    // Walks the non-null pointers in name-space, category and slot order.
    class Iterator {
    public:
        explicit Iterator(const BlobTypeMapBase &map) : m_map(map) {}
        // The next pointer, or null after the last one (the type id then has all bits set).
        void *Next();
        BlobTypeId GetTypeId() const { return m_typeId; }

    private:
        const BlobTypeMapBase &m_map;
        uptr m_nameSpace = 0;
        uptr m_category = 0;
        uptr m_slot = 0;
        BlobTypeId m_typeId = 0;
    };

private:
    struct CategoryEntry;
    struct NameSpaceEntry;

    NameSpaceEntry *FindEntry(const BlobNameSpace *nameSpace) const;

    Array<NameSpaceEntry *> m_nameSpaces;
};

template <typename T> class BlobTypeMap : public BlobTypeMapBase {
public:
    T *Find(BlobTypeId id) const { return static_cast<T *>(FindRaw(id)); }
    bool Insert(BlobTypeId id, T *object) { return InsertRaw(id, object); }

    class Iterator {
    public:
        explicit Iterator(const BlobTypeMap &map) : m_it(map) {}
        T *Next() { return static_cast<T *>(m_it.Next()); }
        BlobTypeId GetTypeId() const { return m_it.GetTypeId(); }

    private:
        BlobTypeMapBase::Iterator m_it;
    };
};

} // namespace Ostra
