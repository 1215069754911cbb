/*
 * Turns statistics into named fields that point at the values they show. BuildGroupFields gathers
 * a group's entries into a FieldArray, and FillMapping then hands the names and addresses to a
 * blob mapping. No value is copied on that path, so the group must stay alive and unaltered until
 * the mapping has been used. SumCountAverage stands apart: it keeps running totals and exposes
 * them through its own pointer array.
 */
#include "wendralruntime/visualdebug/statfields.h"

namespace Ostra {

// The mapping gets the address of each value, and for a multi-value field the address of its
// pointer array, so changing this record's arrays afterwards can leave the mapping with stale
// addresses.
void FieldArray::FillMapping(BlobFieldsMapping &mapping) const {
    for (uptr i = 0; i < fields32.GetSize(); ++i)
        mapping.AddField32(fields32[i].kind, fields32[i].name, const_cast<void *>(fields32[i].value));
    for (uptr i = 0; i < strings.GetSize(); ++i)
        mapping.AddString(strings[i].name, const_cast<String *>(strings[i].text));
    for (uptr i = 0; i < multiFields.GetSize(); ++i) {
        const MultiField &m = multiFields[i];
        mapping.AddMultiField32(m.kind, m.name, m.labels, m.values.GetData(), u32(m.values.GetSize()));
    }
}

// The pointer returned lies inside multiFields, so the next append may move the field: fill it
// before adding another.
FieldArray::MultiField *AddMultiField(FieldArray &fields, const char *name, const char *labels, u32 count) {
    if (!fields.multiFields.PushBack(FieldArray::MultiField())) return nullptr;
    FieldArray::MultiField &field = fields.multiFields[fields.multiFields.GetSize() - 1];
    field.name = name;
    field.labels = labels;
    // A field whose pointer slots cannot be made is taken off again, so a failed call leaves no
    // half-built field behind.
    if (!field.values.Resize(count)) {
        fields.multiFields.PopBack();
        return nullptr;
    }
    return &field;
}

// The slots point at this object's own members, in label order; a memberwise copy would still
// point at the source.
SumCountAverage::SumCountAverage(const char *name_) : name(name_) {
    values[0] = &sum;
    values[1] = &count;
    values[2] = &average;
}

void SumCountAverage::Add(u32 value) {
    // Folded from the last truncated average, in 64 bits so that count * average cannot wrap:
    // after 10 and 15, (15 + 1 * 10) / 2 gives 12. It needs the old count, so the increment comes
    // last.
    average = u32((u64(value) + u64(count) * average) / (u64(count) + 1));
    // The first value sets both extremes; compared with the initial zero, the minimum would stay
    // at 0.
    if (count == 0) {
        minimum = maximum = value;
    } else {
        maximum = value > maximum ? value : maximum;
        minimum = value < minimum ? value : minimum;
    }
    sum += value;
    ++count;
}

void SumCountAverage::UpdateMinMax(u32 value) {
    // Count is not raised here, so until the first Add each call replaces both extremes instead of
    // widening them.
    if (count == 0) {
        minimum = maximum = value;
        return;
    }
    maximum = value > maximum ? value : maximum;
    minimum = value < minimum ? value : minimum;
}

void StatGroup::Clear() {
    multiEntries.Clear();
    intEntries.Clear();
    uintEntries.Clear();
    floatEntries.Clear();
    textEntries.Clear();
}

// Appends to whatever fields already holds; after false, part of the group's entries may remain in
// it.
bool BuildGroupFields(const StatGroup &group, FieldArray &fields) {
    const uptr scalarCount =
        group.intEntries.GetSize() + group.uintEntries.GetSize() + group.floatEntries.GetSize();
    // Room for all scalars is made at once, which is why the three loops below do not check
    // PushBack.
    if (!fields.fields32.Reserve(fields.fields32.GetSize() + scalarCount)) return false;
    for (uptr i = 0; i < group.intEntries.GetSize(); ++i)
        fields.fields32.PushBack({1, group.intEntries[i].name.CStr(), &group.intEntries[i].value});
    for (uptr i = 0; i < group.uintEntries.GetSize(); ++i)
        fields.fields32.PushBack({2, group.uintEntries[i].name.CStr(), &group.uintEntries[i].value});
    for (uptr i = 0; i < group.floatEntries.GetSize(); ++i)
        fields.fields32.PushBack({3, group.floatEntries[i].name.CStr(), &group.floatEntries[i].value});
    for (uptr i = 0; i < group.textEntries.GetSize(); ++i)
        if (!fields.strings.PushBack({group.textEntries[i].name.CStr(), &group.textEntries[i].text}))
            return false;
    for (uptr i = 0; i < group.multiEntries.GetSize(); ++i) {
        const StatGroup::MultiEntry &entry = group.multiEntries[i];
        FieldArray::MultiField *field = AddMultiField(fields, entry.name.CStr(), "Cur|Avg|Max|Min", 4);
        if (!field) return false;
        // The slots follow the order of the label text passed above; change one only together with
        // the other.
        field->values[0] = const_cast<float *>(&entry.current);
        field->values[1] = const_cast<float *>(&entry.average);
        field->values[2] = const_cast<float *>(&entry.maximum);
        field->values[3] = const_cast<float *>(&entry.minimum);
    }
    return true;
}

} // namespace Ostra
