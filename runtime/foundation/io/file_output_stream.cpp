/*
 * Gathers bytes between begin and cursor and hands them to the file as one block. flush() then
 * empties the block and moves position on, while the destructor writes the rest before it frees
 * the block and closes the file.
 */
#include "foundation/io/file_output_stream.h"

#include "foundation/memory/page_allocator.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cerrno>

namespace tarrowen {

FileOutputStream::FileOutputStream(DiskFile file_, Allocator &allocator_)
    : file(file_), allocator(&allocator_) {
    begin = cursor = static_cast<u8 *>(allocator->allocate(BLOCK_SIZE, 4).pointer);
    capacity = BLOCK_SIZE;
    position = os::file_pointer(file.handle);
}

FileOutputStream::~FileOutputStream() {
    write_block();
    allocator->deallocate(begin);
    os::close_file(file.handle);
}

void FileOutputStream::write_block() {
    const u32 n = u32(cursor - begin);
    // After a failed write nothing more goes out: later bytes would land after a hole.
    if (n == 0 || error) return;
    if (os::write_file(file.handle, begin, n) == n) return;
    // A short write may leave errno at 0, and error must be nonzero to stop later writes.
    error = errno ? u32(errno) : u32(EIO);
    logging::log(LOG_ERROR, "FileSystem",
                 temp_printf("Failed to write %u bytes to a file at offset %llu due to error '%s'", n,
                             (unsigned long long)position, system_error_text(i32(error))));
}

u64 FileOutputStream::flush() {
    write_block();
    position += u32(cursor - begin);
    cursor = begin;
    return position;
}

void FileOutputStream::set_position(u64 offset) {
    // The gathered bytes belong at the old offset, so they go out before the file pointer moves.
    flush();
    os::set_file_pointer(file.handle, offset);
    cursor = begin;
    position = offset;
}

} // namespace tarrowen
