#pragma once

#include "online/backend/models/backend_model.h"

namespace PlayFab::ClientModels {

// An entity of the backend: the login's entity and a title's player account.
class EntityKey : public BackendModel {
public:
    BACKEND_MODEL_METHODS
    const char *id = EMPTY_TEXT;
    const char *type = EMPTY_TEXT;
};

} // namespace PlayFab::ClientModels
