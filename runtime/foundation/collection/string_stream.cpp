/*
 * Builds text by appending to one character array, with single numbers formatted in a small stack
 * buffer first and printf text written straight into the array's tail. Bytes past _size don't
 * count as text, which lets append_printf and c_str leave a terminator there that a later append
 * overwrites.
 */
#include "foundation/collection/string_stream.h"

#include <cstdarg>
#include <cstdio>

namespace tarrowen {

StringStream &StringStream::append(const char *text, u32 n) {
    if (!n) return *this;
    if (_size + n > _capacity) grow(_size + n);
    memcpy(_data + _size, text, n);
    _size += n;
    return *this;
}

StringStream &StringStream::operator<<(const char *text) {
    return append(text, u32(strlen(text)));
}

StringStream &StringStream::operator<<(u32 value) {
    char buffer[32];
    return append(buffer, u32(snprintf(buffer, sizeof buffer, "%u", value)));
}

StringStream &StringStream::operator<<(i32 value) {
    char buffer[32];
    return append(buffer, u32(snprintf(buffer, sizeof buffer, "%i", value)));
}

StringStream &StringStream::operator<<(float value) {
    char buffer[32];
    return append(buffer, u32(snprintf(buffer, sizeof buffer, "%g", double(value))));
}

StringStream &StringStream::append_printf(const char *format, ...) {
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    // Measuring uses up its argument list, so it runs on a copy and leaves args for the real
    // write.
    int length = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length > 0) {
        u32 old_size = _size;
        // With size 10 and a length of 5, 16 bytes are reserved and the size becomes 15; the extra
        // byte is vsnprintf's terminator.
        u32 needed = old_size + u32(length) + 1;
        if (needed > _capacity) grow(needed);
        vsnprintf(_data + old_size, u32(length) + 1, format, args);
        _size = old_size + u32(length);
    }
    va_end(args);
    return *this;
}

StringStream &StringStream::pad_to_column(u32 column) {
    u32 start = _size;
    while (start > 0 && _data[start - 1] != '\n' && _data[start - 1] != '\r')
        --start;
    for (u32 n = _size - start; n < column; ++n)
        push_back(' ');
    return *this;
}

const char *StringStream::c_str() {
    if (_size + 1 > _capacity) grow(_size + 1);
    _data[_size] = 0;
    return _data;
}

} // namespace tarrowen
