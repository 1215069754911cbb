#include "application/services/curl_system.h"

#include "application/network/url_loader/url_loader.h"
#include "application/services/curl_memory.h"
#include "application/services/gzip_compress.h"
#include "foundation/collection/dynamic_string.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/thread/thread_manager.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstdio>
#include <cstring>
#include <curl/curl.h>

namespace tarrowen {

namespace {

const char *const CHANNEL = "Curl System";
const long MAX_REDIRECTS = 5;

// The reason a finished transfer failed, with its URL; empty for a success.
void describe_failure(CurlRequest &r) {
    r.failure[0] = 0;
    if (r.result != CURLE_OK) {
        const char *reason = r.curl_error[0] ? r.curl_error : curl_easy_strerror(CURLcode(r.result));
        snprintf(r.failure, sizeof r.failure, "%s: %s (curl error %d)", r.url.c_str(), reason, r.result);
    } else if (r.http_status != 0 && (r.http_status < 200 || r.http_status >= 300)) {
        snprintf(r.failure, sizeof r.failure, "%s: HTTP status %d", r.url.c_str(), r.http_status);
    }
}

// A compressed upload's own copy of the data, for its compression thread.
struct CompressionJob {
    CompressionJob(CurlRequest &request, Allocator &a) : request(&request), copy(a) {}

    CurlRequest *request;
    Array<char> copy;
};

size_t receive_data(char *data, size_t size, size_t count, void *user) {
    CurlRequest &r = *static_cast<CurlRequest *>(user);
    const size_t n = size * count;
    r.data.insert(r.data.end(), data, data + n);
    return n;
}

// An upload's response is not kept: without a function of ours libcurl would print it.
size_t discard_data(char *, size_t size, size_t count, void *) {
    return size * count;
}

size_t send_data(char *buffer, size_t size, size_t count, void *user) {
    CurlRequest &r = *static_cast<CurlRequest *>(user);
    const size_t remaining = r.data.size() - r.read_offset;
    const size_t n = remaining < size * count ? remaining : size * count;
    if (n) memcpy(buffer, r.data.data() + r.read_offset, n);
    r.read_offset += u32(n);
    return n;
}

void set_authentication(CURL *easy, u32 mode, const char *first, const char *second) {
    if (mode == CURL_AUTH_PASSWORD) {
        curl_easy_setopt(easy, CURLOPT_SSH_AUTH_TYPES, long(CURLSSH_AUTH_PASSWORD));
        curl_easy_setopt(easy, CURLOPT_USERNAME, first);
        curl_easy_setopt(easy, CURLOPT_PASSWORD, second);
    } else if (mode == CURL_AUTH_KEY_FILES) {
        curl_easy_setopt(easy, CURLOPT_SSH_AUTH_TYPES, long(CURLSSH_AUTH_PUBLICKEY));
        curl_easy_setopt(easy, CURLOPT_SSH_PUBLIC_KEYFILE, first);
        curl_easy_setopt(easy, CURLOPT_SSH_PRIVATE_KEYFILE, second);
    }
}

} // namespace

CurlSystem::CurlSystem(ThreadManager &thread_manager_)
    : allocator("curl_system", memory_globals::default_allocator()), multi(nullptr), running(0),
      active(allocator), closed(allocator), thread_manager(&thread_manager_), compression_threads(allocator) {
    curl_memory::global_init(CURL_GLOBAL_ALL);
    multi = curl_multi_init();
}

CurlSystem::~CurlSystem() {
    // A compression thread takes the lock to hand its request over, so it is waited for first.
    for (os::ThreadHandle thread : compression_threads) {
        os::wait_for_thread(thread, os::WAIT_INFINITE);
        os::close_thread_handle(thread);
    }
    compression_threads.clear();
    {
        ScopedLock l(lock);
        for (CurlRequest *r : active)
            closed.push_back(r);
        active.clear();
        free_closed_requests();
        if (multi) curl_multi_cleanup(multi);
        multi = nullptr;
    }
    curl_memory::global_cleanup();
}

CurlRequest *CurlSystem::make_request(u32 kind, const char *url, u32 mode, const char *first,
                                      const char *second) {
    CURL *easy = multi ? curl_easy_init() : nullptr;
    if (!easy) return nullptr;
    CurlRequest *r = make_new<CurlRequest>(allocator, *this, kind, allocator);
    r->easy = easy;
    r->url = url;
    curl_easy_setopt(easy, CURLOPT_URL, url);
    set_authentication(easy, mode, first, second);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, r->curl_error);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // A stalled server must not hold a request for ever: the URL loader's limits.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(url_loader::CONNECT_TIMEOUT_MS));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, long(url_loader::LOW_SPEED_LIMIT));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, long(url_loader::LOW_SPEED_TIME_S));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(url_loader::TRANSFER_TIMEOUT_MS));
    // Redirects are followed, a few and only to the web: past the limit the request fails saying so.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, long(MAX_REDIRECTS));
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    return r;
}

void CurlSystem::free_request(CurlRequest *r) {
    if (r->state != CURL_REQUEST_CREATED) curl_multi_remove_handle(multi, r->easy);
    curl_easy_cleanup(r->easy);
    make_delete(allocator, r);
}

