/*
 * Searches, cuts and compares byte ranges without copying: a returned range points into the same
 * text, which must outlive it. Offsets and sizes count bytes; only Trim decodes whole UTF-8
 * characters.
 */
#include "wendralruntime/strings/charrange.h"

#include "wendralruntime/strings/string.h"
#include "wendralruntime/strings/utf8.h"

#include <cstring>

namespace Ostra {

CharRange::CharRange(const char *t) : text(t), size(t ? std::strlen(t) : 0) {}

iptr CharRange::FindLastChar(char c, iptr start) const {
    if (size == 0) return -1;
    if (start < 0 || uptr(start) >= size) start = iptr(size) - 1;
    for (iptr i = start; i >= 0; --i)
        if (text[i] == c) return i;
    return -1;
}

iptr CharRange::Find(const CharRange &other, uptr start) const {
    // An empty pattern is never found, not even at the start.
    if (other.size == 0 || start >= size || other.size > size) return -1;
    for (uptr i = start; i + other.size <= size; ++i)
        if (std::memcmp(text + i, other.text, other.size) == 0) return iptr(i);
    return -1;
}

CharRange CharRange::GetPrefixBefore(char c) const {
    uptr n = 0;
    while (n < size && text[n] != c && text[n] != 0)
        ++n;
    return CharRange(text, n);
}

CharRange CharRange::Trim() const {
    const char *p = text, *end = text + size;
    const char *first = nullptr, *last = nullptr;
    while (p < end) {
        const char *at = p;
        const u32 c = Utf8::DecodeNextChar(p);
        // A sequence cut off by the end of the range can carry the decoder past it, so p is pulled
        // back.
        if (p > end) p = end;
        if (String::IsSpace(c)) continue;
        if (!first) first = at;
        last = p;
    }
    // The empty result has a null pointer, not a position in the text.
    if (!first) return CharRange();
    return CharRange(first, uptr(last - first));
}

bool CharRange::operator==(const CharRange &o) const {
    return size == o.size && (size == 0 || std::memcmp(text, o.text, size) == 0);
}

} // namespace Ostra
