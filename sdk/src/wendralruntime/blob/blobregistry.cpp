/*
 * Finds the descriptor of a blob type by splitting its id into name space, category and enum, one
 * byte each, and going down one level per part. Builders fill this tree: Register finds or makes
 * the name space, which creates the category and lets the builder add its types. The registry owns
 * the whole tree, so descriptors handed out are borrowed and end with Clear or Destroy.
 */
#include "wendralruntime/blob/blobregistry.h"

#include "wendralruntime/log/log.h"

namespace Ostra {

BlobRegistry *BlobRegistry::s_instance = nullptr;

void BlobCategory::AddDescriptor(IBlobTypeDescriptor *descriptor) {
    if (!descriptor) return;
    const u32 slot = BlobEnumOf(descriptor->GetBlobTypeId());
    if (slot < m_descriptors.GetSize()) m_descriptors[slot] = descriptor;
    // The slot's Ptr holds its own reference by now, so the creation reference can go. A
    // descriptor whose enum has no slot is not kept.
    descriptor->Release();
}

BlobNameSpace::BlobNameSpace(u32 id) : m_id(id) {
    m_categories.Resize(CategoryCount); // all null
}

BlobNameSpace::~BlobNameSpace() {
    // Each category releases its descriptors from the last to the first.
    for (BlobCategory *c : m_categories)
        delete c;
    m_categories.ClearAndRelease();
}

void BlobNameSpace::AddCategory(BlobCategoryBuilder &builder) {
    const u32 number = builder.GetCategory();
    if (number >= m_categories.GetSize()) {
        // A name space has slots for categories 0 to 99 only.
        OSTRA_LOG_ERROR("BlobCategory %u cannot be created in BlobNameSpace %u: categories go up to %u",
                        number, m_id, CategoryCount - 1);
        return;
    }
    if (m_categories[number]) {
        OSTRA_LOG_ERROR("BlobCategory %u is already created in BlobNameSpace %u", number, m_id);
        return;
    }
    // The inverse of the id split: name space 2 and category 5 give 131072 + 1280 = 0x20500, and
    // enum 3 is then id 0x20503.
    BlobCategory *category = new BlobCategory(m_id * 65536 + number * 256);
    if (!category) return;
    // The category is stored only after it is built, so a lookup from within DoBuild does not find
    // it yet.
    builder.Build(*category);
    m_categories[number] = category;
}

IBlobTypeDescriptor *BlobNameSpace::GetBlobTypeDescriptor(BlobTypeId id, u32 flags) const {
    const BlobCategory *category = GetCategory(BlobCategoryOf(id));
    if (!category) {
        if (flags & 1)
            OSTRA_LOG_ERROR("Cannot find BlobCategory %u in BlobNameSpace %u", BlobCategoryOf(id), m_id);
        return nullptr;
    }
    // An empty slot or an enum past the last one gives null without a log, whatever the flags.
    return category->GetDescriptor(BlobEnumOf(id));
}

BlobRegistry::~BlobRegistry() {
    Clear();
}

void BlobRegistry::Clear() {
    for (BlobNameSpace *ns : m_nameSpaces)
        delete ns;
    m_nameSpaces.ClearAndRelease();
}

void BlobRegistry::Create() {
    Destroy();
    s_instance = new BlobRegistry();
}

void BlobRegistry::Destroy() {
    delete s_instance;
    s_instance = nullptr;
}

IBlobTypeDescriptor *BlobRegistry::GetBlobTypeDescriptor(BlobTypeId id, u32 flags) {
    const BlobNameSpace *ns = s_instance ? s_instance->FindNameSpace(BlobNameSpaceOf(id)) : nullptr;
    if (!ns) {
        if (flags & 1) OSTRA_LOG_ERROR("Cannot find BlobNameSpace %u", BlobNameSpaceOf(id));
        return nullptr;
    }
    return ns->GetBlobTypeDescriptor(id, flags);
}

BlobNameSpace *BlobRegistry::FindNameSpace(u32 id) const {
    for (BlobNameSpace *ns : m_nameSpaces)
        if (ns->GetId() == id) return ns;
    return nullptr;
}

BlobNameSpace *BlobRegistry::GetOrCreateNameSpace(u32 id) {
    if (BlobNameSpace *ns = FindNameSpace(id)) return ns;
    BlobNameSpace *ns = new BlobNameSpace(id);
    if (ns && !m_nameSpaces.PushBack(ns)) {
        delete ns;
        ns = nullptr;
    }
    return ns;
}

void BlobCategoryBuilder::Register() {
    BlobRegistry *registry = BlobRegistry::GetInstance();
    if (!registry) return;
    if (BlobNameSpace *ns = registry->GetOrCreateNameSpace(m_nameSpace)) ns->AddCategory(*this);
}

void BlobCategoryBuilder::Build(BlobCategory &category) {
    // The slots must exist before DoBuild, because AddDescriptor stores nothing beyond them: a
    // type count of 3 takes enums 0 to 2.
    category.m_descriptors.Resize(m_typeCount); // new slots hold null
    DoBuild(category);
}

} // namespace Ostra
