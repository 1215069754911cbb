/*
 * Keeps one untyped pointer per blob type id in three nested levels, name space, category and
 * slot, creating the first two when an insertion first needs them. Lookup and insertion split the
 * id the same way and ask the global registry for its name space, while iteration walks the map's
 * own arrays. The bulk operations are built on that iteration, so a null slot counts as absent
 * throughout.
 */
#include "wendralruntime/blob/blobtypemap.h"

#include "wendralruntime/blob/blobregistry.h"

namespace Ostra {

struct BlobTypeMapBase::CategoryEntry : HeapAllocated {
    const BlobCategory *category;
    Array<void *> objects; // one per type slot of the category
};

struct BlobTypeMapBase::NameSpaceEntry : HeapAllocated {
    const BlobNameSpace *nameSpace;
    Array<CategoryEntry *> categories; // one per category slot of the name space
};

BlobTypeMapBase::~BlobTypeMapBase() {
    for (NameSpaceEntry *ns : m_nameSpaces) {
        for (CategoryEntry *c : ns->categories)
            delete c;
        delete ns;
    }
}

BlobTypeMapBase::NameSpaceEntry *BlobTypeMapBase::FindEntry(const BlobNameSpace *nameSpace) const {
    for (NameSpaceEntry *e : m_nameSpaces)
        if (e->nameSpace == nameSpace) return e;
    return nullptr;
}

void *BlobTypeMapBase::FindRaw(BlobTypeId id) const {
    const BlobRegistry *registry = BlobRegistry::GetInstance();
    const BlobNameSpace *ns = registry ? registry->FindNameSpace(BlobNameSpaceOf(id)) : nullptr;
    const NameSpaceEntry *entry = ns ? FindEntry(ns) : nullptr;
    if (!entry) return nullptr;
    const u32 category = BlobCategoryOf(id);
    const CategoryEntry *c = category < entry->categories.GetSize() ? entry->categories[category] : nullptr;
    const u32 slot = BlobEnumOf(id);
    return c && slot < c->objects.GetSize() ? c->objects[slot] : nullptr;
}

// Replaces whatever pointer the slot held; a null object empties the slot and still returns true.
bool BlobTypeMapBase::InsertRaw(BlobTypeId id, void *object) {
    BlobRegistry *registry = BlobRegistry::GetInstance();
    const BlobNameSpace *ns = registry ? registry->FindNameSpace(BlobNameSpaceOf(id)) : nullptr;
    if (!ns) return false;
    NameSpaceEntry *entry = FindEntry(ns);
    if (!entry) {
        entry = new NameSpaceEntry;
        if (!entry) return false;
        entry->nameSpace = ns;
        // PushBack comes last, so when either step fails the entry is not yet linked into the map
        // and can be deleted here.
        if (!entry->categories.Resize(BlobNameSpace::CategoryCount) || !m_nameSpaces.PushBack(entry)) {
            delete entry;
            return false;
        }
    }
    const u32 number = BlobCategoryOf(id);
    if (number >= entry->categories.GetSize()) return false;
    // A reference into the array, so the assignment below links the new entry in place.
    CategoryEntry *&c = entry->categories[number];
    if (!c) {
        const BlobCategory *category = ns->GetCategory(number);
        if (!category) return false;
        CategoryEntry *created = new CategoryEntry;
        if (!created) return false;
        created->category = category;
        // The slot count is taken once, here. A slot beyond it is refused further down; the array
        // does not grow.
        if (!created->objects.Resize(category->GetTypeCount())) {
            delete created;
            return false;
        }
        c = created;
    }
    const u32 slot = BlobEnumOf(id);
    if (slot >= c->objects.GetSize()) return false;
    c->objects[slot] = object;
    return true;
}

void BlobTypeMapBase::InsertAll(const BlobTypeMapBase &other) {
    Iterator it(other);
    while (void *object = it.Next())
        InsertRaw(it.GetTypeId(), object);
}

bool BlobTypeMapBase::HasNoCommonType(const BlobTypeMapBase &other) const {
    Iterator it(other);
    while (it.Next())
        if (FindRaw(it.GetTypeId())) return false;
    return true;
}

void BlobTypeMapBase::ClearValues() {
    for (NameSpaceEntry *ns : m_nameSpaces)
        for (CategoryEntry *c : ns->categories)
            if (c)
                for (void *&object : c->objects)
                    object = nullptr;
}

void *BlobTypeMapBase::Iterator::Next() {
    const Array<NameSpaceEntry *> &spaces = m_map.m_nameSpaces;
    // The three positions are members, so a call resumes where the last one stopped. Each step
    // outwards must reset the inner positions, or the next name space or category would be entered
    // midway.
    for (; m_nameSpace < spaces.GetSize(); ++m_nameSpace, m_category = 0, m_slot = 0) {
        const NameSpaceEntry *ns = spaces[m_nameSpace];
        for (; m_category < ns->categories.GetSize(); ++m_category, m_slot = 0) {
            const CategoryEntry *c = ns->categories[m_category];
            if (!c) continue;
            while (m_slot < c->objects.GetSize()) {
                // Advanced before returning, so the next call starts after this slot. With a base
                // id of 1024, slot 7 yields id 1031.
                const uptr slot = m_slot++;
                if (void *object = c->objects[slot]) {
                    m_typeId = c->category->GetBaseId() + BlobTypeId(slot);
                    return object;
                }
            }
        }
    }
    m_typeId = ~BlobTypeId(0);
    // An index past any size keeps later calls returning null.
    m_nameSpace = ~uptr(0);
    return nullptr;
}

} // namespace Ostra
