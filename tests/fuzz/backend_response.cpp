// Any bytes as the answer to a login: received in chunks by the write callback, read into the
// envelope, then through the login's result handler or the error path, each written back to JSON
// and printed. The client, and so cJSON, allocate from one bounded allocator that must get
// everything back.
#include "foundation/memory/memory_globals.h"
#include "foundation/thread/thread_manager.h"
#include "online/backend/backend_login.h"
#include "support/bounded_allocator.h"

#include <cstring>

using namespace tarrowen;
using PlayFab::ClientModels::LoginResult;

namespace {

ThreadManager *threads;

void print_and_delete(cJSON *document) {
    if (char *text = cJSON_Print(document)) cJSON_free(text);
    cJSON_Delete(document);
}

void on_success(LoginResult result, void *) {
    print_and_delete(result.WriteJson());
}

void on_error(const BackendResponse &response, void *) {
    print_and_delete(response.WriteJson());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    memory_globals::init();
    threads = new ThreadManager(memory_globals::default_allocator(), "main");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    test::BoundedAllocator allocator(64u << 20);
    {
        BackendClient client(*threads, "fuzz", &allocator);
        BackendRequest *request =
            static_cast<BackendRequest *>(client.allocate(sizeof(BackendRequest), 8).pointer);
        memset(static_cast<void *>(request), 0, sizeof *request);
        new (request) BackendRequest();
        request->result_handler = on_login_with_steam_result;
        LoginCallback *callback =
            static_cast<LoginCallback *>(client.allocate(sizeof(LoginCallback), 8).pointer);
        *callback = on_success;
        request->result_callback = callback;
        request->error_callback = on_error;
        request->path = "/Client/LoginWithSteam";
        // The first byte splits the answer into two chunks, as the network may.
        const size_t split = size ? data[0] % (size + 1) : 0;
        char *bytes = const_cast<char *>(reinterpret_cast<const char *>(data));
        bool failed = backend::append_response_text(bytes, 1, split, request) != split;
        if (!failed && size > split)
            failed = backend::append_response_text(bytes + split, 1, size - split, request) != size - split;
        cJSON *document = backend::fill_response(*request, failed, size & 1 ? 200 : 0);
        backend::dispatch_request_callbacks(*request);
        if (document) cJSON_Delete(document);
        backend::release_request(request);
    }
    if (allocator.live != 0) __builtin_trap();
    return 0;
}
