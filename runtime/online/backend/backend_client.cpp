/*
 * Sets up the process's backend client and moves requests from their callers to a command thread.
 * The client's constructor points cJSON at its own memory, starts libcurl and makes the
 * dispatcher; `add_request` then queues, and `update` wraps each request in a command that ends in
 * `backend::perform_request`. Requests reach the allocator and title id through shared pointers,
 * so teardown deletes the dispatcher before it clears them. `add_request` and `update` take no
 * lock, so they belong on one thread.
 */
#include "online/backend/backend_client.h"

#include "application/services/curl_memory.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/thread/command_thread.h"
#include "foundation/utility/log.h"

#include <cstdlib>
#include <cstring>
#include <curl/curl.h>

namespace tarrowen {

namespace {

BackendClient *client_pointer = nullptr;
const char *client_title_id = "";
BackendDispatcher *dispatcher_pointer = nullptr;
ThreadManager *client_thread_manager = nullptr;

enum : u32 { COMMAND_QUEUE_CAPACITY = 4 };

void *cjson_allocate(size_t size) {
    // Null without a client, which cJSON treats as out of memory.
    return client_pointer ? client_pointer->allocate(size, 4).pointer : nullptr;
}

void cjson_free(void *p) {
    if (p && client_pointer) client_pointer->deallocate(p);
}

class BackendCommand : public Command {
public:
    // Both pointers are borrowed: `perform_request` frees the request, and the dispatcher that
    // owns `abort` deletes the thread before it goes.
    BackendCommand(BackendRequest *request, BackendAbort &abort) : request(request), abort(&abort) {}
    void execute() override { backend::perform_request(request, *abort); }
    bool complete() override { return true; }
    BackendRequest *request;
    BackendAbort *abort;
};

} // namespace

const char backend::TEST_PORT_VARIABLE[] = "ULM_BACKEND_TEST_PORT";
const char backend::TEST_CA_VARIABLE[] = "ULM_BACKEND_TEST_CA";
const char backend::API_DOMAIN[] = ".playfabapi.com";

BackendDispatcher::BackendDispatcher(Allocator &a) : pending(a), thread(nullptr) {}

BackendDispatcher::~BackendDispatcher() {
    abort.abort();
    if (thread) {
        // The commands it holds fail at once, the one in flight first: the stop waits on no server.
        Allocator &a = *thread->allocator;
        make_delete(a, thread);
        thread = nullptr;
    }
    // Then those never handed over, in order.
    for (; !pending.empty(); pending.pop_front())
        backend::fail_request(pending.front());
}

void BackendDispatcher::add_request(const char *path, const cJSON *body, BackendResultHandler result_handler,
                                    void *result_callback, BackendErrorCallback error_callback,
                                    void *custom_data) {
    Allocator &a = pending.ring.allocator();
    void *memory = a.allocate(sizeof(BackendRequest), alignof(BackendRequest)).pointer;
    if (!memory) return;
    memset(memory, 0, sizeof(BackendRequest));
    BackendRequest *request = new (memory) BackendRequest();
    request->body = cJSON_Duplicate(body, 1);
    request->result_handler = result_handler;
    request->result_callback = result_callback;
    request->error_callback = error_callback;
    request->custom_data = custom_data;
    // Only the pointer is kept, so `path` has to outlive the request, as a string literal does.
    request->path = path;
    pending.push_back(request);
}

int BackendDispatcher::update() {
    if (thread) thread->update(); // the finished commands, so that the thread never waits on them
    Allocator &a = pending.ring.allocator();
    for (; !pending.empty(); pending.pop_front()) {
        BackendRequest *request = pending.front();
        // A null command, from a missing thread or a failed allocation, leads to the failure path
        // below, so the request still gets its error callback.
        BackendCommand *command = thread ? make_new<BackendCommand>(a, request, abort) : nullptr;
        if (command) {
            // Nothing here may touch the request after the push, as the command thread may already
            // have freed it; `pop_front` only drops the pointer.
            thread->push(command);
            continue;
        }
        // No thread to send it: the caller still hears of it, as of a failed transfer.
        backend::fail_request(request);
    }
    return 0;
}

BackendClient::BackendClient(ThreadManager &thread_manager, const char *title_id, Allocator *backing)
    : ChildAllocator("playfab", backing ? *backing : memory_globals::default_allocator(), 1) {
    // Set before the rest: the cJSON hooks and `backend::dispatcher` reach the allocator through
    // it.
    client_pointer = this;
    client_thread_manager = &thread_manager;
    // Before the command thread's first transfer; libcurl counts set-ups and clean-ups.
    curl_ok = curl_memory::global_init(CURL_GLOBAL_ALL) == 0;
    if (!curl_ok) logging::log(LOG_ERROR, "PlayFab", "libcurl's global set-up failed");
    cJSON_Hooks hooks = {cjson_allocate, cjson_free};
    cJSON_InitHooks(&hooks);
    client_title_id = title_id ? title_id : "";
    for (const char *c = client_title_id; *c; ++c)
        if (!((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9'))) {
            // It becomes part of a host name: another character could send the login elsewhere.
            logging::log(LOG_ERROR, "PlayFab",
                         "The title id in \"playfab\" is not made of letters and digits; "
                         "no backend request will be sent");
            // One bad character is enough for the log; `perform_request` makes the same check and
            // fails each request.
            break;
        }
    // After the title id is set, since the route text contains it.
    backend::read_test_route();
    // Called for its side effect: the dispatcher and its thread are made before the first request.
    backend::dispatcher();
}

BackendClient::~BackendClient() {
    // Comes first, while `client_pointer` and libcurl still work: the requests failed here are
    // freed through `backend::allocator`.
    if (dispatcher_pointer) make_delete(*static_cast<Allocator *>(this), dispatcher_pointer);
    dispatcher_pointer = nullptr;
    // Undoes only a set-up that succeeded, which keeps libcurl's count balanced.
    if (curl_ok) curl_memory::global_cleanup();
    // Back to the defaults before this allocator goes: later cJSON users must not reach it.
    cJSON_InitHooks(nullptr);
    client_pointer = nullptr;
    client_thread_manager = nullptr;
    client_title_id = "";
}

BackendClient *backend::allocator() {
    return client_pointer;
}

const char *backend::title_id() {
    return client_title_id;
}

BackendDispatcher *backend::dispatcher() {
    if (dispatcher_pointer || !client_pointer) return dispatcher_pointer;
    Allocator &a = *client_pointer;
    dispatcher_pointer = make_new<BackendDispatcher>(a, a);
    if (!dispatcher_pointer) return nullptr;
    void *memory = a.allocate(sizeof(CommandThread), alignof(CommandThread)).pointer;
    // Without memory for the thread the dispatcher is still returned; its `update` then fails each
    // request through the error callback.
    if (memory)
        dispatcher_pointer->thread = new (memory)
            CommandThread(a, *client_thread_manager, COMMAND_QUEUE_CAPACITY, "PlayFab command thread");
    return dispatcher_pointer;
}

} // namespace tarrowen
