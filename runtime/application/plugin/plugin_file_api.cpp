/*
 * Adapts the engine's file queue, input archives, stream readers and file clients to the C
 * function tables that plug-ins receive. A plug-in passes back opaque void pointers, and small
 * cast helpers turn them into engine objects before a call is forwarded. The casts check nothing,
 * so a pointer has to go to the table that matches its real type. An archive is made from a stream
 * descriptor and destroyed through the same table, and a file system likewise has its own make and
 * destroy pair. The four functions at the end hand out the static tables.
 */
#include "application/plugin/plugin_file_api.h"

#include "application/plugin/file_api.h"
#include "application/plugin/plugin_resource_manager_api.h"
#include "foundation/io/file_queue.h"
#include "foundation/io/input_archive.h"
#include "foundation/io/stream_descriptor.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/network/file_client.h"

#include <new>

namespace tarrowen {

namespace {

StreamDescriptor &descriptor(void *stream) {
    return *static_cast<StreamDescriptor *>(stream);
}

InputArchive &archive(void *a) {
    return *static_cast<InputArchive *>(a);
}

InputBuffer &reader(void *r) {
    return *static_cast<InputBuffer *>(r);
}

namespace plugin_file_queue_api {

uint32_t stream_size(void *stream) {
    return descriptor(stream).size;
}

bool is_done(void *stream) {
    return FileQueue::is_done(descriptor(stream).request_id);
}

// The archive lives in memory from the plug-in's own allocator, so the plug-in must later pass
// that same allocator to `destroy_input_archive`. A failed allocation returns null before the
// queue is touched.
void *make_input_archive(void *stream, AllocatorApi *api, EngineAllocator *allocator) {
    void *memory = api->allocate(allocator, sizeof(InputArchive), 8);
    if (!memory) return nullptr;
    FileQueue::make_input_archive(descriptor(stream), static_cast<InputArchive *>(memory));
    return memory;
}

void release(void *stream) {
    FileQueue::release(descriptor(stream).request_id);
}

void destroy_input_archive(void *a, AllocatorApi *api, EngineAllocator *allocator) {
    // The destructor is called by hand because the memory came from `api->allocate`; it has to run
    // before that memory is given back.
    archive(a).~InputArchive();
    api->deallocate(allocator, a);
}

// Filled by position, so the order here must follow the members of `FileQueueApi`.
FileQueueApi table = {stream_size, is_done, make_input_archive, release, destroy_input_archive};

} // namespace plugin_file_queue_api

namespace plugin_input_archive_table {

void read(void *a, void *destination, uint32_t bytes) {
    archive(a).read(destination, bytes);
}

// The buffer follows at the next read.
void set_position(void *a, uint64_t position) {
    archive(a).position = position;
}

uint32_t size(void *a) {
    return u32(archive(a).size);
}

void *flush(void *a) {
    return plugin_input_archive_api::flush(&archive(a));
}

InputArchiveApi table = {read, set_position, size, flush};

} // namespace plugin_input_archive_table

namespace plugin_stream_reader_api {

uint32_t available(void *r) {
    return reader(r).available();
}

uint32_t advance(void *r, uint32_t bytes) {
    // Moves the cursor without a refill, so the caller first makes sure through `available` or
    // `ensure` that the bytes are buffered.
    reader(r).cursor += bytes;
    return bytes;
}

uint32_t ensure(void *r, uint32_t bytes) {
    // Refills only on a shortage: with 10 bytes left, a request for 16 calls `refill(16)` and
    // returns its result, while with 32 left it returns 32 and the buffer stays as it is.
    const u32 left = reader(r).available();
    return left < bytes ? reader(r).refill(bytes) : left;
}

const void *cursor(void *r) {
    return reader(r).cursor;
}

uint32_t position(void *r) {
    return u32(reader(r).stream_position());
}

void seek(void *r, uint64_t offset) {
    reader(r).set_position(offset);
}

void set_chunk_size(void *r, uint32_t bytes) {
    reader(r).set_chunk_size(bytes);
}

uint32_t refill(void *r, uint32_t minimum) {
    return reader(r).refill(minimum);
}

bool is_ready(void *r) {
    return reader(r).is_ready();
}

StreamReaderApi table = {
    plugin_resource_manager_api::array_data,
    available,
    advance,
    ensure,
    cursor,
    position,
    seek,
    set_chunk_size,
    refill,
    is_ready,
};

} // namespace plugin_stream_reader_api

namespace plugin_file_system_api {

FileClient &client(void *file_system) {
    return *static_cast<FileClient *>(file_system);
}

void *make_file_system(const char *directory) {
    // Uses the default allocator, which `destroy_file_system` must match. Null comes back when the
    // allocation fails.
    Allocator &a = memory_globals::default_allocator();
    void *memory = a.allocate(sizeof(FileClient), alignof(FileClient)).pointer;
    return memory ? new (memory) FileClient(directory) : nullptr;
}

// Deleted as what it is: a file system is no allocator.
void destroy_file_system(void *file_system) {
    if (file_system) make_delete(memory_globals::default_allocator(), &client(file_system));
}

bool exists(void *file_system, const char *path) {
    return client(file_system).exists(path);
}

void make_tree(void *file_system, const char *path) {
    client(file_system).make_tree(path);
}

FileSystemApi table = {make_file_system, destroy_file_system, exists, make_tree};

} // namespace plugin_file_system_api

} // namespace

FileQueueApi *file_queue_api_table() {
    return &plugin_file_queue_api::table;
}

InputArchiveApi *input_archive_api_table() {
    return &plugin_input_archive_table::table;
}

StreamReaderApi *stream_reader_api_table() {
    return &plugin_stream_reader_api::table;
}

FileSystemApi *file_system_api_table() {
    return &plugin_file_system_api::table;
}

} // namespace tarrowen
