/*
 * Backs the texture streamer's four read callbacks with the resource manager and the file queue.
 * Each open read is a heap block held in `reads`, and the id handed out is its index plus one, so
 * that 0 stays free to mean failure. A read is opened, polled until done, copied out in order and
 * released once.
 */
#include "application/rendering/texture_stream_reads.h"

#include "foundation/io/file_queue.h"
#include "foundation/io/input_archive.h"
#include "foundation/memory/allocator.h"
#include "foundation/resource/resource_manager.h"

#include <new>

namespace tarrowen {

namespace {

struct TextureRead {
    StreamDescriptor descriptor;
    InputArchive *archive; // once the read is done
};

TextureStreamReads &reads_of(void *user) {
    return *static_cast<TextureStreamReads *>(user);
}

u32 open_read(void *user, u64 name, u32 offset, u32 size) {
    TextureStreamReads &r = reads_of(user);
    TextureRead *read = make_new<TextureRead>(*r.allocator);
    read->descriptor =
        r.resource_manager->open_stream_range(IdString64("texture"), IdString64(name), offset, size);
    read->archive = nullptr;
    // The first freed place is reused: with places 0 and 2 taken, the new read goes to place 1 and
    // gets id 2.
    u32 id = 0;
    while (id < r.reads.size() && r.reads[id])
        ++id;
    if (id == r.reads.size()) r.reads.push_back(nullptr);
    r.reads[id] = read;
    return id + 1;
}

bool read_done(void *user, u32 id) {
    const TextureRead *read = static_cast<TextureRead *>(reads_of(user).reads[id - 1]);
    return FileQueue::is_done(read->descriptor.request_id);
}

// The archive is read as a stream and `at` is not used, so pieces must be asked for in order from
// the start.
u32 copy_read(void *user, u32 id, u32 at, void *destination, u32 size) {
    TextureStreamReads &r = reads_of(user);
    TextureRead *read = static_cast<TextureRead *>(r.reads[id - 1]);
    if (!read->archive) {
        void *memory = r.allocator->allocate(sizeof(InputArchive), alignof(InputArchive)).pointer;
        FileQueue::make_input_archive(read->descriptor, static_cast<InputArchive *>(memory));
        read->archive = static_cast<InputArchive *>(memory);
    }
    // A short file is the caller's error to report, not the archive's fatal one.
    const u64 left = read->archive->remaining();
    const u32 n = left < size ? u32(left) : size;
    if (n) read->archive->read(destination, n);
    return n;
}

// Once an archive exists it is destroyed and the request is left alone; a read that was never
// copied has only its request to release.
void release_read(void *user, u32 id) {
    TextureStreamReads &r = reads_of(user);
    TextureRead *read = static_cast<TextureRead *>(r.reads[id - 1]);
    if (read->archive) {
        read->archive->~InputArchive();
        r.allocator->deallocate(read->archive);
    } else {
        FileQueue::release(read->descriptor.request_id);
    }
    make_delete(*r.allocator, read);
    r.reads[id - 1] = nullptr;
}

} // namespace

TextureStreamSource TextureStreamReads::source() {
    return {this, open_read, read_done, copy_read, release_read};
}

} // namespace tarrowen
