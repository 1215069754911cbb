#pragma once

#include "wendralruntime/containers/array.h"
#include "wendralruntime/strings/string.h"

namespace Ostra {

class FloatStat;
class VisualDebugServer;

// A named group of statistics shown by the remote viewer: attributes addressed by index (holes
// allowed), each with its row of 32-bit values and optionally a legend naming the values.
class AttributeGroup {
public:
    enum Kind : u32 {
        Kind_None = 0,
        Kind_Int = 1,
        Kind_SecondNumeric = 2,
        Kind_Float = 3,
        Kind_Text = 4,
    };
    static constexpr u32 NoLegend = 0xFFFFFFFFu;

    struct Attribute {
        String m_name;
        u32 m_kind = Kind_None; // Kind_None: a hole
        u32 m_legend = NoLegend;
    };
    // The row of an attribute: its text (empty for numeric kinds) and its words.
    struct Values {
        String m_text;
        Array<u32> m_words;
    };
    struct Legend {
        String m_text;
        u32 m_index = 0;
    };

    explicit AttributeGroup(const char *name) : m_name(name) {}

    void AddIntAttribute(const char *name, u32 index, u32 count = 1, const char *legend = nullptr);
    void AddSecondKindAttribute(const char *name, u32 index, u32 count, const char *legend = nullptr);
    void AddFloatAttribute(const char *name, u32 index, u32 count = 1, const char *legend = nullptr);
    // Current, average, maximum and minimum of a timing.
    void AddTimeAttribute(const char *name, u32 index);
    void AddSumCountAttribute(const char *name, u32 index);
    void AddTextAttribute(const char *name, u32 index, const char *legend = nullptr);
    // The legend of that exact text, appended when new.
    u32 FindOrAddLegend(const char *text);

    // Each ignores an attribute or value index outside the group's rows.
    void SetInt(u32 attribute, i32 value, u32 valueIndex = 0);
    void SetIntValue(u32 attribute, i32 value, u32 valueIndex = 0) { SetInt(attribute, value, valueIndex); }
    void SetFloat(u32 attribute, float value, u32 valueIndex = 0);
    void SetFloatValue(u32 attribute, float value, u32 valueIndex = 0) {
        SetFloat(attribute, value, valueIndex);
    }
    void SetTimeValues(u32 attribute, const FloatStat &stat);
    void SetTimeValues(u32 attribute, float current, float average, float maximum, float minimum);
    void SetSumCountAverage(u32 attribute, u32 sum, u32 count, u32 average);
    void SetText(u32 attribute, const char *text);

    // The definition (AttributeGroupBlob) and the values (AttributeGroupValuesBlob); false when not
    // sent.
    bool SendDescription(VisualDebugServer *server) const;
    bool SendValues(VisualDebugServer *server) const;

    const String &GetName() const { return m_name; }
    u32 GetAttributeCount() const { return u32(m_attributes.GetSize()); }
    const Attribute &GetAttribute(u32 i) const { return m_attributes[i]; }
    const Values &GetValues(u32 i) const { return m_values[i]; }
    u32 GetLegendCount() const { return u32(m_legends.GetSize()); }
    const Legend &GetLegend(u32 i) const { return m_legends[i]; }

    bool m_described = false; // the definition went to the current viewer

private:
    void Add(const char *name, u32 index, u32 kind, u32 count, const char *legend);
    u32 *Word(u32 attribute, u32 valueIndex);

    String m_name;
    Array<Attribute> m_attributes;
    Array<Values> m_values; // parallel to m_attributes
    Array<Legend> m_legends;
};

} // namespace Ostra
