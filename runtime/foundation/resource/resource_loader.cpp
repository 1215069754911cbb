/*
 * Moves load requests through one worker thread and back to the caller. `thread_main` takes a
 * posted request from the input queue and passes it to a reader chosen by its kind; for a
 * resource, `build` stores the finished data in the request. It then goes on the output queue for
 * `try_get_result` or `get_result`. Each semaphore counts the requests in its queue, so a thread
 * waits on it first and pops afterwards. `shutdown` adds one release with no request behind it,
 * which the worker recognises by `quit`.
 */
#include "foundation/resource/resource_loader.h"

#include "foundation/io/input_archive.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/resource/bundle.h"
#include "foundation/resource/resource_database.h"
#include "foundation/thread/deadlock_detector.h"
#include "foundation/thread/thread_index.h"
#include "foundation/thread/thread_manager.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/error_context.h"

namespace tarrowen {

namespace {
// These bound the wait in `shutdown`: 2000 ms for the event plus 3 * 500 ms for the thread, 3500
// ms at worst.
enum : u32 { SEMAPHORE_MAXIMUM = 0x7FFFFFFF, EXIT_WAIT_MS = 2000, JOIN_WAITS = 3, JOIN_WAIT_MS = 500 };
}

ResourceLoader::ResourceLoader(ThreadManager &thread_manager_, ResourceDatabase *source_)
    : source(source_), thread_manager(&thread_manager_),
      allocator("resource_loader", memory_globals::default_allocator()), in_flight(0), input(allocator),
      output(allocator), thread_id(0), quit(0), exited(false, false, "resource loader exited") {
    // Both semaphores start at 0 to match the empty queues, and both must exist before the thread
    // starts, because `thread_main` waits on the input one at once.
    os::create_semaphore(input_semaphore.semaphore, 0, SEMAPHORE_MAXIMUM);
    input_semaphore.name = "input resource loader";
    os::create_semaphore(output_semaphore.semaphore, 0, SEMAPHORE_MAXIMUM);
    output_semaphore.name = "output resource loader";
    thread_id = thread_manager->start_thread("resource_loader", thread_entry, this, 0, NO_AFFINITY);
}

ResourceLoader::~ResourceLoader() {
    // `shutdown` sets `quit`, so a nonzero value means it has run already. The semaphores are
    // closed after it because the worker uses both.
    if (!quit.load()) shutdown();
    os::close_semaphore(input_semaphore.semaphore);
    os::close_semaphore(output_semaphore.semaphore);
}

void ResourceLoader::post(const LoadRequest &request) {
    // One lock covers all three steps: the worker may wake early but cannot pop until they are
    // done, and `take_output` cannot lower `in_flight` before it was raised.
    ScopedLock l(lock);
    input.push_back(request);
    os::release_semaphore(input_semaphore.semaphore, 1, nullptr);
    ++in_flight;
}

// The caller must have taken one count from the output semaphore first; that count guarantees that
// `output` is not empty.
void ResourceLoader::take_output(LoadRequest &out) {
    out = output.front();
    output.pop_front();
    --in_flight;
}

bool ResourceLoader::try_get_result(LoadRequest &out) {
    ScopedLock l(lock);
    // A zero timeout only tests the count, so the lock is not held through a wait.
    if (os::wait_for_semaphore(output_semaphore.semaphore, 0) != os::WAIT_SIGNALED) return false;
    take_output(out);
    return true;
}

bool ResourceLoader::get_result(LoadRequest &out) {
    {
        // The lock is left before the wait below, since the worker needs it to push the result and
        // would otherwise block for good.
        ScopedLock l(lock);
        if (in_flight == 0) return false;
    }
    // Waiting for a load is not a stuck frame.
    deadlock_detector::pause();
    os::wait_for_semaphore(output_semaphore.semaphore, os::WAIT_INFINITE);
    deadlock_detector::resume();
    ScopedLock l(lock);
    take_output(out);
    return true;
}

StreamDescriptor ResourceLoader::stream_descriptor(const IdString64 &type, const IdString64 &name,
                                                   Bundle *bundle, u32 offset, u32 size) {
    // The window is used as given, so a caller with a bundle has to turn WHOLE_FILE into a real
    // offset and size first, as `open_stream_range` does.
    if (bundle) {
        StreamDescriptor d(bundle->file_system, bundle->stream_path);
        d.offset = offset;
        d.size = size;
        return d;
    }
    TW_ASSERT(source, "Resource `%s.%s` has no streamable data", name.to_string(), type.to_string());
    StreamDescriptor d = source->stream_descriptor(type, name);
    if (offset != StreamDescriptor::WHOLE_FILE) {
        d.offset = offset;
        d.size = size;
    }
    return d;
}

void ResourceLoader::shutdown() {
    // Fetched before the thread is told to stop, since a thread that has ended may no longer be in
    // the registry.
    os::ThreadHandle thread = thread_manager->thread_handle(thread_id);
    // Stored before the release, so the worker that wakes from it sees the flag.
    quit.store(1);
    os::release_semaphore(input_semaphore.semaphore, 1, nullptr);
    exited.wait(EXIT_WAIT_MS);
    bool ended = thread == os::INVALID_THREAD_HANDLE; // already gone from the registry
    // The event comes from inside `thread_main`, so the thread still has to return after it; this
    // loop waits for the thread itself.
    for (u32 i = 0; i < JOIN_WAITS && !ended; ++i)
        ended = os::wait_for_thread(thread, JOIN_WAIT_MS) == os::WAIT_SIGNALED;
    if (thread && thread != os::INVALID_THREAD_HANDLE) os::close_thread_handle(thread);
    if (!ended)
        TW_ERROR("failed to shutdown the resource loader in a reasonable time. please investigate this");
}

void ResourceLoader::thread_entry(void *user_data) {
    static_cast<ResourceLoader *>(user_data)->thread_main();
}

void ResourceLoader::thread_main() {
    take_thread_index();
    error_context::make_thread_error_context(allocator);
    for (;;) {
        // Loose streams and their archives are scratch for one request.
        TempAllocator temp;
        os::wait_for_semaphore(input_semaphore.semaphore, os::WAIT_INFINITE);
        // Tested before the queue is touched, because the wake-up from `shutdown` may find `input`
        // empty.
        if (quit.load()) break;
        LoadRequest request;
        {
            ScopedLock l(lock);
            request = input.front();
            input.pop_front();
        }
        // Cancelled, already loaded and other kinds of request pass through unread, so they still
        // come back in posting order and `in_flight` drops for them too.
        if (!request.cancelled && !request.already_loaded) {
            if (request.kind == LoadRequest::RESOURCE)
                read_resource(request, temp);
            else if (request.kind == LoadRequest::BUNDLE_CONTENTS)
                read_bundle_contents(request);
        }
        {
            ScopedLock l(lock);
            output.push_back(request);
        }
        os::release_semaphore(output_semaphore.semaphore, 1, nullptr);
    }
    // The error context was made with `allocator`, a member of the loader, so it is shut down
    // before the event lets `shutdown` go on.
    error_context::shutdown_thread(allocator);
    exited.set();
}

// The three outputs are filled on the loader thread, so they must stay valid, and be left alone by
// others, until the request comes back. Without a source bundle they are not touched.
void ResourceLoader::read_bundle_contents(LoadRequest &r) {
    if (!r.source) return;
    ErrorContextScope package("package", IdString32(r.package));
    ErrorContextScope bundle("bundle", IdString64(r.source->id));
    ErrorContextScope bundle_name("bundle name", static_cast<const char *>(r.source->path));
    r.source->read_contents(*r.resources_out, *r.common_packages_out, *r.withheld_out);
}

void ResourceLoader::read_resource(LoadRequest &r, Allocator &temp) {
    ErrorContextScope package("package", IdString32(r.package));
    ErrorContextScope resource("resource", r.name);
    ErrorContextScope type("type", r.type);
    ErrorContextScope bundle("bundle", IdString64(r.source ? r.source->id : 0));
    ErrorContextScope bundle_name("bundle name",
                                  r.source ? static_cast<const char *>(r.source->path) : "no bundle");
    if (r.source) {
        BundleResource found = r.source->find_resource(r.type, r.name);
        if (found.empty) {
            r.not_found = 1;
            return;
        }
        r.stream_offset = found.stream_offset;
        r.stream_size = found.stream_size;
        build(r, found.archive);
        return;
    }
    // A loose file that cannot be opened has been logged; the request comes back like a resource
    // its bundle cannot give.
    SharedPtr<InputBuffer> stream =
        source ? source->open_resource(r.type, r.name, temp) : SharedPtr<InputBuffer>();
    if (!stream) {
        r.not_found = 1;
        return;
    }
    // Read before the cast below lets the archive take over `stream`.
    const u64 size = stream->size;
    InputArchive archive(static_cast<SharedPtr<InputBuffer> &&>(stream), 0, size, temp);
    build(r, archive);
}

// The raw copy is allocated from the request's own allocator, not from the scratch one, so it
// outlives the loop pass that made it.
void ResourceLoader::build(LoadRequest &r, InputArchive &archive) {
    if (r.load) {
        r.data = r.load(r.user_data, &r.name, archive, *r.allocator, r.context);
        return;
    }
    const u64 size = archive.remaining();
    r.data = r.allocator->allocate(size, r.alignment).pointer;
    archive.read(r.data, u32(size));
}

} // namespace tarrowen
