#include "application/network/url_loader/url_loader.h"

#include "application/network/url_loader/url_image_cache.h"
#include "application/rendering/render_interface.h"
#include "application/services/curl_memory.h"
#include "engine/renderer/resources/render_resource_context.h"
#include "foundation/io/input_archive.h"
#include "foundation/io/memory_input_buffer.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <atomic>
#include <cstring>
#include <curl/curl.h>

namespace tarrowen {

namespace {

const char *const CHANNEL = "URLLoader";

// Process-wide, changed on the main thread only; the cache's contents are used under its lock.
u32 live_loader_count = 0;
URLImageCache *the_cache = nullptr;

static_assert(u32(url_loader::MAX_DOWNLOAD_SIZE) == u32(url_image_cache::MAX_IMAGE_SIZE));

const url_loader::Limits DEFAULT_LIMITS = {url_loader::CONNECT_TIMEOUT_MS, url_loader::LOW_SPEED_TIME_S,
                                           url_loader::TRANSFER_TIMEOUT_MS, url_loader::MAX_DOWNLOAD_SIZE};
std::atomic<const url_loader::Limits *> limits_override{nullptr};

size_t write_data(char *data, size_t size, size_t count, void *user) {
    URLLoaderJob &job = *static_cast<URLLoaderJob *>(user);
    const size_t n = size * count;
    // Also for answers that did not announce their size: a larger one ends the transfer.
    if (n > job.owner->limits.max_download_size - job.download.size()) {
        job.too_large = 1;
        return 0;
    }
    const u8 *bytes = reinterpret_cast<const u8 *>(data);
    job.download.insert(job.download.end(), bytes, bytes + n);
    return n;
}

// Called by libcurl during a transfer, at least once a second: a stopping loader aborts it.
int transfer_progress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<URLLoader *>(user)->stop_event.wait(0) ? 1 : 0;
}

bool is_image(const Array<u8> &bytes) {
    return bytes.size() >= 4 &&
           (memcmp(bytes.data(), "DDS ", 4) == 0 || memcmp(bytes.data(), "GNF ", 4) == 0);
}

} // namespace

URLLoaderJob::URLLoaderJob(URLLoader &owner_, u32 id_, IdString32 name, Allocator &a)
    : identity(TAG), owner(&owner_), type(URL_LOADER_TEXTURE_DOWNLOAD), id(id_), unload_requested(0), done(0),
      success(1), url(a), texture(a), texture_created(0), cache_key(0), cache_version(0), download(a),
      too_large(0) {
    texture.name = name.id();
}

URLLoader::URLLoader(ThreadManager &thread_manager, RenderInterface *render_interface_, Allocator &backing)
    : SubThread(memory_globals::default_allocator(), thread_manager, -1), identity(TAG),
      allocator("url_loader", backing), render_interface(render_interface_),
      job_queued(false, false, "url_job_queued"), pending(allocator), pending_queue(allocator),
      finished_queue(allocator), live_jobs(allocator), next_job_id(0), multi(nullptr) {
    const url_loader::Limits *o = limits_override.load();
    limits = o ? *o : DEFAULT_LIMITS;
    if (limits.max_download_size > url_image_cache::MAX_IMAGE_SIZE)
        limits.max_download_size = url_image_cache::MAX_IMAGE_SIZE;
    if (live_loader_count++ == 0) {
        // Flags 0: the engine's own allocation functions, nothing else of libcurl's global set-up.
        if (const int r = curl_memory::global_init(0))
            logging::log_error(CHANNEL, temp_printf("Failed to initialize libcurl. Error %d", r));
        ScopedLock l(url_loader::image_cache_lock());
        the_cache = url_image_cache::create(memory_globals::default_allocator());
    }
}

URLLoader::~URLLoader() {
    stop();
    update();
    // Jobs the script still holds, and those that never started, go with their loader.
    while (live_jobs.count)
        remove(static_cast<URLLoaderJob *>(const_cast<void *>(live_jobs.begin()->key)));
    if (--live_loader_count == 0) {
        curl_memory::global_cleanup();
        ScopedLock l(url_loader::image_cache_lock());
        url_image_cache::destroy(memory_globals::default_allocator(), the_cache);
        the_cache = nullptr;
    }
}

URLLoaderJob *URLLoader::load_texture(const char *url, u64 cache_key, u64 cache_version, const char *name) {
    if (!running) start("url_loader");
    URLLoaderJob *job = make_new<URLLoaderJob>(allocator, *this, next_job_id++, IdString32(name), allocator);
    job->url = url;
    job->cache_key = cache_key;
    job->cache_version = cache_version;
    live_jobs.insert(job);
    {
        ScopedLock l(jobs_lock);
        pending.insert(job->id);
        pending_queue.push_back(job);
    }
    job_queued.set();
    return job;
}

void URLLoader::update() {
    for (;;) {
        URLLoaderJob *job;
        bool unload_requested;
        {
            ScopedLock l(jobs_lock);
            if (finished_queue.empty()) return;
            job = finished_queue.front();
            finished_queue.pop_front();
            pending.remove(job->id);
            unload_requested = job->unload_requested;
        }
        if (unload_requested) remove(job);
    }
}

