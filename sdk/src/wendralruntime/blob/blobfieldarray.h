#pragma once

#include "wendralruntime/blob/blobbuilder.h"
#include "wendralruntime/blob/blobtypes.h"
#include "wendralruntime/containers/array.h"

namespace Ostra {

class String;
struct OvGuid;

struct BlobField32 {
    BlobArray<char> m_name;
    u32 m_type;
    u32 m_value; // the raw 32 bits of the variable
};

struct BlobFieldString {
    BlobArray<char> m_name;
    BlobArray<char> m_value;
};

struct BlobMultiField32 {
    BlobArray<char> m_name;
    BlobArray<char> m_label;
    u32 m_type;
    BlobArray<u32> m_values;
};

// Named values in a self-describing blob: readers bind by name, ignore what they do not know and
// keep their defaults for what is missing.
struct BlobFieldArray {
    BlobArray<char> m_name;
    BlobArray<BlobField32> m_fields32;
    BlobArray<BlobFieldString> m_strings;
    BlobArray<BlobMultiField32> m_multiFields;
};

// The swap of a field array that lies inside another blob, at any address.
void SwapFieldArrayRecord(BlobSwapper &swapper, u8 *record);

// The bindings of a record's variables to field names, used for one write or one read. Field
// types are the caller's codes; only FieldType_Flag (a one-byte bool) is stored differently.
class BlobFieldsMapping {
public:
    enum FieldType : u32 { FieldType_UInt = 1, FieldType_Float = 3, FieldType_Flag = 4 };

    struct Field32 {
        u32 type;
        const char *name;
        void *variable;
    };
    struct StringField {
        const char *name;
        String *text; // or null, then the GUID
        OvGuid *guid;
    };
    struct MultiField32 {
        u32 type;
        const char *name;
        const char *label; // after a read: the label stored in the blob
        void *const *variables;
        u32 count;
    };

    void AddField32(u32 type, const char *name, void *variable);
    void AddString(const char *name, String *text);
    void AddGuid(const char *name, OvGuid *guid);
    void AddMultiField32(u32 type, const char *name, const char *label, void *const *variables, u32 count);

    // Copies the stored values of the field array at root (deepSize bytes) into the bound
    // variables. Parts that lie outside the blob or texts without their NUL are skipped.
    bool ReadFromBlob(const BlobFieldArray &root, u32 deepSize);

    const Array<Field32> &GetFields32() const { return m_fields32; }
    const Array<StringField> &GetStrings() const { return m_strings; }
    const Array<MultiField32> &GetMultiFields() const { return m_multiFields; }

private:
    Array<Field32> m_fields32;
    Array<StringField> m_strings;
    Array<MultiField32> m_multiFields;
};

// Writes a field array for a mapping, on its own or as the content of another blob's build.
class BlobFieldArrayBuilder final : public BlobBuilder<BlobFieldArray> {
public:
    BlobFieldArrayBuilder(const char *name, const BlobFieldsMapping &mapping)
        : m_name(name), m_mapping(mapping) {}
    void DoBuild() override;

private:
    const char *m_name;
    const BlobFieldsMapping &m_mapping;
};

} // namespace Ostra
