#pragma once

#include "wendralruntime/blob/blobbuilder.h"
#include "wendralruntime/blob/blobtypes.h"

namespace Ostra {

class AttributeGroup;

// A statistic group's definition, its values and its removal, for the remote viewer.

struct AttributeBlob {
    BlobArray<char> m_name;
    u32 m_kind = 0;
    u32 m_valueCount = 0;
    u32 m_legendIndex = 0; // 0xFFFFFFFF without legend; a hole's record stays all zero
};
static_assert(sizeof(AttributeBlob) == 20);

struct AttributeLegendBlob {
    BlobArray<char> m_text; // value names joined by '|'
    u32 m_index = 0;
};
static_assert(sizeof(AttributeLegendBlob) == 12);

struct AttributeGroupBlob {
    BlobArray<char> m_name;
    BlobArray<AttributeBlob> m_attributes; // one per slot, in index order
    BlobArray<AttributeLegendBlob> m_legends;
};
static_assert(sizeof(AttributeGroupBlob) == 24);

struct AttributeValuesBlob {
    BlobArray<char> m_text; // empty for numeric kinds
    BlobArray<u32> m_words;
};
static_assert(sizeof(AttributeValuesBlob) == 16);

struct AttributeGroupValuesBlob {
    BlobArray<char> m_name;
    BlobArray<AttributeValuesBlob> m_values; // one per slot, in index order
};
static_assert(sizeof(AttributeGroupValuesBlob) == 16);

struct AttributeGroupRemovalBlob {
    BlobArray<char> m_name;
    u32 m_allBits = 0xFFFFFFFFu;
};
static_assert(sizeof(AttributeGroupRemovalBlob) == 12);

// Each writes nothing past its zeroed root without a group.
class AttributeGroupBlobBuilder final : public BlobBuilder<AttributeGroupBlob> {
public:
    explicit AttributeGroupBlobBuilder(const AttributeGroup *group) : m_group(group) {}
    void DoBuild() override;

private:
    const AttributeGroup *m_group;
};

class AttributeGroupValuesBlobBuilder final : public BlobBuilder<AttributeGroupValuesBlob> {
public:
    explicit AttributeGroupValuesBlobBuilder(const AttributeGroup *group) : m_group(group) {}
    void DoBuild() override;

private:
    const AttributeGroup *m_group;
};

class AttributeGroupRemovalBlobBuilder final : public BlobBuilder<AttributeGroupRemovalBlob> {
public:
    explicit AttributeGroupRemovalBlobBuilder(const char *name) : m_name(name) {}
    void DoBuild() override;

private:
    const char *m_name;
};

} // namespace Ostra