CurlRequest *CurlSystem::add_request(const char *url, u32 mode, const char *first, const char *second) {
    CurlRequest *r = make_request(CURL_RECEIVE_BUFFER, url, mode, first, second);
    if (!r) return nullptr;
    curl_easy_setopt(r->easy, CURLOPT_WRITEFUNCTION, receive_data);
    curl_easy_setopt(r->easy, CURLOPT_WRITEDATA, r);
    ScopedLock l(lock);
    r->state = CURL_REQUEST_RUNNING;
    curl_multi_add_handle(multi, r->easy);
    active.push_back(r);
    return r;
}

CurlRequest *CurlSystem::add_send_request(const char *url, const char *data, bool gzip, u32 mode,
                                          const char *first, const char *second) {
    DynamicString target(allocator, url);
    if (gzip) target.append(".gz");
    CurlRequest *r = make_request(CURL_SEND_BUFFER, target.c_str(), mode, first, second);
    if (!r) return nullptr;
    const u32 size = u32(strlen(data));
    r->data.insert(r->data.end(), data, data + size);
    curl_easy_setopt(r->easy, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(r->easy, CURLOPT_READFUNCTION, send_data);
    curl_easy_setopt(r->easy, CURLOPT_READDATA, r);
    curl_easy_setopt(r->easy, CURLOPT_WRITEFUNCTION, discard_data);

    ScopedLock l(lock);
    if (gzip) {
        CompressionJob *job = make_new<CompressionJob>(allocator, *r, allocator);
        job->copy.insert(job->copy.end(), data, data + size);
        char name[48];
        snprintf(name, sizeof name, "curl:gzip_%p", static_cast<void *>(r));
        const u32 id = thread_manager->start_thread(name, compress, job, 0, NO_AFFINITY);
        if (!id) {
            make_delete(allocator, job);
            free_request(r);
            return nullptr;
        }
        // The thread cannot end before it has had this lock, so the id still names it here.
        compression_threads.push_back(thread_manager->thread_handle(id));
    } else {
        r->state = CURL_REQUEST_RUNNING;
        curl_multi_add_handle(multi, r->easy);
    }
    active.push_back(r);
    return r;
}

void CurlSystem::compress(void *argument) {
    CompressionJob *job = static_cast<CompressionJob *>(argument);
    CurlRequest &r = *job->request;
    CurlSystem &system = *r.system;
    // Until the hand-over nobody else touches the request's data.
    gzip_compress(system.allocator, job->copy.data(), job->copy.size(), r.data);
    {
        ScopedLock l(system.lock);
        r.state = CURL_REQUEST_RUNNING;
        curl_multi_add_handle(system.multi, r.easy);
    }
    make_delete(system.allocator, job);
}

CurlRequest *CurlSystem::find_request(const CurlRequest *request) {
    ScopedLock l(lock);
    for (CurlRequest *r : active)
        if (r == request) return r;
    logging::log_error(CHANNEL, temp_printf("request_id [%d] could not be found", i32(uintptr_t(request))));
    return nullptr;
}

void CurlSystem::close(CurlRequest *request) {
    ScopedLock l(lock);
    if (!find_request(request)) return;
    for (CurlRequest *&r : active) {
        if (r != request) continue;
        active.erase(&r);
        closed.push_back(request);
        return;
    }
}

CurlProgress CurlSystem::progress(const CurlRequest *request) {
    ScopedLock l(lock);
    const CurlRequest *r = find_request(request);
    if (!r || r->state != CURL_REQUEST_DONE) return {false, false, false, "", 0, nullptr};
    return {true,       r->failure[0] == 0, r->result == CURLE_OPERATION_TIMEDOUT,
            r->failure, r->http_status,     r->kind == CURL_RECEIVE_BUFFER ? &r->data : nullptr};
}

void CurlSystem::free_closed_requests() {
    // A request that is still being compressed stays until its thread has handed it over.
    for (u32 i = 0; i < closed.size();) {
        if (closed[i]->state == CURL_REQUEST_CREATED) {
            ++i;
            continue;
        }
        free_request(closed[i]);
        closed[i] = closed.back();
        closed.pop_back();
    }
}

void CurlSystem::forget_finished_threads() {
    for (u32 i = 0; i < compression_threads.size();) {
        if (os::wait_for_thread(compression_threads[i], 0) != os::WAIT_SIGNALED) {
            ++i;
            continue;
        }
        os::close_thread_handle(compression_threads[i]);
        compression_threads[i] = compression_threads.back();
        compression_threads.pop_back();
    }
}

void CurlSystem::update() {
    ScopedLock l(lock);
    forget_finished_threads();
    free_closed_requests();
    if (!multi) return;
    int count = int(running);
    if (curl_multi_perform(multi, &count) != CURLM_OK) return;
    running = u32(count);
    // Every finished transfer is collected at once, also when another one started in the same
    // step and the running count stayed the same.
    int left;
    while (CURLMsg *m = curl_multi_info_read(multi, &left)) {
        if (m->msg != CURLMSG_DONE) continue;
        CurlRequest *r = nullptr;
        for (CurlRequest *a : active)
            if (a->easy == m->easy_handle) r = a;
        if (!r) {
            logging::log_error(CHANNEL,
                               temp_printf("curl_easy_handle [%p] could not be found", m->easy_handle));
            continue;
        }
        long status = 0;
        curl_easy_getinfo(r->easy, CURLINFO_RESPONSE_CODE, &status);
        r->state = CURL_REQUEST_DONE;
        r->result = i32(m->data.result);
        r->http_status = i32(status);
        describe_failure(*r);
        if (r->failure[0]) logging::log(LOG_WARNING, CHANNEL, temp_printf("Request failed: %s", r->failure));
    }
}

} // namespace tarrowen
