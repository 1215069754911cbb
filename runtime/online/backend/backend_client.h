#pragma once

#include "foundation/collection/queue.h"
#include "foundation/memory/child_allocator.h"
#include "foundation/thread/mutex.h"
#include "online/backend/models/backend_model.h"

namespace tarrowen {

class CommandThread;
class ThreadManager;

// The envelope of a backend answer. Texts and items are borrowed from the answer and stay valid
// until the request's handlers return; a text the answer lacks is null.
class BackendResponse : public PlayFab::ClientModels::BackendModel {
public:
    BACKEND_MODEL_METHODS
    i32 code = 0;
    const char *status = nullptr;
    i32 errorCode = 0;
    const char *error = nullptr;
    const char *errorMessage = nullptr;
    const cJSON *errorDetails = nullptr;
    const cJSON *data = nullptr;
};

struct BackendRequest;
using BackendResultHandler = void (*)(BackendRequest &request);
using BackendErrorCallback = void (*)(const BackendResponse &response, void *custom_data);

// One queued call, owned by the dispatcher until the command thread frees it.
struct BackendRequest {
    cJSON *body;
    BackendResponse response;
    BackendResultHandler result_handler;
    // The caller's result callable, copied into backend memory; the result handler knows its type.
    void *result_callback;
    BackendErrorCallback error_callback;
    void *custom_data;
    char *response_text;
    u32 response_length; // the text may hold zero bytes, which make it no JSON
    const char *path;
};

// What teardown tells the command thread: give the transfer in flight up and send nothing more.
// The owner's thread sets it; the command thread asks it between the steps of a transfer.
struct BackendAbort {
    // False once teardown began. Otherwise `transfer` (curl's multi handle) is the one to wake.
    bool begin(void *transfer);
    void end();
    bool requested();
    // Sets the flag and wakes the transfer's wait, so that it ends now rather than at its answer.
    void abort();

    Mutex lock;
    u8 aborting = 0;
    void *in_flight = nullptr;
};

// The single queue of backend requests and the thread that performs them.
class BackendDispatcher {
public:
    explicit BackendDispatcher(Allocator &a);
    // Waits for nobody: the transfer in flight is given up, and every request not yet performed,
    // handed over or not, gets its error callback as a failed transfer, unsent.
    virtual ~BackendDispatcher();
    // Queues a deep copy of `body`; nothing is sent until `update`.
    virtual void add_request(const char *path, const cJSON *body, BackendResultHandler result_handler,
                             void *result_callback, BackendErrorCallback error_callback, void *custom_data);
    // Collects finished commands, then hands the pending requests to the command thread, oldest
    // first. Without a thread each gets its error callback with a failed transfer.
    virtual int update();

    Queue<BackendRequest *> pending;
    CommandThread *thread;
    BackendAbort abort;
};

// The backend allocator "playfab": every allocation of the backend, cJSON's included, goes through
// it while the client lives. One per process.
class BackendClient : public ChildAllocator {
public:
    // `title_id` belongs to the settings, which outlive the client. Tests may give the backing.
    BackendClient(ThreadManager &thread_manager, const char *title_id, Allocator *backing = nullptr);
    ~BackendClient() override;

    bool curl_ok = false;
};

namespace backend {

// Null while no client lives.
BackendClient *allocator();
// The client's title id; the empty text without a client.
const char *title_id();
// Created on first use; null when its memory cannot be had or no client lives.
BackendDispatcher *dispatcher();

// The command thread's work for one request: the transfer, the envelope, the handlers, the frees.
// Once `abort` is requested it sends nothing and answers as a failed transfer.
void perform_request(BackendRequest *request, BackendAbort &abort);
// The error callback of a failed transfer, then the frees: for a request that is never sent.
void fail_request(BackendRequest *request);
// libcurl's write callback.
size_t append_response_text(char *bytes, size_t size, size_t count, void *request);
// Fills the envelope from what the transfer gave: `transfer_failed` is case (a), else the text is
// parsed. Returns the parsed document the envelope borrows from, or null.
cJSON *fill_response(BackendRequest &request, bool transfer_failed, long http_code);
void dispatch_request_callbacks(BackendRequest &request);
// Frees the request and what it still owns.
void release_request(BackendRequest *request);

// The most bytes an answer may have; more ends the transfer.
enum : u32 { MAX_RESPONSE_SIZE = 16u << 20 };

// Test hooks, read once at set-up: "ULM_BACKEND_TEST_PORT" sends the service host's port 443 to
// 127.0.0.1 on that port; "ULM_BACKEND_TEST_CA" names a CA file trusted besides the system's.
extern const char TEST_PORT_VARIABLE[];
extern const char TEST_CA_VARIABLE[];
void read_test_route();

// The service's host name suffix, after the title id.
extern const char API_DOMAIN[];

} // namespace backend
} // namespace tarrowen
