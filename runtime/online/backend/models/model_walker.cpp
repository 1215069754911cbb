#include "online/backend/models/model_fields.h"

namespace PlayFab::ClientModels {

using tarrowen::i32;
using tarrowen::i64;
using tarrowen::u32;

namespace {

template <typename T> T &at(void *model, const Field &f) {
    return *reinterpret_cast<T *>(static_cast<char *>(model) + f.offset);
}
template <typename T> const T &at(const void *model, const Field &f) {
    return *reinterpret_cast<const T *>(static_cast<const char *>(model) + f.offset);
}

} // namespace

void read_fields(const FieldTable &table, void *model, const cJSON *json) {
    // Not an object: every key is absent.
    const bool object = cJSON_IsObject(json);
    for (u32 i = 0; i < table.count; ++i) {
        const Field &f = table.fields[i];
        const cJSON *item = object ? cJSON_GetObjectItem(json, f.read_key) : nullptr; // ignores case
        switch (f.kind) {
        case FieldKind::STRING:
            at<const char *>(model, f) = ReadText(item);
            break;
        case FieldKind::I32:
            at<i32>(model, f) = ReadInt(item);
            break;
        case FieldKind::U32:
            at<u32>(model, f) = u32(ReadInt(item));
            break;
        case FieldKind::DOUBLE:
            at<double>(model, f) = ReadDouble(item);
            break;
        case FieldKind::BOOL:
            at<bool>(model, f) = ReadBool(item);
            break;
        case FieldKind::DATE_TIME:
            ReadDateTime(item, at<i64>(model, f));
            break;
        case FieldKind::ENUMERATION:
            ReadEnumeration(*f.enumeration, item, at<u32>(model, f));
            break;
        case FieldKind::STRING_ARRAY:
            ReadStringArray(item, at<StringArray>(model, f));
            break;
        case FieldKind::STRING_MAP:
            ReadStringMap(item, at<StringMap>(model, f));
            break;
        case FieldKind::I32_MAP:
            ReadIntMap(item, at<IntMap>(model, f));
            break;
        case FieldKind::MODEL:
            f.model->read_nested(static_cast<char *>(model) + f.offset, item);
            break;
        case FieldKind::MODEL_ARRAY:
            f.model->read_array(static_cast<char *>(model) + f.offset, item);
            break;
        case FieldKind::MODEL_MAP:
            f.model->read_map(static_cast<char *>(model) + f.offset, item);
            break;
        }
    }
}

cJSON *write_fields(const FieldTable &table, const void *model) {
    cJSON *out = cJSON_CreateObject();
    if (!out) return nullptr;
    for (u32 i = 0; i < table.count; ++i) {
        const Field &f = table.fields[i];
        const void *member = static_cast<const char *>(model) + f.offset;
        cJSON *item = nullptr;
        switch (f.kind) {
        case FieldKind::STRING: {
            const char *text = at<const char *>(model, f);
            if (text[0]) item = cJSON_CreateString(text);
            break;
        }
        case FieldKind::I32:
            item = cJSON_CreateNumber(double(at<i32>(model, f)));
            break;
        case FieldKind::U32:
            item = cJSON_CreateNumber(double(at<u32>(model, f)));
            break;
        case FieldKind::DOUBLE:
            item = cJSON_CreateNumber(at<double>(model, f));
            break;
        case FieldKind::BOOL:
            item = cJSON_CreateBool(at<bool>(model, f));
            break;
        case FieldKind::DATE_TIME:
            item = WriteDateTime(at<i64>(model, f));
            break;
        case FieldKind::ENUMERATION:
            item = WriteEnumeration(*f.enumeration, at<u32>(model, f));
            break;
        case FieldKind::STRING_ARRAY:
            item = WriteStringArray(at<StringArray>(model, f));
            break;
        case FieldKind::STRING_MAP:
            item = WriteStringMap(at<StringMap>(model, f));
            break;
        case FieldKind::I32_MAP:
            item = WriteIntMap(at<IntMap>(model, f));
            break;
        case FieldKind::MODEL:
            item = f.model->write_nested(member);
            break;
        case FieldKind::MODEL_ARRAY:
            item = f.model->write_array(member);
            break;
        case FieldKind::MODEL_MAP:
            item = f.model->write_map(member);
            break;
        }
        add_member(out, f.key, item);
    }
    return out;
}

} // namespace PlayFab::ClientModels
