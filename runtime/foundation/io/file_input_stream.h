#pragma once

#include "foundation/collection/array.h"
#include "foundation/network/file_system.h"

namespace tarrowen {

// Reads an open file in chunks into an array whose front is always the window. With `read_ahead`
// the next chunk is read on the file read queue's thread while the caller parses the current one;
// the queue reads into a buffer of its own, so the stream can give a read up (seek, destruction)
// without the queue writing into an array that has moved. Read-ahead needs the file read queue.
class FileInputStream : public InputBuffer {
public:
    enum : u32 { DEFAULT_CHUNK_SIZE = 32768 };

    // Takes over the file.
    FileInputStream(DiskFile file, Allocator &allocator, bool read_ahead);
    ~FileInputStream() override;

    void set_position(u64 offset) override;
    void set_chunk_size(u32 bytes) override { chunk_size = bytes; }
    u32 refill(u32 minimum) override;
    bool is_ready() override;

    DiskFile file;
    bool read_ahead;
    u32 pending_read; // the read in flight on the queue, or NO_FILE_REQUEST
    u32 chunk_size;
    // The window, then the bytes of a read still in flight. position + buffer.size() is always the
    // file offset of the next byte to ask for.
    Array<u8> buffer;

private:
    void fill();
    void collect_pending_read();
    void reset_window();
};

} // namespace tarrowen
