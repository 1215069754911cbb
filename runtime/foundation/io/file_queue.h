#pragma once

#include "foundation/collection/queue.h"
#include "foundation/memory/child_allocator.h"
#include "foundation/memory/heap_allocator.h"
#include "foundation/network/file_system.h"
#include "foundation/os/semaphore.h"

#include <atomic>

namespace tarrowen {

class ThreadManager;
struct InputArchive;
struct StreamDescriptor;

enum : u32 { NO_FILE_REQUEST = 0xFFFFFFFF }; // callers' "no request"; never handed out as an id

struct FileQueueSemaphore {
    os::SemaphoreObject semaphore;
    const char *name; // the label of the request kind it was last taken for
};

// One request, copied by value between the live list, the pending ring and the worker's stack.
struct FileQueueRequest {
    enum Type : u32 { READ_FILE = 0, OPEN_INPUT = 1, CLOSE_FILE = 2 };
    enum : u32 { PATH_SIZE = 256 };

    u32 id;
    FileQueueSemaphore *semaphore; // completion
    u32 type;
    u8 ready;     // a caller has observed the completion
    u8 cancelled; // released before its completion was observed
    char *error;  // owned copy of the file system's error text (open input only)
    DiskFile file;
    union {
        struct {
            u64 offset;
            void *destination;
            void *own_buffer; // the worker reads here; copied to destination when completion is observed
            u32 size;
        } read;
        struct {
            FileSystem *file_system;
            char path[PATH_SIZE];
            InputBuffer *input_buffer; // owned by the request until taken
        } open;
    };
};

// The engine's one asynchronous file service: a thread ("file_queue") that reads byte ranges of open
// files, opens files for input through a file system and closes handles for other threads. Callers
// get an id at once, poll or wait for it, and release it. Requests are served in submission order.
//
// There is one queue per process; the constructor makes it the one that the static operations use
// and the destructor withdraws it. All operations may be called from any thread.
class FileQueue {
public:
    explicit FileQueue(ThreadManager &thread_manager);
    ~FileQueue();
    FileQueue(const FileQueue &) = delete;
    FileQueue &operator=(const FileQueue &) = delete;

    // With `own_buffer` the worker reads into a buffer of the queue, and the destination is written
    // on the caller's thread when completion is observed, never when the request is released first.
    static u32 read(DiskFile file, u64 offset, void *destination, u32 size, bool own_buffer);
    static u32 open_input(FileSystem *file_system, const char *path);
    static u32 close(DiskFile file);
    static bool is_done(u32 id);
    static void wait(u32 id);
    // Frees a request, or marks an unfinished one to be freed once it has finished. Unknown ids and
    // calls without a queue are ignored.
    static void release(u32 id);
    // The stream of a finished "open input" request; its owner is the returned pointer from now on.
    static SharedPtr<InputBuffer> open_input_result(u32 id);
    // Waits for the descriptor's open, takes the stream, releases the request and constructs an
    // archive in `archive` (memory for one, not yet constructed) over the descriptor's window.
    static void make_input_archive(const StreamDescriptor &descriptor, InputArchive *archive);
    // Reads at once: through the queue when there is one, else directly.
    static void read_sync(DiskFile file, u64 offset, void *destination, u32 size);

    HeapAllocator heap;
    ChildAllocator allocator; // everything the queue allocates comes from here
    ThreadManager *thread_manager;
    u32 thread_id;
    Mutex lock; // guards next_id, requests, pending and free_semaphores
    u32 next_id;
    Array<FileQueueRequest> requests; // every live request
    FileQueueSemaphore wake;          // released once per submitted request
    Queue<FileQueueRequest> pending;  // not yet taken by the worker
    Array<FileQueueSemaphore *> free_semaphores;
    std::atomic<u8> quit;

private:
    static void thread_entry(void *user_data);
    u32 submit(FileQueueRequest &request, const char *label);
    // Under the lock: the index of a live request; a fatal error when there is none.
    u32 find(u32 id);
    FileQueueRequest request(u32 id);
    // Completion observed by a caller: marks the request ready and collects cancelled requests.
    void finish(u32 id);
    void collect_cancelled();
    // Frees what a request holds and recycles its semaphore; taking it out of `requests` is the caller's.
    void dispose(FileQueueRequest &request);
    void remove(u32 index);
    // Error texts are temp_printf texts or literals; the request keeps its own copy.
    char *copy_text(const char *text);
};

namespace file_queue_globals {
// The queue while it exists, else null.
extern FileQueue *file_queue;
} // namespace file_queue_globals

} // namespace tarrowen
