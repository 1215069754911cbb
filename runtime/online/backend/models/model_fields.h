#pragma once

// The key tables of the models and the one walker that reads and writes a model from its table.
// For the models' own sources: the tables take member offsets of classes with a virtual base,
// which the compilers lay out as plain structs.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

#include "foundation/memory/temp_allocator.h"
#include "online/backend/models/backend_model.h"
#include "online/backend/models/enumerations.h"
#include "online/backend/models/json_values.h"

#include <cstddef>
#include <type_traits>

namespace PlayFab::ClientModels {

enum class FieldKind : tarrowen::u8 {
    STRING,
    I32,
    U32,
    DOUBLE,
    BOOL,
    DATE_TIME,
    ENUMERATION,
    STRING_ARRAY,
    STRING_MAP,
    I32_MAP,
    MODEL,
    MODEL_ARRAY,
    MODEL_MAP,
};

// What the walker needs of a model type it embeds, holds in an array or maps by text.
struct ModelOps {
    void (*read_nested)(void *member, const cJSON *item);
    void (*read_array)(void *member, const cJSON *item);
    void (*read_map)(void *member, const cJSON *item);
    cJSON *(*write_nested)(const void *member);
    cJSON *(*write_array)(const void *member);
    cJSON *(*write_map)(const void *member);
};

struct Field {
    const char *key;      // written under this key
    const char *read_key; // and read from this one (a location reads "pf..." keys)
    FieldKind kind;
    tarrowen::u32 offset;
    const EnumTable *enumeration;
    const ModelOps *model;
};

struct FieldTable {
    const Field *fields;
    tarrowen::u32 count;
};

template <tarrowen::u32 N> constexpr FieldTable field_table(const Field (&fields)[N]) {
    return {fields, N};
}

void read_fields(const FieldTable &table, void *model, const cJSON *item);
cJSON *write_fields(const FieldTable &table, const void *model);

namespace model_ops_detail {

template <typename T> T fresh(tarrowen::Allocator &a) {
    if constexpr (std::is_constructible_v<T, tarrowen::Allocator &>)
        return T(a);
    else
        return T();
}

template <typename T> struct OpsOf {
    // Read into scratch, then assigned: the member's arrays and maps keep the owner's allocator.
    static void read_nested(void *member, const cJSON *item) {
        tarrowen::TempAllocator256 scratch;
        T temporary = fresh<T>(scratch);
        temporary.ReadJson(item);
        *static_cast<T *>(member) = temporary;
    }
    // An object in place of an array is read member by member; each child, whatever its type,
    // becomes an element read from it.
    static void read_array(void *member, const cJSON *item) {
        auto &array = *static_cast<tarrowen::Array<T> *>(member);
        array.clear();
        if (!cJSON_IsArray(item) && !cJSON_IsObject(item)) return;
        for (const cJSON *child = item->child; child; child = child->next) {
            array.resize(array.size() + 1); // a fresh element on the array's allocator
            array.back().ReadJson(child);
        }
    }
    static void read_map(void *member, const cJSON *item) {
        auto &map = *static_cast<tarrowen::HashMap<const char *, T> *>(member);
        clear_map(map);
        if (!cJSON_IsObject(item)) return;
        for (const cJSON *child = item->child; child; child = child->next) {
            if (!child->string) continue;
            T &value = map[child->string];
            value = fresh<T>(map.entries.allocator()); // a repeated name starts over
            value.ReadJson(child);
        }
    }
    static cJSON *write_nested(const void *member) { return static_cast<const T *>(member)->WriteJson(); }
    static cJSON *write_array(const void *member) {
        const auto &array = *static_cast<const tarrowen::Array<T> *>(member);
        if (array.empty()) return nullptr;
        cJSON *out = cJSON_CreateArray();
        if (!out) return nullptr;
        for (const T &element : array)
            if (cJSON *object = element.WriteJson()) cJSON_AddItemToArray(out, object);
        return out;
    }
    static cJSON *write_map(const void *member) {
        const auto &map = *static_cast<const tarrowen::HashMap<const char *, T> *>(member);
        if (map.count == 0) return nullptr;
        cJSON *out = cJSON_CreateObject();
        if (!out) return nullptr;
        for (const auto &entry : map)
            add_member(out, entry.key, entry.value.WriteJson());
        return out;
    }
    static constexpr ModelOps OPS = {read_nested, read_array, read_map, write_nested, write_array, write_map};
};

} // namespace model_ops_detail

} // namespace PlayFab::ClientModels

// One row of a key table: the class, the field kind, the key and the member.
#define BACKEND_FIELD(Class, kind, key, member)                                                              \
    ::PlayFab::ClientModels::Field {                                                                         \
        key, key, ::PlayFab::ClientModels::FieldKind::kind, tarrowen::u32(offsetof(Class, member)), nullptr, \
            nullptr                                                                                          \
    }
#define BACKEND_ENUM(Class, key, member, table)                                                              \
    ::PlayFab::ClientModels::Field {                                                                         \
        key, key, ::PlayFab::ClientModels::FieldKind::ENUMERATION, tarrowen::u32(offsetof(Class, member)),   \
            &table, nullptr                                                                                  \
    }
// kind is MODEL, MODEL_ARRAY or MODEL_MAP; Model is the embedded, element or value class.
#define BACKEND_MODEL(Class, kind, key, member, Model)                                                       \
    ::PlayFab::ClientModels::Field {                                                                         \
        key, key, ::PlayFab::ClientModels::FieldKind::kind, tarrowen::u32(offsetof(Class, member)), nullptr, \
            &::PlayFab::ClientModels::model_ops_detail::OpsOf<Model>::OPS                                    \
    }
// The class's ReadJson and WriteJson over its key table.
#define BACKEND_MODEL_JSON(Class, table)                                                                     \
    void Class::ReadJson(const cJSON *item) {                                                                \
        ::PlayFab::ClientModels::read_fields(table, this, item);                                             \
    }                                                                                                        \
    cJSON *Class::WriteJson() const {                                                                        \
        return ::PlayFab::ClientModels::write_fields(table, this);                                           \
    }
