#pragma once

#include "foundation/collection/array.h"

namespace tarrowen {

// An append-only text builder: an array of characters whose size counts no terminator.
struct StringStream : Array<char> {
    explicit StringStream(Allocator &a) : Array<char>(a) {}

    StringStream &operator<<(const char *text);
    StringStream &operator<<(u32 value);
    StringStream &operator<<(i32 value);
    StringStream &operator<<(float value);
    StringStream &operator<<(char c) {
        push_back(c);
        return *this;
    }
    StringStream &append_printf(const char *format, ...) __attribute__((format(printf, 2, 3)));
    StringStream &append(const char *text, u32 n);
    // Appends spaces until the current line (the text after the last '\r' or '\n') is `column`
    // characters long; a line already that long is left alone.
    StringStream &pad_to_column(u32 column);

    // The text with a zero written behind it inside the block (not counted in the size).
    const char *c_str();
};

} // namespace tarrowen
