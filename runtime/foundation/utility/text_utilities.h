#pragma once

#include "foundation/types.h"

namespace tarrowen {

template <typename T> struct Array;
struct DynamicString;

namespace string {

enum : u32 { NOT_FOUND = 0xFFFFFFFF };

// Index of the first occurrence of `pattern` at or after `start`, or NOT_FOUND. An empty pattern
// matches at `start`.
u32 find(const char *text, const char *pattern, u32 start);

// Head gets the text before the first separator, rest the text after it; without a separator the
// head is the whole text and the rest is empty. `text` must not be head's or rest's own buffer.
void split_first(const char *text, const char *separator, DynamicString &head, DynamicString &rest);

// Appends the pieces between separators, in order. The split ends at the first empty piece (two
// separators in a row, or one at the start); a separator at the end adds nothing.
void split(const char *text, const char *separator, Array<DynamicString> &pieces);

// Replaces the `length` characters at `index` by `replacement`.
void replace(DynamicString &s, u32 index, u32 length, const char *replacement);

// Replaces every occurrence of `pattern`, searching again from the start after each replacement,
// so the replacement must not contain the pattern. Returns the number of replacements.
u32 replace_all(DynamicString &s, const char *pattern, const char *replacement);

// True when every character of `text` occurs in `allowed` (always for an empty text).
bool consists_of(const char *text, const char *allowed);

} // namespace string
} // namespace tarrowen
