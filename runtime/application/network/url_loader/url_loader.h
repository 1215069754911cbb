#pragma once

#include "application/network/lan_client.h"
#include "engine/renderer/resources/render_resource.h"
#include "foundation/collection/dynamic_string.h"
#include "foundation/collection/hash_set.h"
#include "foundation/collection/queue.h"
#include "foundation/memory/child_allocator.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/thread/sub_thread.h"

#include <atomic>

namespace tarrowen {

class RenderInterface;
class URLLoader;
struct URLImageCache;

namespace url_loader {
// What one download may take: the connect, a stall (less than LOW_SPEED_LIMIT bytes a second over
// LOW_SPEED_TIME_S), the whole transfer, and its size (4096x4096 RGBA with mips fits).
enum : u32 {
    CONNECT_TIMEOUT_MS = 10000,
    LOW_SPEED_LIMIT = 1,
    LOW_SPEED_TIME_S = 30,
    TRANSFER_TIMEOUT_MS = 120000,
    MAX_DOWNLOAD_SIZE = 128u << 20,
    // Downloads running side by side: a stalled server holds only its own.
    MAX_PARALLEL_DOWNLOADS = 4,
};
struct Limits {
    u32 connect_timeout_ms, low_speed_time_s, transfer_timeout_ms, max_download_size;
};
// For tests: limits that loaders created afterwards use instead of the constants; null restores.
void set_limits(const Limits *limits);
} // namespace url_loader

enum URLLoaderJobType : u32 { URL_LOADER_TEXTURE_DOWNLOAD = 0 };

// One texture request. The loader thread writes the texture and the buffer until the job is done;
// afterwards only the main thread touches them. The texture's name is the IdString32 of the name
// asked for; its surfaces are gone once the render thread made the GPU texture.
struct URLLoaderJob {
    enum : u32 { TAG = 0x3EB0C4A2 };

    URLLoaderJob(URLLoader &owner, u32 id, IdString32 name, Allocator &a);

    u32 identity;
    URLLoader *owner;
    u32 type; // URLLoaderJobType
    u32 id;
    u8 unload_requested; // under the owner's jobs lock
    std::atomic<u8> done;
    std::atomic<u8> success;
    DynamicString url;
    DDSImage texture;
    u8 texture_created;           // the GPU texture exists (never without a render device)
    u64 cache_key, cache_version; // 0: not cached
    Array<u8> download;
    u8 too_large; // the download passed the size limit
};

// Downloads images over HTTP(S) on a thread of its own ("url_loader") and turns them into textures.
// Images with a cache key and version go through the process's image cache. Create, load_texture,
// update, unload, remove and destroy belong to the main thread.
class URLLoader : public SubThread {
public:
    enum : u32 { TAG = 0xC596917A };

    // The first live loader of the process sets libcurl up and creates the image cache.
    // `backing` is where the "url_loader" allocator takes its memory.
    URLLoader(ThreadManager &thread_manager, RenderInterface *render_interface,
              Allocator &backing = memory_globals::default_allocator());
    // Stops the thread (aborting a transfer), then frees every job, unloaded or not. The last live
    // loader cleans libcurl up and destroys the image cache.
    ~URLLoader() override;

    // Queues a download and returns its job at once; the first call starts the thread.
    URLLoaderJob *load_texture(const char *url, u64 cache_key, u64 cache_version, const char *name);
    // Collects finished jobs and removes those whose unload was requested. Once a frame.
    void update();
    // A job still pending is only marked and removed when collected; any other is removed now.
    void unload(URLLoaderJob *job);
    // Releases the job's texture (waiting for the render thread) and frees the job.
    void remove(URLLoaderJob *job);
    // True for a job of this loader that was not removed.
    bool owns(const void *job) const;

    void run() override { thread_entry_point(); }
    // The "url_loader" thread: downloads the queued jobs until stopped.
    void thread_entry_point();

    LanClient::SocketUse socket_use; // counted while the loader lives
    u32 identity;
    ChildAllocator allocator; // "url_loader"; every job comes from it
    RenderInterface *render_interface;
    Mutex jobs_lock; // the queues, the pending set, and done and success as they are published
    Event job_queued;
    HashSet<u32> pending; // ids of jobs queued or running and not yet collected
    Queue<URLLoaderJob *> pending_queue;
    Queue<URLLoaderJob *> finished_queue;
    HashSet<const void *> live_jobs; // main thread only
    u32 next_job_id;
    void *multi; // the loader thread's libcurl multi handle, its downloads' easy handles in it
    url_loader::Limits limits;

private:
    // A download in progress on the loader thread.
    struct Transfer {
        URLLoaderJob *job;
        void *easy;
        char reason[256]; // libcurl's text of a failure (its error buffer)
    };
    void *make_easy_handle();
    // A job with its image in the cache is decoded at once (true); else its transfer is added.
    bool begin_download(URLLoaderJob &job, Transfer &transfer);
    void finish_transfer(Transfer &transfer, int result);
    void run_transfers(Transfer *transfers, u32 &count);
    void decode(URLLoaderJob &job);
    void fail(URLLoaderJob &job, const char *message);
    void finish(URLLoaderJob &job);
    URLLoaderJob *take_pending();
};

namespace url_loader {
// Loaders alive in the process.
u32 live_loaders();
// The process's image cache while a loader lives (null without a save system), and the lock that
// serialises its use by the loader threads.
URLImageCache *image_cache();
Mutex &image_cache_lock();
} // namespace url_loader

} // namespace tarrowen
