#pragma once

#include "foundation/collection/queue.h"
#include "foundation/io/stream_descriptor.h"
#include "foundation/memory/child_allocator.h"
#include "foundation/os/semaphore.h"
#include "foundation/resource/load_request.h"
#include "foundation/thread/event.h"

#include <atomic>

namespace tarrowen {

class ResourceDatabase;
class ThreadManager;
struct InputArchive;

struct LoaderSemaphore {
    os::SemaphoreObject semaphore;
    const char *name;
};

// The resource loading thread "resource_loader". It takes requests strictly in posting order,
// reads each resource from its bundle or from loose data, builds it through its type's load
// callback (or copies raw data) and puts the request with its result on the output queue; a
// semaphore per queue counts the requests in it. Only the main thread posts and collects.
//
// `lock` guards the queues and `in_flight` and is never held while a resource is read or built.
// The resource manager takes it while holding its own lock, never the other way round.
class ResourceLoader {
public:
    // Starts the thread. `source` opens loose resources: null when the game runs on bundles, where
    // every request names its bundle.
    ResourceLoader(ThreadManager &thread_manager, ResourceDatabase *source);
    // Shuts down unless that was done.
    ~ResourceLoader();
    ResourceLoader(const ResourceLoader &) = delete;
    ResourceLoader &operator=(const ResourceLoader &) = delete;

    void post(const LoadRequest &request);
    // Takes a finished request without waiting.
    bool try_get_result(LoadRequest &out);
    // Waits for the next finished request; false at once when none is in flight.
    bool get_result(LoadRequest &out);
    // The window [offset, offset + size) of the source bundle's stream file. Without a bundle, the
    // loose resource's stream, narrowed unless offset is WHOLE_FILE.
    StreamDescriptor stream_descriptor(const IdString64 &type, const IdString64 &name, Bundle *source,
                                       u32 offset, u32 size);
    // Stops the thread after the request it is working on; requests not started are dropped.
    void shutdown();

    ResourceDatabase *source;
    ThreadManager *thread_manager;
    ChildAllocator allocator; // "resource_loader": both queues
    u32 in_flight;            // posted and not yet taken back
    Queue<LoadRequest> input;
    Queue<LoadRequest> output;
    Mutex lock;
    u32 thread_id;
    std::atomic<u8> quit;
    Event exited; // set by the thread as its last act
    LoaderSemaphore input_semaphore;
    LoaderSemaphore output_semaphore;

private:
    static void thread_entry(void *user_data);
    void thread_main();
    void read_resource(LoadRequest &request, Allocator &temp);
    void read_bundle_contents(LoadRequest &request);
    void build(LoadRequest &request, InputArchive &archive);
    // Pops the front of `output`; under `lock`.
    void take_output(LoadRequest &out);
};

} // namespace tarrowen
