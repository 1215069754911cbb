/*
 * Converts the answer envelope from and to JSON. `ReadJson` overwrites members in place and
 * borrows texts and items from the parsed document, while `WriteJson` copies them into a new
 * document that the caller has to delete.
 */
#include "online/backend/backend_client.h"

#include "online/backend/models/json_values.h"

namespace tarrowen {

namespace {

// A key's value replaces the member only when present and not JSON null.
const cJSON *present(const cJSON *item, const char *key) {
    // `cJSON_GetObjectItem` ignores case, so a key "Code" is also found as "code".
    const cJSON *value = cJSON_GetObjectItem(item, key);
    return value && !cJSON_IsNull(value) ? value : nullptr;
}

void read_text(const cJSON *item, const char *key, const char *&member) {
    // {"status": 5} sets the member to null, while {"status": null} or a missing key leaves its
    // old value.
    if (const cJSON *value = present(item, key))
        member = cJSON_IsString(value) ? value->valuestring : nullptr;
}

void read_int(const cJSON *item, const char *key, i32 &member) {
    if (const cJSON *value = present(item, key)) member = PlayFab::ClientModels::ReadInt(value);
}

void add_text(cJSON *object, const char *key, const char *text) {
    if (text) PlayFab::ClientModels::add_member(object, key, cJSON_CreateString(text));
}

void add_copy(cJSON *object, const char *key, const cJSON *item) {
    if (item) PlayFab::ClientModels::add_member(object, key, cJSON_Duplicate(item, 1));
}

} // namespace

void BackendResponse::ReadJson(const cJSON *item) {
    read_int(item, "code", code);
    read_int(item, "errorCode", errorCode);
    read_text(item, "status", status);
    read_text(item, "error", error);
    read_text(item, "errorMessage", errorMessage);
    // Unlike the members above, this one and `data` are assigned in every case: a missing key
    // gives a null pointer, and a JSON null gives an item of that type.
    errorDetails = cJSON_GetObjectItem(item, "errorDetails");
    data = cJSON_GetObjectItem(item, "data");
}

cJSON *BackendResponse::WriteJson() const {
    cJSON *object = cJSON_CreateObject();
    if (!object) return nullptr;
    // The numbers are written even when 0; a null text or item leaves its key out.
    PlayFab::ClientModels::add_member(object, "code", cJSON_CreateNumber(code));
    PlayFab::ClientModels::add_member(object, "errorCode", cJSON_CreateNumber(errorCode));
    add_text(object, "status", status);
    add_text(object, "error", error);
    add_text(object, "errorMessage", errorMessage);
    // Copies: the answer is deleted once the handlers return.
    add_copy(object, "errorDetails", errorDetails);
    add_copy(object, "data", data);
    return object;
}

} // namespace tarrowen