void URLLoader::unload(URLLoaderJob *job) {
    {
        ScopedLock l(jobs_lock);
        if (pending.find(job->id) != HASH_MAP_END) {
            job->unload_requested = 1;
            return;
        }
    }
    remove(job);
}

void URLLoader::remove(URLLoaderJob *job) {
    if (job->type != URL_LOADER_TEXTURE_DOWNLOAD) TW_ERROR("Unknown type %d", job->type);
    if (job->texture_created) {
        // The release waits for the render thread: only then may the texture's record go.
        if (RenderResourceContext *context = RenderInterface::allocate_resource_context(render_interface)) {
            context->dealloc(&job->texture.resource);
            RenderInterface::flush_resource_context(render_interface, context);
        }
    }
    live_jobs.remove(job);
    make_delete(allocator, job);
}

bool URLLoader::owns(const void *job) const {
    return live_jobs.find(job) != HASH_MAP_END;
}

URLLoaderJob *URLLoader::take_pending() {
    ScopedLock l(jobs_lock);
    if (pending_queue.empty()) return nullptr;
    URLLoaderJob *job = pending_queue.front();
    pending_queue.pop_front();
    return job;
}

void URLLoader::thread_entry_point() {
    const bool own_error_context = !error_context::has_thread_error_context();
    if (own_error_context) error_context::make_thread_error_context(allocator);
    {
        ScopedLock l(url_loader::image_cache_lock());
        if (the_cache) url_image_cache::load(*the_cache);
    }
    multi = curl_multi_init();
    Transfer transfers[url_loader::MAX_PARALLEL_DOWNLOADS];
    u32 count = 0;
    for (;;) {
        // A stop aborts the transfers in progress (their progress function says so) and leaves
        // the jobs still queued for the destructor, which frees them.
        const bool stopping = stop_event.wait(0);
        while (!stopping && count < url_loader::MAX_PARALLEL_DOWNLOADS) {
            URLLoaderJob *job = take_pending();
            if (!job) break;
            if (job->type != URL_LOADER_TEXTURE_DOWNLOAD)
                TW_ERROR("Job request type %d is unknown", job->type);
            if (!begin_download(*job, transfers[count])) ++count;
        }
        if (count)
            run_transfers(transfers, count);
        else if (stopping)
            break;
        else // nothing queued: a job queued since the last take sets the event
            wait_for_either(stop_event, job_queued);
    }
    if (multi) curl_multi_cleanup(static_cast<CURLM *>(multi));
    multi = nullptr;
    if (own_error_context) error_context::shutdown_thread(allocator);
}

// One step of every transfer, then what finished; waits a little for their sockets.
void URLLoader::run_transfers(Transfer *transfers, u32 &count) {
    CURLM *m = static_cast<CURLM *>(multi);
    int running = 0;
    curl_multi_perform(m, &running);
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(m, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        for (u32 i = 0; i < count; ++i) {
            if (transfers[i].easy != message->easy_handle) continue;
            const int result = int(message->data.result);
            curl_multi_remove_handle(m, message->easy_handle);
            finish_transfer(transfers[i], result);
            curl_easy_cleanup(static_cast<CURL *>(transfers[i].easy));
            transfers[i] = transfers[--count];
            break;
        }
    }
    // New jobs wait at most this long while others download.
    if (count) curl_multi_poll(m, nullptr, 0, 50, nullptr);
}

// Without every limit in force there is no handle, and each job fails at its first option.
void *URLLoader::make_easy_handle() {
    CURL *curl = curl_easy_init();
    if (!curl) return nullptr;
    // Several threads use libcurl: it must not use signals for its time-outs.
    const bool ok =
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, transfer_progress) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
        // Web addresses only: a file:// or other address must not copy local data into a texture
        // and the cache, neither directly nor through a redirect (which is not followed anyway).
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
        // A stalled server must not hold this thread and every job behind it.
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(limits.connect_timeout_ms)) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, long(url_loader::LOW_SPEED_LIMIT)) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(limits.low_speed_time_s)) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(limits.transfer_timeout_ms)) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(limits.max_download_size)) == CURLE_OK;
    if (ok) return curl;
    logging::log_error(CHANNEL, "Failed to set the download limits");
    curl_easy_cleanup(curl);
    return nullptr;
}

