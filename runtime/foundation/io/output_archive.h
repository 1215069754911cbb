#pragma once

#include "foundation/io/output_buffer.h"
#include "foundation/io/shared_ptr.h"

#include <type_traits>

namespace tarrowen {

// Writes serialized data into a shared output buffer, flushing it whenever its block is full. The
// bytes of the last block stay there until the buffer's next flush, set_position or destruction.
struct OutputArchive {
    OutputArchive() {}
    explicit OutputArchive(SharedPtr<OutputBuffer> buffer)
        : buffer(static_cast<SharedPtr<OutputBuffer> &&>(buffer)) {}

    void write(const void *source, u32 n);
    template <typename T>
    requires std::is_trivially_copyable_v<T>
    void write(const T &value) { write(&value, sizeof(T)); }

    // Bytes written so far through the buffer, counted from its start.
    u64 position() const { return buffer->position + u64(buffer->cursor - buffer->begin); }

    SharedPtr<OutputBuffer> buffer;
};

} // namespace tarrowen
