/*
 * Stores a group's statistics as rows of raw 32-bit words plus a text, addressed by attribute
 * index, and passes them to a debug server. The Add methods declare a slot with its kind, word
 * count and legend; the Set methods then write into it, and have no effect on a slot that was not
 * declared with enough words. The description and the values are sent separately, each through its
 * own blob builder that reads this group.
 */
#include "wendralruntime/world/attributegroup.h"

#include "wendralruntime/querysystem/floatstat.h"
#include "wendralruntime/visualdebug/visualdebugserver.h"
#include "wendralruntime/world/attributegroupblobs.h"

#include <cstring>

namespace Ostra {

// Declares or redeclares the slot at index. A second call for the same index replaces name, kind
// and legend and clears the values.
void AttributeGroup::Add(const char *name, u32 index, u32 kind, u32 count, const char *legend) {
    if (index >= m_attributes.GetSize()) {
        // Both arrays grow together because one index addresses both. Index 5 in an empty group
        // gives six slots, with 0 to 4 left as holes. The index is widened before adding one, so
        // where uptr is wider than u32 the largest index does not wrap to zero.
        m_attributes.Resize(uptr(index) + 1);
        m_values.Resize(uptr(index) + 1);
    }
    if (index >= m_attributes.GetSize()) return; // no memory
    Attribute &attribute = m_attributes[index];
    attribute.m_name = name;
    attribute.m_kind = kind;
    attribute.m_legend = legend ? FindOrAddLegend(legend) : NoLegend;
    Values &values = m_values[index];
    values.m_text = String();
    // Text rows have no words. A numeric count of 0 is raised to 1, so the default valueIndex of 0
    // has a word to write.
    values.m_words.Resize(kind == Kind_Text ? 0 : (count ? count : 1));
    for (u32 &word : values.m_words)
        word = 0;
}

void AttributeGroup::AddIntAttribute(const char *name, u32 index, u32 count, const char *legend) {
    Add(name, index, Kind_Int, count, legend);
}

void AttributeGroup::AddSecondKindAttribute(const char *name, u32 index, u32 count, const char *legend) {
    Add(name, index, Kind_SecondNumeric, count, legend);
}

void AttributeGroup::AddFloatAttribute(const char *name, u32 index, u32 count, const char *legend) {
    Add(name, index, Kind_Float, count, legend);
}

void AttributeGroup::AddTimeAttribute(const char *name, u32 index) {
    // The legend's order must match the word order written by SetTimeValues.
    Add(name, index, Kind_Float, 4, "Cur|Avg|Max|Min");
}

void AttributeGroup::AddSumCountAttribute(const char *name, u32 index) {
    // Same positions as SetSumCountAverage writes: 0, 1 and 2.
    Add(name, index, Kind_Int, 3, "Sum|Count|Avg");
}

void AttributeGroup::AddTextAttribute(const char *name, u32 index, const char *legend) {
    Add(name, index, Kind_Text, 0, legend);
}

u32 AttributeGroup::FindOrAddLegend(const char *text) {
    for (const Legend &legend : m_legends)
        if (std::strcmp(legend.m_text.CStr(), text) == 0) return legend.m_index;
    Legend legend;
    legend.m_text = text;
    // The index is the position in m_legends. Legends are only appended, so indices held by
    // attributes stay valid.
    legend.m_index = u32(m_legends.GetSize());
    if (!m_legends.PushBack(legend)) return NoLegend;
    return legend.m_index;
}

// Bounds check shared by the numeric setters. The pointer is for immediate use, since declaring
// another attribute may move the storage.
u32 *AttributeGroup::Word(u32 attribute, u32 valueIndex) {
    if (attribute >= m_values.GetSize()) return nullptr;
    Array<u32> &words = m_values[attribute].m_words;
    return valueIndex < words.GetSize() ? &words[valueIndex] : nullptr;
}

void AttributeGroup::SetInt(u32 attribute, i32 value, u32 valueIndex) {
    // Keeps the bit pattern, so -1 is stored as 0xFFFFFFFF; the attribute's kind tells the reader
    // how to interpret it.
    if (u32 *word = Word(attribute, valueIndex)) *word = u32(value);
}

void AttributeGroup::SetFloat(u32 attribute, float value, u32 valueIndex) {
    // Copies the float's bits without converting, so 1.0f is stored as 0x3F800000. The kind is not
    // checked here; the caller must use a float attribute.
    if (u32 *word = Word(attribute, valueIndex)) std::memcpy(word, &value, 4);
}

void AttributeGroup::SetTimeValues(u32 attribute, float current, float average, float maximum,
                                   float minimum) {
    SetFloat(attribute, current, 0);
    SetFloat(attribute, average, 1);
    SetFloat(attribute, maximum, 2);
    SetFloat(attribute, minimum, 3);
}

void AttributeGroup::SetTimeValues(u32 attribute, const FloatStat &stat) {
    SetTimeValues(attribute, stat.m_current, stat.m_average, stat.m_max, stat.m_min);
}

void AttributeGroup::SetSumCountAverage(u32 attribute, u32 sum, u32 count, u32 average) {
    SetInt(attribute, i32(sum), 0);
    SetInt(attribute, i32(count), 1);
    SetInt(attribute, i32(average), 2);
}

void AttributeGroup::SetText(u32 attribute, const char *text) {
    if (attribute < m_values.GetSize()) m_values[attribute].m_text = text;
}

bool AttributeGroup::SendDescription(VisualDebugServer *server) const {
    if (!server) return false;
    AttributeGroupBlobBuilder builder(this);
    return server->BuildAndSend(builder);
}

bool AttributeGroup::SendValues(VisualDebugServer *server) const {
    if (!server) return false;
    AttributeGroupValuesBlobBuilder builder(this);
    return server->BuildAndSend(builder);
}

} // namespace Ostra
