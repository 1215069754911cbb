#pragma once

#include "wendralruntime/containers/array.h"
#include "wendralruntime/strings/argformatter.h"
#include "wendralruntime/strings/string.h"

#include <cstdarg>

namespace Ostra {

class MemoryHeap;
class StringBuffer;

// Optional source of custom argument formatters, sign characters and named resources.
class FormatProvider {
public:
    virtual ~FormatProvider() = default;
    // A formatter for an option word the built-ins do not know, or null.
    virtual ArgFormatter *CreateArgFormatter(Formatter &formatter, const CharRange &word,
                                             const CharRange &rest) {
        return nullptr;
    }
    virtual void GetSigns(u32 &plus, u32 &minus) const {
        plus = '+';
        minus = '-';
    }
    virtual CharRange GetResource(const CharRange &options) { return CharRange(); }
};

struct FormatOutput {
    enum Kind : u32 { ToString = 0, ToStringBuffer = 1, ToCharBuffer = 2 };
    u32 kind;
    void *target;
    uptr size; // of a character buffer

    static FormatOutput Of(String &s) { return FormatOutput{ToString, &s, 0}; }
    static FormatOutput Of(StringBuffer &b) { return FormatOutput{ToStringBuffer, &b, 0}; }
    static FormatOutput Of(char *buffer, uptr size) { return FormatOutput{ToCharBuffer, buffer, size}; }
};

struct FormatSlot {
    enum Kind : u32 { Text = 0, Reference = 1, Formatter = 2 };
    u32 kind;
    const void *pointer; // text, options or argument formatter
    u8 length;           // of a text or of options
    u8 argIndex;         // 255: an unnumbered reference
    u8 owned;
};

// Turns a format text with positional references ({0}, {1:x}) or printf conversions and typed
// values into one text. Lives on its user's stack for one formatting; short messages allocate
// nothing but their output.
class Formatter : public StringFiller {
public:
    explicit Formatter(const FormatOutput &output, FormatProvider *provider = nullptr,
                       MemoryHeap *arenaHeap = nullptr);
    ~Formatter() override;
    Formatter(const Formatter &) = delete;
    Formatter &operator=(const Formatter &) = delete;

    void Parse(const char *format);
    void ParsePrintf(const char *format, va_list args);
    bool NextUnboundArg();
    void *Allocate(uptr size);
    void BindArgFormatter(ArgFormatter *formatter, bool owned);
    bool ReplaceFormatter(ArgFormatter *old, ArgFormatter *replacement, bool owned);
    // Binds unnumbered references, converts every formatter and writes the output.
    uptr Finalize();
    void Fill(char *buffer, uptr byteSize) override;

    // Binds one value to every reference of the current index, then moves to the next index.
    Formatter &Arg(const char *text);
    Formatter &Arg(const String &text);
    Formatter &Arg(const CharRange &text);
    Formatter &Arg(bool value);
    Formatter &Arg(i32 value);
    Formatter &Arg(u32 value);
    Formatter &Arg(i64 value);
    Formatter &Arg(u64 value);
    Formatter &Arg(double value);

    FormatProvider *GetProvider() const { return m_provider; }
    uptr GetSlotCount() const { return m_slotCount; }
    FormatSlot &GetSlot(uptr i) { return i < 16 ? m_inlineSlots[i] : m_spill[i - 16]; }
    uptr GetTotalSize() const { return m_totalSize; }

private:
    template <typename F, typename V> Formatter &BindValue(const V &value);
    void AddSlot(const FormatSlot &slot);
    void AddText(const char *text, uptr length);
    void AddReference(const char *reference, uptr length);
    void DestroyFormatter(ArgFormatter *formatter);
    void AddPrintfConversion(char conversion, const char *sizePrefix, const CharRange &spec, va_list &args);
    // A %s or %c text, padded with spaces to the width on the left or, when left-aligned, the right.
    void AddPrintfText(const CharRange &text, uptr width, bool left);
    void WriteOutput();

    char m_escape = '%';
    u8 m_currentArg = 0;
    u16 m_unnumbered = 0;
    u16 m_firstReference = 0xFFFF;
    uptr m_totalSize = 0;
    FormatProvider *m_provider;
    FormatOutput m_output;
    uptr m_slotCount = 0;
    Array<FormatSlot> m_spill;
    FormatSlot m_inlineSlots[16];
    MemoryHeap *m_arenaHeap;
    uptr m_bindSlot = 0;
    Array<ArgFormatter *> m_retired; // replaced owned formatters, destroyed with the formatter
    alignas(8) unsigned char m_arena[512];
    unsigned char *m_arenaPosition;
    uptr m_arenaRemaining;
};

// printf-style formatting into the output; the full size of the text, before any truncation.
uptr FormatPrintf(const FormatOutput &output, const char *format, ...) __attribute__((format(printf, 2, 3)));
uptr FormatPrintfV(const FormatOutput &output, const char *format, va_list args);

} // namespace Ostra
