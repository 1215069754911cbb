/*
 * Turns a Steam login into a queued backend request and its answer back into a typed callback.
 * `backend_login_with_steam` stores the callback behind an untyped pointer;
 * `on_login_with_steam_result`, which travels with the request as its result handler, knows the
 * type, calls it and frees it.
 */
#include "online/backend/backend_login.h"

namespace tarrowen {

using PlayFab::ClientModels::LoginResult;
using PlayFab::ClientModels::LoginWithSteamRequest;

void on_login_with_steam_result(BackendRequest &request) {
    LoginResult result(*backend::allocator());
    result.ReadJson(request.response.data);
    if (request.result_callback) {
        (*static_cast<LoginCallback *>(request.result_callback))(result, request.custom_data);
        backend::allocator()->deallocate(request.result_callback);
        // Cleared so that `release_request` does not free it a second time.
        request.result_callback = nullptr;
    }
}

void backend_login_with_steam(LoginWithSteamRequest &request, LoginCallback callback,
                              BackendErrorCallback error_callback, void *custom_data) {
    // An empty client id leaves the request's own title id in place.
    if (*backend::title_id()) request.title_id = backend::title_id();
    BackendDispatcher *dispatcher = backend::dispatcher();
    Allocator &a = *backend::allocator();
    LoginCallback *copy = nullptr;
    if (callback) {
        copy =
            static_cast<LoginCallback *>(a.allocate(sizeof(LoginCallback), alignof(LoginCallback)).pointer);
        if (copy) *copy = callback;
    }
    cJSON *body = request.WriteJson();
    if (dispatcher)
        dispatcher->add_request("/Client/LoginWithSteam", body, on_login_with_steam_result, copy,
                                error_callback, custom_data);
    else {
        if (copy) a.deallocate(copy);
        a.deallocate(custom_data);
    }
    // Can go at once, as the dispatcher queued its own copy.
    if (body) cJSON_Delete(body);
}

} // namespace tarrowen
