#pragma once

#include "wendralruntime/base/types.h"

namespace Ostra {

// UTF-8 of the library; malformed sequences decode to U+FFFD. Sizes of -1 mean up to the NUL.
// Wide text is 16-bit units.
namespace Utf8 {
constexpr u32 Replacement = 0xFFFD;

// Decodes one character and advances; a NUL gives 0 and is passed.
u32 DecodeNextChar(const char *&position);
// The same, but a decoded 0 leaves the position on the NUL.
u32 DecodeNextCharStayOnNull(const char *&position);
// Writes 1-6 bytes at buffer[index] and advances the index; bit 31 set writes nothing.
void EncodeChar(char *buffer, uptr &index, u32 codePoint);
u32 GetEncodedCharSize(u32 codePoint);
uptr GetLength(const char *text, iptr byteSize = -1);
uptr GetByteIndex(uptr charIndex, const char *text, iptr byteSize = -1);
u32 GetCharAt(uptr charIndex, const char *text, iptr byteSize = -1);
// Every unit on its own (surrogate pairs are not combined), then a NUL.
void EncodeWide(char *destination, const char16_t *wide, iptr unitCount = -1);
uptr GetWideEncodedSize(const char16_t *wide, iptr unitCount = -1);
// One unit per character (0xFFFD at or above 0xFFFF), then a NUL unit.
void DecodeToWide(char16_t *destination, const char *text, iptr byteSize = -1);
uptr GetWideLength(const char16_t *wide);
} // namespace Utf8

namespace Unicode {
u32 ToLower(u32 codePoint);
u32 ToUpper(u32 codePoint);
} // namespace Unicode

} // namespace Ostra
