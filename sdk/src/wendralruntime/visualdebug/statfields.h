#pragma once

#include "wendralruntime/blob/blobfieldarray.h"
#include "wendralruntime/containers/array.h"
#include "wendralruntime/strings/string.h"

namespace Ostra {

// The record a field-array blob is written from: fields that point at the values they show.
struct FieldArray {
    struct Field32 {
        u32 kind = 0;
        const char *name = nullptr;
        const void *value = nullptr;
    };
    struct StringField {
        const char *name = nullptr;
        const String *text = nullptr;
    };
    struct MultiField {
        u32 kind = 3;
        const char *name = nullptr;
        const char *labels = nullptr;
        Array<void *> values;
    };

    Array<Field32> fields32;
    Array<StringField> strings;
    Array<MultiField> multiFields;

    // The bindings the field-array blob builder writes; they point into this record.
    void FillMapping(BlobFieldsMapping &mapping) const;
};

// Appends a multi-value field with room for `count` value pointers (all null); null when the
// array cannot grow.
FieldArray::MultiField *AddMultiField(FieldArray &fields, const char *name, const char *labels, u32 count);

// A running sum, count and integer average with its extremes, shown as "Sum|Count|Avg".
struct SumCountAverage {
    explicit SumCountAverage(const char *name);
    SumCountAverage(const SumCountAverage &) = delete;
    SumCountAverage &operator=(const SumCountAverage &) = delete;

    void Add(u32 value);
    void UpdateMinMax(u32 value);
    void Reset() { sum = count = average = minimum = maximum = 0; }

    u32 sum = 0;
    u32 count = 0;
    u32 average = 0;
    u32 minimum = 0;
    u32 maximum = 0;
    u32 kind = 1;
    String name;
    const char *labels = "Sum|Count|Avg";
    void *values[3];
};

// One named group of statistics of a frame.
struct StatGroup {
    struct MultiEntry {
        String name;
        float current = 0.0f, average = 0.0f, maximum = 0.0f, minimum = 0.0f;
    };
    struct IntEntry {
        String name;
        i32 value = 0;
    };
    struct UIntEntry {
        String name;
        u32 value = 0;
    };
    struct FloatEntry {
        String name;
        float value = 0.0f;
    };
    struct TextEntry {
        String name;
        String text;
    };

    String name;
    Array<MultiEntry> multiEntries;
    Array<IntEntry> intEntries;   // kind 1
    Array<UIntEntry> uintEntries; // kind 2
    Array<FloatEntry> floatEntries;
    Array<TextEntry> textEntries;

    void Clear();
};

// The group's entries as fields pointing at their values: integers kind 1 and 2, floats kind 3,
// texts as strings, timings as "Cur|Avg|Max|Min". False when an array could not grow.
bool BuildGroupFields(const StatGroup &group, FieldArray &fields);

} // namespace Ostra
