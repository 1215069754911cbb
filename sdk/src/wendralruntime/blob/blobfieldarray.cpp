/*
 * Saves named program variables into a blob and restores them by name. A BlobFieldsMapping lists
 * where each string, GUID, 32-bit value, flag or group of values lives; BlobFieldArrayBuilder
 * reads the variables when a blob is built, and ReadFromBlob writes stored values back into them.
 * The variables must therefore exist at those times, not just when they are added. A variable
 * without a match in the blob keeps its value.
 */
#include "wendralruntime/blob/blobfieldarray.h"

#include "wendralruntime/log/log.h"
#include "wendralruntime/navmesh/identifiers/ovguid.h"
#include "wendralruntime/strings/string.h"

#include <cstring>

namespace Ostra {

void BlobFieldsMapping::AddField32(u32 type, const char *name, void *variable) {
    m_fields32.PushBack(Field32{type, name, variable});
}

void BlobFieldsMapping::AddString(const char *name, String *text) {
    // Strings and GUIDs share one list; whichever of the two pointers is set tells DoBuild and
    // ReadFromBlob how to convert the text.
    m_strings.PushBack(StringField{name, text, nullptr});
}

void BlobFieldsMapping::AddGuid(const char *name, OvGuid *guid) {
    m_strings.PushBack(StringField{name, nullptr, guid});
}

void BlobFieldsMapping::AddMultiField32(u32 type, const char *name, const char *label, void *const *variables,
                                        u32 count) {
    // The list of variables is read later, when a blob is built or read, so it must stay valid
    // along with the variables.
    m_multiFields.PushBack(MultiField32{type, name, label, variables, count});
}

namespace {
// A flag is written as 0 or 1: it is one byte and must not be read as four.
u32 ReadVariable(u32 type, const void *variable) {
    if (type == BlobFieldsMapping::FieldType_Flag) return *static_cast<const bool *>(variable) ? 1 : 0;
    u32 v;
    std::memcpy(&v, variable, 4);
    return v;
}

void WriteVariable(u32 type, void *variable, u32 value) {
    if (type == BlobFieldsMapping::FieldType_Flag)
        *static_cast<bool *>(variable) = value != 0;
    else
        std::memcpy(variable, &value, 4);
}

// The text of a byte array when it lies inside the blob and ends with its NUL.
const char *TextIn(const BlobBounds &bounds, const BlobArray<char> &a) {
    const char *text = bounds.Values(a);
    // Values gives null for an empty array, so m_count - 1 does not wrap. The text "abc" has count
    // 4, and its byte at index 3 has to be 0.
    return text && text[a.m_count - 1] == 0 ? text : nullptr;
}
} // namespace

void BlobFieldArrayBuilder::DoBuild() {
    // In the counting pass the root and the element pointers are null; BlobField and BlobElement
    // pass that null on, so the same calls run in both passes. The texts must not grow between
    // them.
    BlobFieldArray *root = GetRoot();
    CopyString(BlobField(root, &BlobFieldArray::m_name), m_name);

    const Array<BlobFieldsMapping::StringField> &strings = m_mapping.GetStrings();
    BlobFieldString *s = AllocArray(BlobField(root, &BlobFieldArray::m_strings), u32(strings.GetSize()));
    for (uptr i = 0; i < strings.GetSize(); ++i) {
        const BlobFieldsMapping::StringField &item = strings[i];
        BlobFieldString *entry = BlobElement(s, i);
        CopyString(BlobField(entry, &BlobFieldString::m_name), item.name);
        char guidText[OvGuid::TextSize + 1] = "";
        if (!item.text && item.guid) item.guid->ToString(guidText);
        CopyString(BlobField(entry, &BlobFieldString::m_value), item.text ? item.text->CStr() : guidText);
    }

    const Array<BlobFieldsMapping::Field32> &fields = m_mapping.GetFields32();
    BlobField32 *f = AllocArray(BlobField(root, &BlobFieldArray::m_fields32), u32(fields.GetSize()));
    for (uptr i = 0; i < fields.GetSize(); ++i) {
        BlobField32 *entry = BlobElement(f, i);
        CopyString(BlobField(entry, &BlobField32::m_name), fields[i].name);
        // Scalars take no space beyond their record, and entry is null while counting, so they are
        // left to the write pass.
        if (IsWriting()) {
            entry->m_type = fields[i].type;
            entry->m_value = ReadVariable(fields[i].type, fields[i].variable);
        }
    }

    const Array<BlobFieldsMapping::MultiField32> &multi = m_mapping.GetMultiFields();
    BlobMultiField32 *m = AllocArray(BlobField(root, &BlobFieldArray::m_multiFields), u32(multi.GetSize()));
    for (uptr i = 0; i < multi.GetSize(); ++i) {
        const BlobFieldsMapping::MultiField32 &item = multi[i];
        BlobMultiField32 *entry = BlobElement(m, i);
        CopyString(BlobField(entry, &BlobMultiField32::m_name), item.name);
        CopyString(BlobField(entry, &BlobMultiField32::m_label), item.label ? item.label : "");
        if (IsWriting()) entry->m_type = item.type;
        u32 *values = AllocArray(BlobField(entry, &BlobMultiField32::m_values), item.count);
        if (values)
            for (u32 k = 0; k < item.count; ++k)
                values[k] = ReadVariable(item.type, item.variables[k]);
    }
}

bool BlobFieldsMapping::ReadFromBlob(const BlobFieldArray &root, u32 deepSize) {
    const BlobBounds bounds{reinterpret_cast<const u8 *>(&root),
                            reinterpret_cast<const u8 *>(&root) + deepSize};
    // A blob too small for its root record changes no variable, and the result is true all the
    // same.
    if (!bounds.Contains(&root, sizeof(root))) return true;

    const BlobFieldString *strings = bounds.Values(root.m_strings);
    const u32 stringCount = strings ? root.m_strings.m_count : 0;
    for (const StringField &item : m_strings) {
        for (u32 i = 0; i < stringCount; ++i) {
            // The entries are used in place, not copied, because an offset counts from the address
            // of its own field.
            const char *name = TextIn(bounds, strings[i].m_name);
            if (!name || std::strcmp(name, item.name) != 0) continue;
            if (const char *value = TextIn(bounds, strings[i].m_value)) {
                if (item.text)
                    *item.text = value;
                else if (item.guid)
                    item.guid->FromString(value);
            }
            // The first entry of that name settles the search, even if its value is damaged; the
            // variable then stays as it was.
            break;
        }
    }

    const BlobField32 *fields = bounds.Values(root.m_fields32);
    const u32 fieldCount = fields ? root.m_fields32.m_count : 0;
    for (const Field32 &item : m_fields32)
        for (u32 i = 0; i < fieldCount; ++i) {
            const char *name = TextIn(bounds, fields[i].m_name);
            // The type has to match as well as the name. The search goes on after a match, so of
            // two equal entries the later one wins.
            if (fields[i].m_type == item.type && name && std::strcmp(name, item.name) == 0)
                WriteVariable(item.type, item.variable, fields[i].m_value);
        }

    const BlobMultiField32 *multi = bounds.Values(root.m_multiFields);
    const u32 multiCount = multi ? root.m_multiFields.m_count : 0;
    for (MultiField32 &item : m_multiFields) {
        for (u32 i = 0; i < multiCount; ++i) {
            const char *name = TextIn(bounds, multi[i].m_name);
            if (multi[i].m_type != item.type || !name || std::strcmp(name, item.name) != 0) continue;
            // The label now points into the blob, which must outlive its use.
            if (const char *label = TextIn(bounds, multi[i].m_label)) item.label = label;
            const u32 *values = bounds.Values(multi[i].m_values);
            const u32 stored = values ? multi[i].m_values.m_count : 0;
            if (item.count < stored)
                OSTRA_LOG_WARNING("Mapping for MultiField32 named %s is smaller than expected (mapping:%u < "
                                  "content:%u), some values won't be read",
                                  item.name, item.count, stored);
            else if (item.count > stored)
                OSTRA_LOG_WARNING("Mapping for MultiField32 named %s is bigger than expected (mapping:%u > "
                                  "content:%u), some values won't be initialized",
                                  item.name, item.count, stored);
            // With 4 variables mapped and 3 values stored, n is 3: the first three are written and
            // the fourth keeps its value. Values that are missing or out of bounds count as 0
            // stored.
            const u32 n = item.count < stored ? item.count : stored;
            for (u32 k = 0; k < n; ++k)
                WriteVariable(item.type, item.variables[k], values[k]);
            break;
        }
    }
    return true;
}

} // namespace Ostra
