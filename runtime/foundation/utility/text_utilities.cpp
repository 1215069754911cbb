/*
 * Searches, splits and edits zero-terminated text by byte comparison. The splitting and replacing
 * functions locate their matches through find and treat NOT_FOUND as the end of the work, while
 * replace does the buffer edit for replace_all.
 */
#include "foundation/utility/text_utilities.h"

#include "foundation/collection/dynamic_string.h"

#include <cstring>

namespace tarrowen::string {

u32 find(const char *text, const char *pattern, u32 start) {
    u32 n = u32(strlen(pattern));
    u32 last = u32(strlen(text)) - n; // wraps when the pattern is longer than the text
    // With a text of 3 and a pattern of 5 characters, last wraps to 0xFFFFFFFE and is rejected
    // here.
    if (last > 0x80000000u || start > last) return NOT_FOUND;
    for (u32 i = start; i <= last; ++i)
        if (memcmp(text + i, pattern, n) == 0) return i;
    return NOT_FOUND;
}

static void assign(DynamicString &s, const char *text, u32 length) {
    s.set_length(length);
    memcpy(s.data(), text, length);
}

void split_first(const char *text, const char *separator, DynamicString &head, DynamicString &rest) {
    u32 i = find(text, separator, 0);
    if (i == NOT_FOUND) {
        head.assign(text);
        rest.set_length(0);
        return;
    }
    const char *behind = text + i + strlen(separator);
    assign(head, text, i);
    assign(rest, behind, u32(strlen(behind)));
}

// "a,b,,c" split at "," gives "a" and "b" and stops at the empty piece, so "c" is not reached. An
// empty separator matches at 0 and adds nothing.
void split(const char *text, const char *separator, Array<DynamicString> &pieces) {
    u32 separator_length = u32(strlen(separator));
    while (true) {
        u32 i = find(text, separator, 0);
        u32 length = i == NOT_FOUND ? u32(strlen(text)) : i;
        if (length == 0) return;
        pieces.resize(pieces.size() + 1);
        assign(pieces.back(), text, length);
        if (i == NOT_FOUND) return;
        text += i + separator_length;
        if (!*text) return;
    }
}

// The replacement must not point into `s`, because the buffer is changed before the replacement is
// read.
void replace(DynamicString &s, u32 index, u32 length, const char *replacement) {
    u32 n = u32(strlen(replacement));
    u32 tail = s.size() - (index + length) - 1;
    u32 new_length = s.length() - length + n;
    // A growing text needs the room before its tail moves up; a shrinking one must move its tail
    // down before the end is cut off.
    if (n >= length) {
        s.set_length(new_length);
        memmove(s.data() + index + n, s.data() + index + length, tail);
    } else {
        memmove(s.data() + index + n, s.data() + index + length, tail);
        s.set_length(new_length);
    }
    memcpy(s.data() + index, replacement, n);
}

u32 replace_all(DynamicString &s, const char *pattern, const char *replacement) {
    if (!*pattern) return 0; // an empty pattern matches everywhere, forever
    u32 count = 0;
    // A match formed by joining the two sides counts too: removing "ab" from "aabb" leaves "ab",
    // which is removed next, for a count of 2.
    for (u32 i; (i = find(s.c_str(), pattern, 0)) != NOT_FOUND; ++count)
        replace(s, i, u32(strlen(pattern)), replacement);
    return count;
}

bool consists_of(const char *text, const char *allowed) {
    for (; *text; ++text)
        if (!strchr(allowed, *text)) return false;
    return true;
}

} // namespace tarrowen::string
