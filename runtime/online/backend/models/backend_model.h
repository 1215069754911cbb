#pragma once

#include <cjson/cJSON.h>

namespace PlayFab::ClientModels {

// What every text member holds until a read gives it a text.
extern const char EMPTY_TEXT[];

// The base of every JSON model of the backend: one class per JSON object type, one member per key.
//
// Texts are borrowed, never copied: a string member, a string element and a map's key or value
// point into the cJSON document that was read (or at EMPTY_TEXT). That document must outlive the
// model and every copy of it. Arrays and maps live on the allocator the model was constructed
// with; a copy gets storage of its own from the same allocator and shares the texts. WriteJson
// builds a new document that copies every text, so it does not depend on the model.
class BackendModel {
public:
    BackendModel() = default;
    BackendModel(const BackendModel &) = default;
    BackendModel &operator=(const BackendModel &) = default;
    virtual ~BackendModel() = default;

    // Fills every member from a JSON object; a null item or one that is no object resets them
    // (enumerations keep their value).
    virtual void ReadJson(const cJSON *item) = 0;
    // A new JSON object owned by the caller (cJSON_Delete), or null when cJSON cannot allocate it.
    virtual cJSON *WriteJson() const = 0;
};

} // namespace PlayFab::ClientModels

// The two overrides every model declares; BACKEND_MODEL_JSON defines them from the key table.
#define BACKEND_MODEL_METHODS                                                                                \
    void ReadJson(const cJSON *item) override;                                                               \
    cJSON *WriteJson() const override;