bool URLLoader::begin_download(URLLoaderJob &job, Transfer &transfer) {
    const bool cached = job.cache_key && job.cache_version;
    if (cached) {
        bool hit;
        {
            ScopedLock l(url_loader::image_cache_lock());
            hit = the_cache &&
                  url_image_cache::lookup(*the_cache, job.cache_key, job.cache_version, job.download);
        }
        if (hit && job.download.size() <= limits.max_download_size) {
            decode(job);
            return true;
        }
        job.download.set_capacity(0); // a file above the limit is fetched again, and refused there
    }
    CURL *curl = static_cast<CURL *>(make_easy_handle());
    if (!curl) {
        fail(job, "No download handle for the job");
        return true;
    }
    transfer = {&job, curl, {0}};
    CURLcode r = curl_easy_setopt(curl, CURLOPT_URL, job.url.c_str());
    const char *problem = nullptr;
    if (r != CURLE_OK) problem = temp_printf("Failed to set URL option. Error %d", int(r));
    if (!problem && (r = curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_data)) != CURLE_OK)
        problem = temp_printf("Failed to set write function option. Error %d", int(r));
    if (!problem && (r = curl_easy_setopt(curl, CURLOPT_WRITEDATA, &job)) != CURLE_OK)
        problem = temp_printf("Failed to set write data option. Error %d", int(r));
    if (!problem) curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, transfer.reason);
    if (!problem && curl_multi_add_handle(static_cast<CURLM *>(multi), curl) != CURLM_OK)
        problem = "Failed to start the download";
    if (!problem) return false;
    curl_easy_cleanup(curl);
    fail(job, problem);
    return true;
}

void URLLoader::finish_transfer(Transfer &transfer, int result) {
    URLLoaderJob &job = *transfer.job;
    const CURLcode r = CURLcode(result);
    if (job.too_large || r == CURLE_FILESIZE_EXCEEDED)
        return fail(job, temp_printf("Data downloaded from '%s' is larger than %u bytes", job.url.c_str(),
                                     limits.max_download_size));
    // The number alone names nothing a person can look up: libcurl's text and the URL go with it
    // (a time-out says so: "Operation timed out ...").
    if (r != CURLE_OK)
        return fail(job, temp_printf("Failed to perform download. Error %d: %s (from '%s')", int(r),
                                     transfer.reason[0] ? transfer.reason : curl_easy_strerror(r),
                                     job.url.c_str()));
    // An error page or a redirect (which is not followed) is no image to read.
    long status = 0;
    curl_easy_getinfo(static_cast<CURL *>(transfer.easy), CURLINFO_RESPONSE_CODE, &status);
    if (status != 0 && (status < 200 || status >= 300))
        return fail(
            job, temp_printf("Data downloaded from '%s' is no image: the server answered HTTP status %ld%s",
                             job.url.c_str(), status,
                             status >= 300 && status < 400 ? " (a redirect, which is not followed)" : ""));

    if (!is_image(job.download))
        return fail(job, temp_printf("Data downloaded from '%s' is not a DDS or GNF image", job.url.c_str()));
    if (job.cache_key && job.cache_version) {
        ScopedLock l(url_loader::image_cache_lock());
        if (the_cache) {
            url_image_cache::store(*the_cache, job.download.data(), job.download.size(), job.cache_key,
                                   job.cache_version);
            url_image_cache::save(*the_cache);
        }
    }
    decode(job);
}

void URLLoader::decode(URLLoaderJob &job) {
    const char *error = nullptr;
    const u8 *bytes = job.download.data();
    if (job.download.size() >= 4 && memcmp(bytes, "GNF ", 4) == 0)
        error = "GNF images cannot be read on this platform";
    else if (job.download.size() < 4 || memcmp(bytes, "DDS ", 4) != 0)
        error = "Not a DDS image";
    // Without a render device there is no context: the image is only checked.
    RenderResourceContext *context =
        render_interface ? RenderInterface::allocate_resource_context(render_interface) : nullptr;
    if (!error) {
        SharedPtr<InputBuffer> buffer = make_shared<MemoryInputBuffer>(allocator, bytes, job.download.size());
        InputArchive archive(static_cast<SharedPtr<InputBuffer> &&>(buffer), 0, job.download.size(),
                             allocator);
        Allocator &surfaces = context ? static_cast<Allocator &>(context->scratch()) : allocator;
        error = DDSImage::load(job.texture, archive, surfaces);
        if (!error && !context) allocator.deallocate(const_cast<void *>(job.texture.surfaces[0]));
    }
    job.download.set_capacity(0);
    if (!error && context) {
        context->alloc(&job.texture.resource);
        job.texture_created = 1;
    }
    // The surfaces live in the context's scratch memory until the render thread made the texture.
    if (context) RenderInterface::flush_resource_context(render_interface, context);
    job.texture.surfaces.set_capacity(0);
    if (error)
        return fail(job, temp_printf("failed to load dds image from '%s': %s", job.url.c_str(), error));
    finish(job);
}

void URLLoader::fail(URLLoaderJob &job, const char *message) {
    logging::log_error(CHANNEL, message);
    job.download.set_capacity(0);
    ScopedLock l(jobs_lock);
    job.success.store(0, std::memory_order_relaxed);
    job.done.store(1, std::memory_order_release);
    finished_queue.push_back(&job);
}

void URLLoader::finish(URLLoaderJob &job) {
    ScopedLock l(jobs_lock);
    job.done.store(1, std::memory_order_release);
    finished_queue.push_back(&job);
}

namespace url_loader {

void set_limits(const Limits *l) {
    limits_override.store(l);
}

u32 live_loaders() {
    return live_loader_count;
}

URLImageCache *image_cache() {
    return the_cache;
}

Mutex &image_cache_lock() {
    static Mutex lock;
    return lock;
}

} // namespace url_loader
} // namespace tarrowen
