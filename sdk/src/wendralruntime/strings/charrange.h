#pragma once

#include "wendralruntime/base/types.h"

namespace Ostra {

// A non-owning view of text: pointer and byte size.
struct CharRange {
    const char *text = nullptr;
    uptr size = 0;

    CharRange() = default;
    CharRange(const char *t, uptr s) : text(t), size(s) {}
    explicit CharRange(const char *nulTerminated);

    bool IsEmpty() const { return size == 0; }
    // Searches backwards from the start index (-1 or past the end: the last byte); -1 when absent.
    iptr FindLastChar(char c, iptr start = -1) const;
    // First occurrence of the other range at or after the start, or -1.
    iptr Find(const CharRange &other, uptr start = 0) const;
    // Up to, not including, the first occurrence of the byte or the first NUL.
    CharRange GetPrefixBefore(char c) const;
    // Without leading and trailing white space; nothing but white space gives an empty range.
    CharRange Trim() const;
    bool operator==(const CharRange &other) const;
};

} // namespace Ostra
