#include "wendralruntime/world/attributegroupblobs.h"

#include "wendralruntime/world/attributegroup.h"

namespace Ostra {

void AttributeGroupBlobBuilder::DoBuild() {
    if (!m_group) return;
    AttributeGroupBlob *root = GetRoot();
    CopyString(BlobField(root, &AttributeGroupBlob::m_name), m_group->GetName().CStr());
    const u32 count = m_group->GetAttributeCount();
    AttributeBlob *records = AllocArray(BlobField(root, &AttributeGroupBlob::m_attributes), count);
    if (IsWriting() && count && !records) return;
    for (u32 i = 0; i < count; ++i) {
        const AttributeGroup::Attribute &attribute = m_group->GetAttribute(i);
        if (attribute.m_kind == AttributeGroup::Kind_None) continue; // a hole stays zero
        AttributeBlob *record = BlobElement(records, i);
        CopyString(BlobField(record, &AttributeBlob::m_name), attribute.m_name.CStr());
        if (!record) continue;
        record->m_kind = attribute.m_kind;
        record->m_valueCount = u32(m_group->GetValues(i).m_words.GetSize());
        record->m_legendIndex = attribute.m_legend;
    }
    const u32 legendCount = m_group->GetLegendCount();
    AttributeLegendBlob *legends = AllocArray(BlobField(root, &AttributeGroupBlob::m_legends), legendCount);
    if (IsWriting() && legendCount && !legends) return;
    for (u32 i = 0; i < legendCount; ++i) {
        AttributeLegendBlob *legend = BlobElement(legends, i);
        CopyString(BlobField(legend, &AttributeLegendBlob::m_text), m_group->GetLegend(i).m_text.CStr());
        if (legend) legend->m_index = m_group->GetLegend(i).m_index;
    }
}

void AttributeGroupValuesBlobBuilder::DoBuild() {
    if (!m_group) return;
    AttributeGroupValuesBlob *root = GetRoot();
    CopyString(BlobField(root, &AttributeGroupValuesBlob::m_name), m_group->GetName().CStr());
    const u32 count = m_group->GetAttributeCount();
    AttributeValuesBlob *records = AllocArray(BlobField(root, &AttributeGroupValuesBlob::m_values), count);
    if (IsWriting() && count && !records) return;
    for (u32 i = 0; i < count; ++i) {
        const AttributeGroup::Values &values = m_group->GetValues(i);
        AttributeValuesBlob *record = BlobElement(records, i);
        // The text keeps its terminating zero only when there is one: numeric rows stay empty.
        if (!values.m_text.IsEmpty())
            CopyString(BlobField(record, &AttributeValuesBlob::m_text), values.m_text.CStr());
        CopyArray(BlobField(record, &AttributeValuesBlob::m_words), values.m_words.GetData(),
                  u32(values.m_words.GetSize()));
    }
}

void AttributeGroupRemovalBlobBuilder::DoBuild() {
    AttributeGroupRemovalBlob *root = GetRoot();
    CopyString(BlobField(root, &AttributeGroupRemovalBlob::m_name), m_name ? m_name : "");
    if (root) root->m_allBits = 0xFFFFFFFFu;
}

} // namespace Ostra
