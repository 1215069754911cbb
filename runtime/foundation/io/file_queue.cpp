/*
 * Runs file work on one thread. submit() stores a copy of the request in both requests and pending
 * and signals wake; the thread takes copies from the front of pending, does the file work outside
 * the lock and signals the request's own semaphore. A caller sees the completion through is_done()
 * or wait(), where finish() marks the listed copy ready and delivers buffered bytes, and ends with
 * release(). A request released before that stays listed as cancelled until collect_cancelled()
 * finds its semaphore signaled.
 */
#include "foundation/io/file_queue.h"

#include "foundation/io/input_archive.h"
#include "foundation/io/stream_descriptor.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/thread/thread_manager.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

namespace tarrowen {

namespace file_queue_globals {
FileQueue *file_queue = nullptr;
}

namespace {

// Indexed by FileQueueRequest::Type, so the order must match the enum.
const char *const labels[] = {"read file", "open input", "close file"};

FileQueue &the_queue() {
    FileQueue *q = file_queue_globals::file_queue;
    TW_ASSERT(q, "The file queue does not exist");
    return *q;
}

// A short read must not hand stale memory on as file data: the missing bytes become zeros, and the
// line says why the data looks empty.
void read_logged(DiskFile file, u64 offset, void *destination, u32 size) {
    u32 got = os::read_file(file.handle, offset, destination, size);
    if (got == size) return;
    if (got == 0)
        logging::log(
            LOG_ERROR, "FILE_QUEUE",
            temp_printf("Read 0 bytes, instead of %u for file %s. The file is possibly missing from the "
                        "disk, however the handle is valid",
                        size, "unknown"));
    else
        logging::log(
            LOG_ERROR, "FILE_QUEUE",
            temp_printf("Read %u bytes, instead of %u for file %s. The file is shorter than expected", got,
                        size, "unknown"));
    memset(static_cast<u8 *>(destination) + got, 0, size - got);
}

} // namespace

FileQueue::FileQueue(ThreadManager &thread_manager_)
    : heap("FileQueue_Heap", memory_globals::page_allocator(), 1, 0x40000000, 0),
      allocator("FileQueue", heap, 1), thread_manager(&thread_manager_), thread_id(0), next_id(0),
      requests(allocator), pending(allocator), free_semaphores(allocator), quit(0) {
    TW_ASSERT(!file_queue_globals::file_queue, "There is a file queue already");
    requests.reserve(64);
    os::create_semaphore(wake.semaphore, 0, 0x7FFFFFFF);
    wake.name = "file queue";
    file_queue_globals::file_queue = this;
    // Last, because the thread uses wake, lock and pending as soon as it runs.
    thread_id = thread_manager->start_thread("file_queue", thread_entry, this, 0, NO_AFFINITY);
}

FileQueue::~FileQueue() {
    // Set before the signal, so that the wake-up sent for shutdown finds it; without that signal
    // an idle thread would sleep on and the join would hang. Requests still pending are not served
    // any more.
    quit.store(1, std::memory_order_relaxed);
    os::release_semaphore(wake.semaphore, 1, nullptr);
    thread_manager->join(thread_id);
    // From here streams close their files themselves and their queue calls do nothing.
    file_queue_globals::file_queue = nullptr;

    for (u32 i = 0; i < requests.size(); ++i) {
        // A signaled semaphore means the thread has served the request. ready is tested as well
        // because is_done() and wait() consume that signal, after which the semaphore alone would
        // look unserved.
        FileQueueRequest &r = requests[i];
        // A close that was never served would leave the file open for good.
        if (r.type == FileQueueRequest::CLOSE_FILE && !r.ready &&
            os::wait_for_semaphore(r.semaphore->semaphore, 0) != os::WAIT_SIGNALED)
            os::close_file(r.file.handle);
        dispose(r);
    }
    requests.clear();
    // dispose() has added the semaphores of the live requests, so this frees those as well as the
    // spare ones.
    for (FileQueueSemaphore *s : free_semaphores) {
        os::close_semaphore(s->semaphore);
        make_delete(allocator, s);
    }
    free_semaphores.clear();
    os::close_semaphore(wake.semaphore);
}

u32 FileQueue::submit(FileQueueRequest &r, const char *label) {
    r.ready = 0;
    r.cancelled = 0;
    ScopedLock l(lock);
    r.id = next_id++;
    // Skips the reserved value: after 0xFFFFFFFE comes 0.
    if (next_id == NO_FILE_REQUEST) next_id = 0;
    if (free_semaphores.empty()) {
        r.semaphore = make_new<FileQueueSemaphore>(allocator);
        os::create_semaphore(r.semaphore->semaphore, 0, 0x7FFFFFFF);
    } else {
        // A recycled semaphore must have no signal left, or the new request would look finished at
        // once. release() and collect_cancelled() see to it by disposing of a request only after
        // its signal was consumed.
        r.semaphore = free_semaphores.back();
        free_semaphores.pop_back();
    }
    r.semaphore->name = label;
    // Both copies need the id and the semaphore, so they are made after those are set: the thread
    // signals through its own copy and finds the listed one by id.
    requests.push_back(r);
    pending.push_back(r);
    os::release_semaphore(wake.semaphore, 1, nullptr);
    return r.id;
}

u32 FileQueue::read(DiskFile file, u64 offset, void *destination, u32 size, bool own_buffer) {
    FileQueue &q = the_queue();
    FileQueueRequest r = {};
    r.type = FileQueueRequest::READ_FILE;
    r.file = file;
    r.read.offset = offset;
    r.read.destination = destination;
    r.read.size = size;
    // Without a buffer of its own the read goes straight to destination, which must then stay
    // valid until the read is done; releasing the request does not stop the write.
    if (own_buffer) r.read.own_buffer = q.allocator.allocate(size, 4).pointer;
    return q.submit(r, labels[r.type]);
}

u32 FileQueue::open_input(FileSystem *file_system, const char *path) {
    FileQueue &q = the_queue();
    FileQueueRequest r = {};
    r.type = FileQueueRequest::OPEN_INPUT;
    r.file = no_disk_file();
    r.open.file_system = file_system;
    // At most 255 characters fit beside the terminator, which the cleared array supplies. A path
    // of 255 is copied whole; from 256 on the length comes out as 256 and the request is refused.
    const size_t length = strnlen(path, FileQueueRequest::PATH_SIZE);
    memset(r.open.path, 0, sizeof r.open.path);
    memcpy(r.open.path, path,
           length < FileQueueRequest::PATH_SIZE ? length : FileQueueRequest::PATH_SIZE - 1);
    if (length == FileQueueRequest::PATH_SIZE) {
        // Refused here, and the request fails like any other open, so the caller's error path runs.
        const char *text =
            temp_printf("Path is longer than %u bytes `%s`", FileQueueRequest::PATH_SIZE - 1, path);
        logging::log(LOG_ERROR, "FileSystem", text);
        r.error = q.copy_text(text);
    }
    return q.submit(r, labels[r.type]);
}

// The id may be released at once: a cancelled close is still in pending and is carried out in its
// turn.
u32 FileQueue::close(DiskFile file) {
    FileQueue &q = the_queue();
    FileQueueRequest r = {};
    r.type = FileQueueRequest::CLOSE_FILE;
    r.file = file;
    return q.submit(r, labels[r.type]);
}

char *FileQueue::copy_text(const char *text) {
    const u32 n = u32(strlen(text)) + 1;
    char *copy = static_cast<char *>(allocator.allocate(n, 4).pointer);
    memcpy(copy, text, n);
    return copy;
}

u32 FileQueue::find(u32 id) {
    for (u32 i = 0; i < requests.size(); ++i)
        if (requests[i].id == id) return i;
    TW_ERROR("Internal error: request %u not found", id);
}

// Returns a copy because a reference into requests could go stale once the lock is dropped: other
// threads may grow the array or remove() may move its elements. The semaphore pointer in the copy
// stays usable while the request is listed.
FileQueueRequest FileQueue::request(u32 id) {
    ScopedLock l(lock);
    return requests[find(id)];
}

void FileQueue::remove(u32 index) {
    // The last request fills the gap, so indices change and the list keeps no order; the order of
    // service lies in pending.
    requests[index] = requests.back();
    requests.pop_back();
}

void FileQueue::dispose(FileQueueRequest &r) {
    if (r.error) allocator.deallocate(r.error);
    r.error = nullptr;
    if (r.type == FileQueueRequest::OPEN_INPUT && r.open.input_buffer) {
        // Destroying a stream can submit a close, as FileInputStream does. That takes the lock
        // again on a thread that may hold it, so the lock must be reentrant, and it may grow
        // requests, so callers with a live queue pass a copy already taken out of the list.
        make_delete(allocator, r.open.input_buffer);
        r.open.input_buffer = nullptr;
    }
    if (r.type == FileQueueRequest::READ_FILE && r.read.own_buffer) {
        allocator.deallocate(r.read.own_buffer);
        r.read.own_buffer = nullptr;
    }
    free_semaphores.push_back(r.semaphore);
}

void FileQueue::finish(u32 id) {
    ScopedLock l(lock);
    FileQueueRequest &r = requests[find(id)];
    r.ready = 1;
    if (r.type == FileQueueRequest::READ_FILE && r.read.own_buffer) {
        // The caller's thread writes the destination here, under the lock; for a cancelled read
        // the destination may be gone.
        if (!r.cancelled) memcpy(r.read.destination, r.read.own_buffer, r.read.size);
        allocator.deallocate(r.read.own_buffer);
        r.read.own_buffer = nullptr;
    }
    // Comes last, since it can move elements of requests and leave r referring to another one.
    collect_cancelled();
}

// Called from finish() alone, so a cancelled request stays until some later completion is observed
// or the queue is destroyed.
void FileQueue::collect_cancelled() {
    for (u32 i = 0; i < requests.size();) {
        FileQueueRequest &r = requests[i];
        // The poll consumes the signal, so cancelled has to be tested first: taking the signal of
        // any other request would leave its caller waiting for good.
        if (!r.cancelled || os::wait_for_semaphore(r.semaphore->semaphore, 0) != os::WAIT_SIGNALED) {
            ++i;
            continue;
        }
        // Out of the list before its stream is destroyed: the stream's destructor submits a close.
        FileQueueRequest done = r;
        // Moves another request into slot i, which is why i does not advance on this path.
        remove(i);
        dispose(done);
    }
}

bool FileQueue::is_done(u32 id) {
    FileQueue &q = the_queue();
    FileQueueRequest r = q.request(id);
    if (r.ready) return true;
    if (os::wait_for_semaphore(r.semaphore->semaphore, 0) != os::WAIT_SIGNALED) return false;
    // The poll above took the only signal, so ready must be recorded or a later wait() would block
    // forever.
    q.finish(id);
    return true;
}

void FileQueue::wait(u32 id) {
    FileQueue &q = the_queue();
    FileQueueRequest r = q.request(id);
    if (r.ready) return;
    // Waits without the lock, which the thread needs to take requests and to store an opened
    // stream.
    os::wait_for_semaphore(r.semaphore->semaphore, os::WAIT_INFINITE);
    q.finish(id);
}

void FileQueue::release(u32 id) {
    FileQueue *q = file_queue_globals::file_queue;
    if (!q) return;
    ScopedLock l(q->lock);
    for (u32 i = 0; i < q->requests.size(); ++i) {
        FileQueueRequest &r = q->requests[i];
        if (r.id != id) continue;
        // Also the case when the thread has finished but nobody has polled or waited: the signal
        // is still to be consumed.
        if (!r.ready) {
            r.cancelled = 1;
            return;
        }
        FileQueueRequest done = r;
        q->remove(i);
        q->dispose(done);
        return;
    }
}

SharedPtr<InputBuffer> FileQueue::open_input_result(u32 id) {
    FileQueue &q = the_queue();
    InputBuffer *stream = nullptr;
    char path[FileQueueRequest::PATH_SIZE];
    const char *error = nullptr;
    {
        ScopedLock l(q.lock);
        FileQueueRequest &r = q.requests[q.find(id)];
        if (r.error) {
            // The path is copied so that the message can be built after the lock is dropped.
            memcpy(path, r.open.path, sizeof path);
            error = r.error;
        } else {
            stream = r.open.input_buffer;
            // Taking the stream out keeps dispose() from deleting it; a second call for the same
            // id gets an empty pointer.
            r.open.input_buffer = nullptr;
        }
    }
    TW_ASSERT(!error, "Failed to open the file '%s' due to the error '%s'", path, error);
    if (!stream) return {};
    u32 *count = static_cast<u32 *>(q.allocator.allocate(sizeof(u32), 4).pointer);
    *count = 1;
    return SharedPtr<InputBuffer>(stream, &q.allocator, count);
}

void FileQueue::make_input_archive(const StreamDescriptor &d, InputArchive *archive) {
    // The order matters: the stream exists only after the wait, and releasing before it is taken
    // would destroy it.
    wait(d.request_id);
    SharedPtr<InputBuffer> stream = open_input_result(d.request_id);
    release(d.request_id);
    const bool whole = d.offset == StreamDescriptor::WHOLE_FILE;
    const u64 base = whole ? 0 : d.offset;
    const u64 size = whole ? stream->size : d.size;
    new (archive) InputArchive(static_cast<SharedPtr<InputBuffer> &&>(stream), base, size);
}

void FileQueue::read_sync(DiskFile file, u64 offset, void *destination, u32 size) {
    if (!file_queue_globals::file_queue) {
        read_logged(file, offset, destination, size);
        return;
    }
    // No extra buffer is needed, as the caller stays here until the bytes are in place. On the
    // queue's own thread this would wait forever, because that thread would have to serve the
    // request.
    u32 id = read(file, offset, destination, size, false);
    wait(id);
    release(id);
}

void FileQueue::thread_entry(void *user_data) {
    FileQueue &q = *static_cast<FileQueue *>(user_data);
    for (;;) {
        os::wait_for_semaphore(q.wake.semaphore, os::WAIT_INFINITE);
        // Tested before pending, so shutdown does not wait for queued work.
        if (q.quit.load(std::memory_order_relaxed)) return;
        FileQueueRequest r;
        {
            ScopedLock l(q.lock);
            if (q.pending.empty()) continue;
            r = q.pending.front();
            q.pending.pop_front();
        }
        switch (r.type) {
        case FileQueueRequest::READ_FILE:
            if (r.read.size)
                read_logged(r.file, r.read.offset, r.read.own_buffer ? r.read.own_buffer : r.read.destination,
                            r.read.size);
            break;
        case FileQueueRequest::OPEN_INPUT: {
            if (r.error) break; // refused at submission
            // Runs without the lock, so other threads can submit and poll during a slow open.
            InputBufferResult result = r.open.file_system->open_input(r.open.path, q.allocator, true);
            ScopedLock l(q.lock);
            // Looked up again by id because the list may have changed meanwhile. A request
            // released during the open is still found, since it stays listed until its semaphore
            // is signaled.
            FileQueueRequest &live = q.requests[q.find(r.id)];
            if (result.error) {
                live.error = q.copy_text(result.error);
            } else {
                // The request keeps the bare stream; a shared pointer is made when a caller takes it.
                SharedPtr<InputBuffer> &b = result.buffer;
                // Takes the shared pointer apart: its count is freed and its fields are cleared,
                // so that its destructor leaves the stream alone.
                b.allocator->deallocate(b.count);
                live.open.input_buffer = b.object;
                b.object = nullptr;
                b.allocator = nullptr;
                b.count = nullptr;
            }
            break;
        }
        case FileQueueRequest::CLOSE_FILE:
            os::close_file(r.file.handle);
            break;
        default:
            TW_ERROR("Unknown request type.");
        }
        // Must follow the stored result: from this signal on a caller may read the request or have
        // it disposed of.
        os::release_semaphore(r.semaphore->semaphore, 1, nullptr);
    }
}

} // namespace tarrowen
