/*
 * Presents a file as a window at the front of one array. refill() drops the consumed bytes, asks
 * for the next chunk behind the unread rest and, with read-ahead, waits for it only if that rest
 * is shorter than the caller needs. While a read is in flight buffer.size() already includes its
 * bytes but count does not, so they stay hidden until a later refill() or set_position() resets
 * the window.
 */
#include "foundation/io/file_input_stream.h"

#include "foundation/io/file_queue.h"

#include <cstring>

namespace tarrowen {

FileInputStream::FileInputStream(DiskFile file_, Allocator &allocator, bool read_ahead_)
    : file(file_), read_ahead(read_ahead_), pending_read(NO_FILE_REQUEST), chunk_size(DEFAULT_CHUNK_SIZE),
      buffer(allocator) {
    size = file.size;
    position = os::file_pointer(file.handle);
}

FileInputStream::~FileInputStream() {
    // The queue finishes a read in flight into its own buffer and drops it.
    if (pending_read != NO_FILE_REQUEST) FileQueue::release(pending_read);
    // Closing on the queue's thread orders the close after any read already queued for the file.
    if (file_queue_globals::file_queue)
        FileQueue::release(FileQueue::close(file));
    else
        os::close_file(file.handle);
}

void FileInputStream::collect_pending_read() {
    if (pending_read == NO_FILE_REQUEST) return;
    FileQueue::wait(pending_read);
    FileQueue::release(pending_read);
    pending_read = NO_FILE_REQUEST;
}

void FileInputStream::reset_window() {
    begin = cursor = buffer.data();
    count = buffer.size();
}

void FileInputStream::set_position(u64 offset) {
    // Has to come first: completing the read copies bytes to their old place in the array, which
    // the move below would shift.
    collect_pending_read();
    const u32 held = buffer.size();
    // A seek forward inside the held bytes keeps the tail: with position 1000 and 500 bytes held,
    // offset 1200 gives k = 200 and leaves 300 bytes. Other offsets empty the array.
    if (offset > position && offset < position + held) {
        const u32 k = u32(offset - position);
        memmove(buffer.data(), buffer.data() + k, held - k);
        buffer._size = held - k;
    } else {
        buffer._size = 0;
    }
    position = offset;
    reset_window();
}

void FileInputStream::fill() {
    const u64 end = position + u32(cursor - begin) + buffer.size();
    const u32 wanted = read_ahead ? 2 * chunk_size : chunk_size;
    // May move the array, so it precedes taking the read's destination address.
    if (buffer.capacity() < wanted) buffer.set_capacity(wanted);
    u64 n = buffer.capacity() - buffer.size();
    // With the default chunk and read-ahead the capacity is at least 65536; 10000 unread bytes
    // leave room for 55536, cut to 32768, or to 5000 if the file ends there.
    if (n > chunk_size) n = chunk_size;
    const u64 left = end < size ? size - end : 0;
    if (n > left) n = left;
    if (n == 0) return;
    const u32 old_size = buffer.size();
    // Bytes: no element to construct, and the read fills them.
    buffer._size = old_size + u32(n);
    if (read_ahead) {
        pending_read = FileQueue::read(file, end, buffer.data() + old_size, u32(n), true);
        begin = cursor = buffer.data();
        count = old_size;
    } else {
        FileQueue::read_sync(file, end, buffer.data() + old_size, u32(n));
        reset_window();
    }
}

u32 FileInputStream::refill(u32 minimum) {
    collect_pending_read();
    const u32 consumed = u32(cursor - begin);
    const u32 held = buffer.size();
    if (consumed) memmove(buffer.data(), buffer.data() + consumed, held - consumed);
    buffer._size = held - consumed;
    position += consumed;
    reset_window();
    fill();
    const u32 available_now = count - u32(cursor - begin);
    if (available_now >= minimum) return available_now;
    collect_pending_read();
    reset_window();
    return count;
}

bool FileInputStream::is_ready() {
    if (!read_ahead) return false;
    if (pending_read == NO_FILE_REQUEST) return true;
    if (!FileQueue::is_done(pending_read)) return false;
    // is_done() has already copied the bytes into the array; the next refill() makes them visible.
    FileQueue::release(pending_read);
    pending_read = NO_FILE_REQUEST;
    return true;
}

} // namespace tarrowen
