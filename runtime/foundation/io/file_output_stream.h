#pragma once

#include "foundation/network/file_system.h"

namespace tarrowen {

// Gathers writes into one block and writes the block to the file when it is full. The last bytes
// are written, and the file closed, by the destructor.
class FileOutputStream : public OutputBuffer {
public:
    enum : u32 { BLOCK_SIZE = 32768 };

    // Takes over the file; writing continues at its file pointer.
    FileOutputStream(DiskFile file, Allocator &allocator);
    ~FileOutputStream() override;

    void set_position(u64 offset) override;
    u64 flush() override;

    DiskFile file;
    Allocator *allocator;

private:
    void write_block();
};

} // namespace tarrowen
