// One backend call on the command thread: an HTTPS POST of the request's body, its answer read
// into the envelope. Peer and host verification stay libcurl's defaults (on).
#include "online/backend/backend_client.h"

#include "foundation/collection/dynamic_string.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curl/curl.h>
#include <openssl/ssl.h>

namespace tarrowen {

namespace {

const char SDK[] = "Tarrowen_SDK";
// `CONTACT_FAILED` and `PARSE_FAILED` also serve as marks: `dispatch_request_callbacks` compares
// their addresses, so a server text that reads the same is not mistaken for one.
const char CONTACT_FAILED[] = "Failed to contact server";
const char CONTACT_FAILED_MESSAGE[] = "Failed to contact server, curl error: ";
const char PARSE_FAILED[] = "Failed to parse PlayFab response";

// The id becomes the first part of the host name, so only ASCII letters and digits pass: "AB12"
// does, "ab.c" and "a/b" do not.
bool title_id_is_safe(const char *id) {
    if (!*id) return false; // the host would be the bare domain
    for (; *id; ++id)
        if (!((*id >= 'a' && *id <= 'z') || (*id >= 'A' && *id <= 'Z') || (*id >= '0' && *id <= '9')))
            return false;
    return true;
}

// The test hooks, read at each client's set-up.
struct TestRoute {
    char connect_to[160] = {};
    const char *ca_file = nullptr;
};

TestRoute route;

} // namespace

void backend::read_test_route() {
    // Starts empty, so a variable unset since the last client leaves no old route behind.
    route = TestRoute();
    {
        const char *port = getenv(backend::TEST_PORT_VARIABLE);
        if (port && *port && strlen(port) < 8)
            snprintf(route.connect_to, sizeof route.connect_to, "%s%s:443:127.0.0.1:%s", backend::title_id(),
                     backend::API_DOMAIN, port);
        const char *ca = getenv(backend::TEST_CA_VARIABLE);
        // Points into the environment, not at a copy.
        if (ca && *ca) route.ca_file = ca;
    }
}

namespace {

// Adds the test CA to the verification store, beside the system's roots.
CURLcode add_test_ca(CURL *, void *ssl_context, void *ca_file) {
    SSL_CTX *context = static_cast<SSL_CTX *>(ssl_context);
    // A CA file that does not load ends the transfer with an error instead of letting it go on
    // without the file.
    return SSL_CTX_load_verify_locations(context, static_cast<const char *>(ca_file), nullptr) == 1
               ? CURLE_OK
               : CURLE_SSL_CACERT_BADFILE;
}

} // namespace

// Grows the answer by one chunk: allocates a larger block, copies the old text and the chunk into
// it and adds a terminator. With 5 bytes held and 3 arriving it asks for 9, and the byte at index
// 8 becomes the zero. Returning 0 for a chunk that has bytes makes libcurl end the transfer with a
// write error, which then counts as a failed transfer.
size_t backend::append_response_text(char *bytes, size_t size, size_t count, void *user) {
    BackendRequest &request = *static_cast<BackendRequest *>(user);
    const size_t n = size * count;
    // `n` is tested alone first, so that the sum cannot wrap. An answer of exactly 16777216 bytes
    // still passes.
    if (n > MAX_RESPONSE_SIZE || request.response_length + n > MAX_RESPONSE_SIZE) return 0; // ends it
    Allocator &a = *backend::allocator();
    char *text = static_cast<char *>(a.allocate(request.response_length + n + 1, 4).pointer);
    if (!text) return 0;
    if (request.response_text) {
        memcpy(text, request.response_text, request.response_length);
        a.deallocate(request.response_text);
    }
    memcpy(text + request.response_length, bytes, n);
    request.response_length += u32(n);
    text[request.response_length] = 0;
    request.response_text = text;
    return n;
}

cJSON *backend::fill_response(BackendRequest &request, bool transfer_failed, long http_code) {
    BackendResponse &r = request.response;
    // `http_code` is 0 when no HTTP answer came, as with a refused connection; the envelope then
    // says 408.
    const i32 code = http_code ? i32(http_code) : 408;
    // A partly received answer is not parsed, and the texts set here are constants, so there is no
    // document to return.
    if (transfer_failed) {
        r.code = code;
        r.errorCode = 2;
        r.status = r.error = CONTACT_FAILED;
        r.errorMessage = CONTACT_FAILED_MESSAGE;
        return nullptr;
    }
    const char *text = request.response_text;
    // A zero byte inside would end the parse early on a prefix that is not the answer.
    const bool whole = text && strlen(text) == request.response_length;
    cJSON *document = whole ? cJSON_ParseWithOpts(text, nullptr, 0) : nullptr;
    if (document) {
        const cJSON *code_item = cJSON_GetObjectItem(document, "code");
        // Without a numeric code the answer is no success.
        r.code = cJSON_IsNumber(code_item) ? PlayFab::ClientModels::ReadInt(code_item) : 0;
        const cJSON *status = cJSON_GetObjectItem(document, "status");
        r.status = cJSON_IsString(status) ? status->valuestring : nullptr;
        r.data = cJSON_GetObjectItem(document, "data");
        const cJSON *error = cJSON_GetObjectItem(document, "error");
        r.error = cJSON_IsString(error) ? error->valuestring : nullptr;
        const cJSON *error_code = cJSON_GetObjectItem(document, "errorCode");
        r.errorCode = error_code ? PlayFab::ClientModels::ReadInt(error_code) : 0;
        const cJSON *message = cJSON_GetObjectItem(document, "errorMessage");
        r.errorMessage = cJSON_IsString(message) ? message->valuestring : nullptr;
        r.errorDetails = cJSON_GetObjectItem(document, "errorDetails");
        return document;
    }
    r.code = code;
    r.errorCode = 2;
    // The raw answer, borrowed from `response_text`, which lives until `release_request`.
    r.status = text;
    r.error = PARSE_FAILED;
    r.errorMessage = nullptr;
    if (text) {
        // The message starts where parsing stopped. For an answer with a zero byte inside it is
        // the empty text at that byte, and an error position outside this answer is replaced by
        // the text's end.
        const char *at = whole ? cJSON_GetErrorPtr() : text + strlen(text);
        r.errorMessage = at && at >= text && at <= text + request.response_length ? at : text + strlen(text);
    }
    return nullptr;
}

// Runs at most one handler. The code alone does not decide: an HTML page sent with HTTP 200 gives
// code 200 and `PARSE_FAILED`, and a transfer cut off after its 200 header gives code 200 and
// `CONTACT_FAILED`; both go to the error callback.
void backend::dispatch_request_callbacks(BackendRequest &request) {
    // Only a parsed envelope can be a success; the other cases never carry one.
    if (request.response.code == 200 && request.response.status != CONTACT_FAILED &&
        request.response.error != PARSE_FAILED) {
        if (request.result_handler) request.result_handler(request);
    } else if (request.error_callback) {
        request.error_callback(request.response, request.custom_data);
    }
}

// Has to be the last use of the request and of texts borrowed from its answer. A member that was
// freed earlier must be null by now. `custom_data` is not freed here.
void backend::release_request(BackendRequest *request) {
    Allocator &a = *backend::allocator();
    if (request->body) cJSON_Delete(request->body);
    if (request->response_text) a.deallocate(request->response_text);
    if (request->result_callback) a.deallocate(request->result_callback);
    make_delete(a, request);
}

// The callback runs on the calling thread: the command thread when called from `perform_request`,
// the dispatcher's caller when called from `update` or the destructor.
void backend::fail_request(BackendRequest *request) {
    fill_response(*request, true, 0);
    dispatch_request_callbacks(*request);
    release_request(request);
}

bool BackendAbort::begin(void *transfer) {
    ScopedLock l(lock);
    // Checked under the lock that also guards `in_flight`, so teardown either stops the transfer
    // here or finds a handle to wake.
    if (aborting) return false;
    in_flight = transfer;
    return true;
}

// Has to run before the multi handle is cleaned up, so that `abort` cannot wake a destroyed one.
void BackendAbort::end() {
    ScopedLock l(lock);
    in_flight = nullptr;
}

bool BackendAbort::requested() {
    ScopedLock l(lock);
    return aborting != 0;
}

void BackendAbort::abort() {
    ScopedLock l(lock);
    // Stays set, so later `begin` calls fail too.
    aborting = 1;
    // The lock is held during the wake-up, so `end` has to wait and the handle cannot be destroyed
    // meanwhile. A wake-up that comes just before the poll makes that poll return at once.
    if (in_flight) curl_multi_wakeup(static_cast<CURLM *>(in_flight));
}

namespace {

// curl's multi interface in place of its blocking call: teardown wakes the wait and the transfer
// ends then, not at its answer or its 100 s limit. A given-up transfer is a failed one.
CURLcode perform_abortably(CURL *curl, BackendAbort &abort) {
    CURLM *multi = curl_multi_init();
    if (!multi) return CURLE_OUT_OF_MEMORY;
    // Remains the result unless the transfer finishes and reports its own.
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    if (curl_multi_add_handle(multi, curl) == CURLM_OK) {
        if (abort.begin(multi)) {
            // Starts at 1 so that the first `curl_multi_perform` is reached, and drops to 0 once
            // the transfer has ended, well or badly. After an abort in mid-transfer it is still 1,
            // so the message loop below reads nothing.
            int running = 1;
            while (running && !abort.requested()) {
                if (curl_multi_perform(multi, &running) != CURLM_OK) break;
                // Sleeps until there is socket activity, a wake-up or 1000 ms have passed.
                if (running) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
            }
            abort.end();
            int left = 0;
            for (CURLMsg *m; !running && (m = curl_multi_info_read(multi, &left));)
                if (m->msg == CURLMSG_DONE && m->easy_handle == curl) result = m->data.result;
        }
        // Detached before the multi handle goes; the caller still reads the HTTP status from the
        // easy handle.
        curl_multi_remove_handle(multi, curl);
    }
    curl_multi_cleanup(multi);
    return result;
}

} // namespace

void backend::perform_request(BackendRequest *request, BackendAbort &abort) {
    Allocator &a = *backend::allocator();
    const char *id = backend::title_id();
    // The ticket goes to no host but the title's; after teardown began, to none at all.
    if (!title_id_is_safe(id) || abort.requested()) return fail_request(request);
    CURL *curl = curl_easy_init();
    DynamicString url(a), sdk_header(a);
    curl_slist *headers = nullptr;
    char *printed = nullptr;
    // Stays when `curl_easy_init` gives null, so the request is answered as a failed transfer.
    CURLcode result = CURLE_FAILED_INIT;
    long http_code = 0;
    char curl_error[CURL_ERROR_SIZE] = {};
    if (curl) {
        curl_easy_reset(curl);
        // Keeps libcurl from using signals, which do not suit a program with several threads.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        url.append("https://");
        url.append(id);
        url.append(backend::API_DOMAIN);
        url.append(request->path);
        url.append("?sdk=");
        url.append(SDK);
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        sdk_header.append("X-PlayFabSDK: ");
        sdk_header.append(SDK);
        headers = curl_slist_append(headers, "Accept: application/json");
        headers = curl_slist_append(headers, "Content-Type: application/json; charset=utf-8");
        headers = curl_slist_append(headers, "X-ReportErrorAsSuccess: true");
        headers = curl_slist_append(headers, sdk_header.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        printed = request->body ? cJSON_Print(request->body) : nullptr;
        if (request->body) cJSON_Delete(request->body);
        // Cleared so that `release_request` does not delete it again.
        request->body = nullptr;
        // `CURLOPT_POSTFIELDS` is what makes this a POST, so it has to come after this 0.
        curl_easy_setopt(curl, CURLOPT_POST, 0L);
        // libcurl keeps this pointer without copying the text, so `printed` has to live until the
        // transfer is over.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, printed ? printed : "");
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 100000L);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, request);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, backend::append_response_text);
        curl_slist *connect_to = nullptr;
        if (route.connect_to[0]) {
            connect_to = curl_slist_append(nullptr, route.connect_to);
            curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connect_to);
        }
        if (route.ca_file) {
            curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, add_test_ca);
            curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, const_cast<char *>(route.ca_file));
        }
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, curl_error);
        result = perform_abortably(curl, abort);
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &http_code);
        // Not before the transfer has ended: libcurl keeps option lists by pointer. The same holds
        // for `headers`, freed further down.
        if (connect_to) curl_slist_free_all(connect_to);
    }
    // The envelope's message is the fixed one a game compares; the log says what went wrong.
    if (result != CURLE_OK && !abort.requested())
        logging::log(LOG_WARNING, "PlayFab",
                     temp_printf("%s %s: %s (curl error %d)", CONTACT_FAILED, url.c_str(),
                                 curl_error[0] ? curl_error : curl_easy_strerror(result), int(result)));
    cJSON *document = fill_response(*request, result != CURLE_OK, http_code);
    dispatch_request_callbacks(*request);
    // After the handlers, as the envelope points into the document.
    if (document) cJSON_Delete(document);
    // The text came from cJSON's allocation hook, so it goes back through cJSON's own free.
    if (printed) cJSON_free(printed);
    request->body = nullptr;
    release_request(request);
    if (headers) curl_slist_free_all(headers);
    if (curl) curl_easy_cleanup(curl);
}

} // namespace tarrowen
