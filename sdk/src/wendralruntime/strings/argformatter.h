/*
 * Declares the objects that each turn one argument into text for a Formatter. The Formatter
 * creates one per reference or conversion, hands it any options of a numbered reference through
 * Parse, has it converted before measuring the output, and then reads GetSize and GetResult.
 * Results are CharRange views, into the argument or into the object itself, so both must stay
 * alive and unchanged until the output has been written.
 */
#pragma once

#include "wendralruntime/containers/hashtable.h"
#include "wendralruntime/strings/charrange.h"
#include "wendralruntime/strings/string.h"

namespace Ostra {

class Formatter;

// Prints one value for the formatter, configured by its options ("x", "08", "sw:...").
class ArgFormatter {
public:
    explicit ArgFormatter(Formatter *owner) : m_owner(owner) {}
    // Formatter destroys these objects through this base type, so the destructor has to be
    // virtual.
    virtual ~ArgFormatter() = default;
    virtual const void *GetResourceValue() const { return nullptr; }
    // BindArgFormatter calls this before Convert and only with options that are not empty, so the
    // defaults must work without it.
    virtual void Parse(const CharRange &options) {}
    virtual void Convert() = 0;
    // Read after GetSize has been added to the total, so the range must stay the same from Convert
    // until the output is written.
    virtual CharRange GetResult() const = 0;
    // An override must agree with GetResult, because the output block is allocated from the sum of
    // these sizes.
    virtual uptr GetSize() const { return GetResult().size; }
    // Needs of provider-made formatters (neighbouring texts or formatters); built-ins need none.
    virtual u32 GetNeeds(Formatter *formatter, uptr slot) const { return 0; }
    virtual void SetPrecedingText(const CharRange &) {}
    virtual CharRange GetPrecedingText() const { return CharRange(); }
    virtual void SetFollowingText(const CharRange &) {}
    virtual CharRange GetFollowingText() const { return CharRange(); }
    virtual u32 GetNeighbourKind() const { return 0; }
    virtual u32 GetNeighbourIndex() const { return 0; }
    virtual void SetNeighbour(ArgFormatter *) {}

    bool IsConverted() const { return m_converted; }

protected:
    // Offers an option word the formatter does not know to the provider; true when the
    // provider's formatter replaced this one.
    bool OfferToProvider(const CharRange &word, const CharRange &rest);

    Formatter *m_owner;
    // Convert sets this, which keeps WriteOutput from converting a second time.
    bool m_converted = false;
};

// Width, precision and flags of a number. Width and precision are kept modulo 32.
struct NumberStyle {
    // Five bits hold 0 to 31, so a width of 40 is stored as 8.
    u32 precision : 5;
    u32 width : 5;
    char fill = ' ';
    char separator = 0;
    bool plus = false;
    bool upperCase = true;
    bool space = false;
    bool leftAligned = false;
    bool alternate = false;
    const char *text = nullptr; // first character of the converted text

    NumberStyle(u32 precision_ = 1) : precision(precision_), width(1) {}
    // Reads a style token: flags, then width, '.' and precision.
    void ParseToken(const CharRange &token);
};

class TextArgFormatter : public ArgFormatter {
public:
    TextArgFormatter(Formatter *owner, const char *text);
    TextArgFormatter(Formatter *owner, const CharRange &text) : ArgFormatter(owner), m_text(text) {}
    // Keeps a view into the string's block, so the string must not change or die before the output
    // is written.
    TextArgFormatter(Formatter *owner, const String &text) : ArgFormatter(owner), m_text(text.GetRange()) {}
    void Parse(const CharRange &options) override;
    void Convert() override { m_converted = true; }
    CharRange GetResult() const override { return m_text; }

private:
    CharRange m_text;
};

class BoolArgFormatter : public ArgFormatter {
public:
    BoolArgFormatter(Formatter *owner, bool value) : ArgFormatter(owner), m_value(value) {}
    void Parse(const CharRange &options) override;
    void Convert() override;
    CharRange GetResult() const override { return m_result; }

private:
    bool m_value;
    bool m_switched = false;
    CharRange m_whenTrue, m_whenFalse, m_result;
};

// ArgFormatter stays the first base because DestroyFormatter passes its address to Free, which
// needs the start of the block.
class IntArgFormatter : public ArgFormatter, public StringFiller {
public:
    // Sign extension keeps a negative value intact in the u64: -5 becomes 2^64 - 5, and m_signed
    // tells how to read it.
    IntArgFormatter(Formatter *owner, i32 v) : ArgFormatter(owner), m_signed(true), m_value(u64(i64(v))) {}
    IntArgFormatter(Formatter *owner, u32 v) : ArgFormatter(owner), m_signed(false), m_value(v) {}
    IntArgFormatter(Formatter *owner, i64 v)
        : ArgFormatter(owner), m_signed(true), m_is64(true), m_value(u64(v)) {}
    IntArgFormatter(Formatter *owner, u64 v)
        : ArgFormatter(owner), m_signed(false), m_is64(true), m_value(v) {}
    void Parse(const CharRange &options) override;
    void Convert() override;
    CharRange GetResult() const override;
    void Fill(char *buffer, uptr byteSize) override;

    void SetBase(u32 base, bool upperCase);
    NumberStyle &Style() { return m_style; }

private:
    NumberStyle m_style;
    u32 m_base = 10;
    bool m_signed;
    [[maybe_unused]] bool m_is64 = false;
    u64 m_value;
    char m_area[28];
};

class RealArgFormatter : public ArgFormatter, public StringFiller {
public:
    enum Notation : u32 { Fixed = 0, Exponent = 1, General = 2 };
    // Six is also printf's default precision for floating-point conversions.
    RealArgFormatter(Formatter *owner, double v) : ArgFormatter(owner), m_style(6), m_value(v) {}
    void Parse(const CharRange &options) override;
    void Convert() override;
    CharRange GetResult() const override { return CharRange(m_area, m_size); }
    void Fill(char *buffer, uptr byteSize) override;

    void SetNotation(Notation n, bool upperCase);
    NumberStyle &Style() { return m_style; }

private:
    NumberStyle m_style;
    Notation m_notation = Fixed;
    double m_value;
    uptr m_size = 0;
    // With this array two such objects cannot share the Formatter's 512-byte arena; a second one
    // goes to the heap.
    char m_area[348];
};

class SwitchArgFormatter : public ArgFormatter {
public:
    SwitchArgFormatter(Formatter *owner, i64 value) : ArgFormatter(owner), m_value(i32(value)) {}
    void Parse(const CharRange &options) override;
    void Convert() override;
    CharRange GetResult() const override { return m_result; }

    struct KeyHasher {
        static u32 Hash(i32 key);
    };

private:
    i32 m_value;
    // Holds views of the texts, not copies, so the characters they point to must outlive this
    // object.
    HashTable<i32, CharRange, KeyHasher> m_texts;
    CharRange m_default, m_result;
};

// The text of an unnumbered reference, from the formatter's provider (empty without one).
class ResourceArgFormatter : public ArgFormatter {
public:
    // Takes its options here, because Finalize puts the object into its slot without calling
    // Parse.
    ResourceArgFormatter(Formatter *owner, const CharRange &options);
    void Convert() override { m_converted = true; }
    CharRange GetResult() const override { return m_text; }

private:
    CharRange m_text;
};

} // namespace Ostra
