/*
 * Makes seeking a fatal error for buffers that do not override it.
 */
#include "foundation/io/input_buffer.h"

#include "foundation/utility/assert.h"

namespace tarrowen {

InputBuffer::~InputBuffer() {}

void InputBuffer::set_position(u64 offset) {
    TW_ERROR("set_position() not supported");
}

} // namespace tarrowen
