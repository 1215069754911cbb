#pragma once

#include "foundation/collection/dynamic_string.h"

#include "application/plugin/plugin_allocator.h"
#include "foundation/collection/array.h"
#include "foundation/os/thread.h"
#include "foundation/thread/mutex.h"

namespace tarrowen {

class CurlSystem;
class ThreadManager;

enum CurlBufferKind : u32 { CURL_SEND_BUFFER = 0, CURL_RECEIVE_BUFFER = 1 };

// created -> running (in the multi handle) -> done (the multi handle reported the end).
enum CurlRequestState : u32 { CURL_REQUEST_CREATED = 0, CURL_REQUEST_RUNNING = 1, CURL_REQUEST_DONE = 2 };

// How the two authentication texts are used: 1 user name and password, 2 public and private
// key files; any other mode sets none.
enum CurlAuthentication : u32 { CURL_AUTH_NONE = 0, CURL_AUTH_PASSWORD = 1, CURL_AUTH_KEY_FILES = 2 };

struct CurlRequest {
    CurlRequest(CurlSystem &system, u32 kind, Allocator &a)
        : system(&system), easy(nullptr), kind(kind), state(CURL_REQUEST_CREATED), data(a), read_offset(0),
          result(0), http_status(0), url(a) {
        curl_error[0] = 0;
        failure[0] = 0;
    }

    CurlSystem *system;
    void *easy;
    u32 kind;         // CurlBufferKind
    u32 state;        // CurlRequestState, under the system's lock
    Array<char> data; // what was received, or what is to be sent
    u32 read_offset;  // sending: bytes handed to libcurl so far
    i32 result;       // once done: libcurl's result, 0 for a finished transfer
    i32 http_status;  // once done: the response's status, 0 when there was none
    DynamicString url;
    char curl_error[256]; // libcurl's own text of a failure (its error buffer)
    char failure[512];    // once done and failed: the URL and the reason; empty for a success
};

// What a script sees of a request.
struct CurlProgress {
    bool done;
    bool ok;                 // done with libcurl result 0 and a status of 2xx (redirects followed)
    bool timed_out;          // done because a time-out ran out (connect, stall or the whole transfer)
    const char *failure;     // done and not ok: the URL and the reason ("" otherwise)
    i32 code;                // the response status
    const Array<char> *data; // received bytes; null while running or for a send
};

// Script transfers: every request is an easy handle in one multi handle, advanced only by
// `update` on the main thread, so no transfer blocks the frame. An upload may be gzip compressed
// first, on a short-lived thread of its own that hands the request to the multi handle when done.
class CurlSystem {
public:
    explicit CurlSystem(ThreadManager &thread_manager);
    // Waits for compression threads, then frees every request, open or closed.
    ~CurlSystem();
    CurlSystem(const CurlSystem &) = delete;
    CurlSystem &operator=(const CurlSystem &) = delete;

    // Null when libcurl gives no handle (or no thread for the compression).
    CurlRequest *add_request(const char *url, u32 mode, const char *first, const char *second);
    CurlRequest *add_send_request(const char *url, const char *data, bool gzip, u32 mode, const char *first,
                                  const char *second);
    // Moves the request to the closed list; `update` frees it once no thread still compresses it.
    void close(CurlRequest *request);
    // Frees closed requests, then advances every transfer.
    void update();

    // The request when it is active; a request that is not is logged.
    CurlRequest *find_request(const CurlRequest *request);
    // Not done for a request that is not active.
    CurlProgress progress(const CurlRequest *request);
    u32 number_of_requests() const { return running; }

    PluginAllocator allocator; // "curl_system"
    void *multi;
    u32 running;                 // as the multi handle last reported it
    Array<CurlRequest *> active; // creation order
    Array<CurlRequest *> closed;
    ThreadManager *thread_manager;
    Mutex lock; // the multi handle, both lists, request states and compression threads
    Array<os::ThreadHandle> compression_threads;

private:
    CurlRequest *make_request(u32 kind, const char *url, u32 mode, const char *first, const char *second);
    void free_request(CurlRequest *request);
    void free_closed_requests();
    void forget_finished_threads();
    static void compress(void *job);
};

} // namespace tarrowen
