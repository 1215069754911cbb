#pragma once

#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/containers/array.h"

namespace Ostra {

// The types of one category: one descriptor slot per enum, empty where no type has it.
class BlobCategory : public HeapAllocated {
public:
    explicit BlobCategory(BlobTypeId baseId) : m_baseId(baseId) {}

    template <typename T> void AddBlobType() { AddDescriptor(new BlobTypeDescriptor<T>()); }
    // Takes over the creation reference; replaces a descriptor of the same enum.
    void AddDescriptor(IBlobTypeDescriptor *descriptor);

    BlobTypeId GetBaseId() const { return m_baseId; }
    u32 GetTypeCount() const { return u32(m_descriptors.GetSize()); }
    IBlobTypeDescriptor *GetDescriptor(u32 enumValue) const {
        return enumValue < m_descriptors.GetSize() ? m_descriptors[enumValue].Get() : nullptr;
    }

private:
    friend class BlobCategoryBuilder;

    BlobTypeId m_baseId;
    Array<Ptr<IBlobTypeDescriptor>, StatId_BaseSystem> m_descriptors;
};

class BlobCategoryBuilder;

class BlobNameSpace : public HeapAllocated {
public:
    static constexpr u32 CategoryCount = 100;

    explicit BlobNameSpace(u32 id);
    ~BlobNameSpace();

    u32 GetId() const { return m_id; }
    BlobCategory *GetCategory(u32 category) const {
        return category < m_categories.GetSize() ? m_categories[category] : nullptr;
    }
    void AddCategory(BlobCategoryBuilder &builder);
    IBlobTypeDescriptor *GetBlobTypeDescriptor(BlobTypeId id, u32 flags) const;

private:
    u32 m_id;
    Array<BlobCategory *, StatId_BaseSystem> m_categories;
};

// The process-wide map from blob type id to descriptor. Created empty at base-system start-up,
// filled category by category, then only read (without locks) until shutdown.
class BlobRegistry : public HeapAllocated {
public:
    static void Create();
    static void Destroy();
    static BlobRegistry *GetInstance() { return s_instance; }

    // Borrowed; null when unknown. Flag bit 0 logs a missing name space or category.
    static IBlobTypeDescriptor *GetBlobTypeDescriptor(BlobTypeId id, u32 flags = 0);

    BlobNameSpace *FindNameSpace(u32 id) const;
    BlobNameSpace *GetOrCreateNameSpace(u32 id);
    uptr GetNameSpaceCount() const { return m_nameSpaces.GetSize(); }
    // Destroys every name space with its categories and descriptors; the registry stays, empty.
    void Clear();

private:
    BlobRegistry() = default;
    ~BlobRegistry();

    Array<BlobNameSpace *, StatId_BaseSystem> m_nameSpaces;

    static BlobRegistry *s_instance;
};

// Registers one category: the registry makes the category and runs DoBuild to add its types.
class BlobCategoryBuilder {
public:
    BlobCategoryBuilder(u32 nameSpace, u32 category, u32 typeCount)
        : m_nameSpace(nameSpace), m_category(category), m_typeCount(typeCount) {}
    virtual ~BlobCategoryBuilder() = default;
    virtual void DoBuild(BlobCategory &category) = 0;

    void Register();
    void Build(BlobCategory &category);

    u32 GetNameSpace() const { return m_nameSpace; }
    u32 GetCategory() const { return m_category; }

private:
    u32 m_nameSpace;
    u32 m_category;
    u32 m_typeCount;
};

inline u32 BlobNameSpaceOf(BlobTypeId id) {
    return (id >> 16) & 0xFF;
}
inline u32 BlobCategoryOf(BlobTypeId id) {
    return (id >> 8) & 0xFF;
}
inline u32 BlobEnumOf(BlobTypeId id) {
    return id & 0xFF;
}

} // namespace Ostra
