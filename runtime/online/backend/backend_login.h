#pragma once

#include "online/backend/backend_client.h"
#include "online/backend/models/login_request_models.h"
#include "online/backend/models/login_result_models.h"

namespace tarrowen {

// What a login's caller gets on success, on the command thread.
using LoginCallback = void (*)(PlayFab::ClientModels::LoginResult result, void *custom_data);

// Queues "/Client/LoginWithSteam" with the client's title id filled in; `custom_data` reaches
// either callback. Without a dispatcher nothing is queued and `custom_data` is freed.
void backend_login_with_steam(PlayFab::ClientModels::LoginWithSteamRequest &request, LoginCallback callback,
                              BackendErrorCallback error_callback, void *custom_data);
// The login's result handler: the envelope's "data" read as a login result for the callback.
void on_login_with_steam_result(BackendRequest &request);

} // namespace tarrowen
