/*
 * Serialises an attribute group into three blobs: its definition, its current values and the
 * notice of its removal. Each group builder copies the name, allocates an array of records and has
 * a small record builder fill the elements one at a time. DoBuild must also work when IsWriting()
 * is false: the copy and allocation calls still run then, while plain fields are left alone. Slot
 * order is the same in the definition and the values, which is how a reader pairs them.
 */
#include "wendralruntime/world/attributegroupblobs.h"

#include "wendralruntime/world/attributegroup.h"

namespace Ostra {

namespace {

// One attribute record: its name, kind, value count and legend index.
class AttributeBlobBuilder final : public BlobBuilder<AttributeBlob> {
public:
    AttributeBlobBuilder(const AttributeGroup::Attribute &attribute, u32 valueCount)
        : m_attribute(attribute), m_valueCount(valueCount) {}
    void DoBuild() override {
        AttributeBlob *root = GetRoot();
        // Comes before the IsWriting() test so that the string is handled in both cases; the plain
        // fields after the test need a root that can be written.
        CopyString(BlobField(root, &AttributeBlob::m_name), m_attribute.m_name.CStr());
        if (!IsWriting()) return;
        root->m_kind = m_attribute.m_kind;
        root->m_valueCount = m_valueCount;
        root->m_legendIndex = m_attribute.m_legend;
    }

private:
    const AttributeGroup::Attribute &m_attribute;
    u32 m_valueCount;
};

// One legend record: the value names joined by '|' and the legend's index.
class AttributeValueNamesBlobBuilder final : public BlobBuilder<AttributeLegendBlob> {
public:
    // Holds a reference only, so the legend must outlive the builder; the loop that uses it builds
    // the record at once.
    explicit AttributeValueNamesBlobBuilder(const AttributeGroup::Legend &legend) : m_legend(legend) {}
    void DoBuild() override {
        AttributeLegendBlob *root = GetRoot();
        CopyString(BlobField(root, &AttributeLegendBlob::m_text), m_legend.m_text.CStr());
        if (IsWriting()) root->m_index = m_legend.m_index;
    }

private:
    const AttributeGroup::Legend &m_legend;
};

// One value record: the row's text, then a copy of its words.
class AttributeValuesBlobBuilder final : public BlobBuilder<AttributeValuesBlob> {
public:
    explicit AttributeValuesBlobBuilder(const AttributeGroup::Values &values) : m_values(values) {}
    void DoBuild() override {
        AttributeValuesBlob *root = GetRoot();
        // The text keeps its terminating zero only when there is one: numeric rows stay empty.
        if (!m_values.m_text.IsEmpty())
            CopyString(BlobField(root, &AttributeValuesBlob::m_text), m_values.m_text.CStr());
        // Runs for text rows too, where the word count is 0.
        CopyArray(BlobField(root, &AttributeValuesBlob::m_words), m_values.m_words.GetData(),
                  u32(m_values.m_words.GetSize()));
    }

private:
    const AttributeGroup::Values &m_values;
};

} // namespace

void AttributeGroupBlobBuilder::DoBuild() {
    // Without a group the root is left as it is, before even the name is copied.
    if (!m_group) return;
    AttributeGroupBlob *root = GetRoot();
    CopyString(BlobField(root, &AttributeGroupBlob::m_name), m_group->GetName().CStr());
    const u32 count = m_group->GetAttributeCount();
    AttributeBlob *records = AllocArray(BlobField(root, &AttributeGroupBlob::m_attributes), count);
    // While writing, a null array for a nonzero count means there is nowhere to put the records.
    // When not writing, null is let through, so the loop still visits the nested strings.
    if (IsWriting() && count && !records) return;
    for (u32 i = 0; i < count; ++i) {
        const AttributeGroup::Attribute &attribute = m_group->GetAttribute(i);
        if (attribute.m_kind == AttributeGroup::Kind_None) continue; // a hole stays zero
        // The value count is taken from the row itself, not from the declaration: a text attribute
        // reports 0, and a numeric one declared with count 0 reports 1.
        AttributeBlobBuilder record(attribute, u32(m_group->GetValues(i).m_words.GetSize()));
        BuildRecordWith(record, BlobElement(records, i));
    }
    const u32 legendCount = m_group->GetLegendCount();
    AttributeLegendBlob *legends = AllocArray(BlobField(root, &AttributeGroupBlob::m_legends), legendCount);
    if (IsWriting() && legendCount && !legends) return;
    // Legends are written in index order, so an attribute's m_legendIndex is also the position in
    // this array.
    for (u32 i = 0; i < legendCount; ++i) {
        AttributeValueNamesBlobBuilder legend(m_group->GetLegend(i));
        BuildRecordWith(legend, BlobElement(legends, i));
    }
}

void AttributeGroupValuesBlobBuilder::DoBuild() {
    if (!m_group) return;
    AttributeGroupValuesBlob *root = GetRoot();
    CopyString(BlobField(root, &AttributeGroupValuesBlob::m_name), m_group->GetName().CStr());
    const u32 count = m_group->GetAttributeCount();
    AttributeValuesBlob *records = AllocArray(BlobField(root, &AttributeGroupValuesBlob::m_values), count);
    if (IsWriting() && count && !records) return;
    // Holes are not skipped here, unlike in the definition. Their rows have no text and no words,
    // so they give empty records and keep later slots at the right index.
    for (u32 i = 0; i < count; ++i) {
        AttributeValuesBlobBuilder values(m_group->GetValues(i));
        BuildRecordWith(values, BlobElement(records, i));
    }
}

void AttributeGroupRemovalBlobBuilder::DoBuild() {
    AttributeGroupRemovalBlob *root = GetRoot();
    // A null name is sent as an empty string.
    CopyString(BlobField(root, &AttributeGroupRemovalBlob::m_name), m_name ? m_name : "");
    // Guards on the root pointer, which may be null when nothing is being written.
    if (root) root->m_allBits = 0xFFFFFFFFu;
}

} // namespace Ostra
