#include "foundation/config/settings_text.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/encoding.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace tarrowen::config {

namespace {

const char REACHED_END_OF_STRING[] = "Reached end of string while parsing";
const char REACHED_END_OF_DATA[] = "Reached end of data while parsing";
const char EXPECTED_NUMBER[] = "Expected number between 1 and 9";
const char UNKNOWN_ESCAPE[] = "Unknown escape character";

// Objects and arrays nest by recursion; the stack bounds how deep a text may go.
const u32 MAX_NESTING = 256;

const u32 DETAIL_SIZE = 2048;
const u32 MESSAGE_SIZE = 2048;
const u64 QUOTED_LINE_SIZE = 80;

// The composed message of the last failed parse.
char error_message[MESSAGE_SIZE];

// Thrown to abandon a parse; caught in `parse`. Temporaries free themselves on the way out.
struct ParseAbort {};

// The bytes of one string or key, gathered in temp memory: in the temp allocator's own buffer on
// the stack, in this thread's temp pool beyond that.
template <typename Temp> struct ScratchText {
    ScratchText() : bytes(temp) { bytes.reserve(sizeof(temp.storage) - 16); }
    void append(const char *p, u32 n) {
        for (u32 i = 0; i < n; ++i)
            bytes.push_back(p[i]);
    }

    Temp temp;
    Array<char> bytes;
};

// The readers of strings and keys stay out of line, so that their scratch buffers are not part
// of every frame of the object and array recursion.
#define SCRATCH_USER __attribute__((noinline))

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

struct Parser {
    const char *cursor;
    const char *end;
    const char *error_position;
    const char *start; // set when each value keeps its offset
    u32 depth;
    char detail[DETAIL_SIZE];

    [[noreturn]] __attribute__((format(printf, 3, 4))) void raise_parse_error(const char *position,
                                                                              const char *format, ...) {
        va_list args;
        va_start(args, format);
        vsnprintf(detail, sizeof detail, format, args);
        va_end(args);
        error_position = position;
        throw ParseAbort{};
    }

    // Tabs, line feeds, carriage returns, blanks, commas and comments.
    void skip_whitespace() {
        while (cursor < end) {
            char c = *cursor;
            if (c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ',') {
                ++cursor;
                continue;
            }
            if (c != '/') return;
            if (cursor[1] == '/') {
                const char *p = cursor + 2;
                while (p < end && *p != '\n')
                    ++p;
                cursor = p < end ? p + 1 : end;
            } else if (cursor[1] == '*') {
                const char *p = cursor + 2;
                while (p + 1 < end && !(p[0] == '*' && p[1] == '/'))
                    ++p;
                cursor = p + 1 < end ? p + 2 : end;
            } else {
                raise_parse_error(cursor, "Bad comment");
            }
        }
    }

    void expect(char c) {
        if (cursor == end) raise_parse_error(cursor, "Reached end while looking for character %c", c);
        if (*cursor != c) raise_parse_error(cursor, "Character %c did not match expectation %c", *cursor, c);
        ++cursor;
    }

    void parse_root(ConfigValue &target) {
        skip_whitespace();
        if (*cursor == '{') {
            parse_object(target); // whatever follows the closing brace is not read
            return;
        }
        if (cursor == end) return;
        target.make_object();
        parse_members(target, false);
    }

    void parse_object(ConfigValue &v) {
        v.make_object();
        expect('{');
        skip_whitespace();
        if (*cursor == '}') {
            expect('}');
            return;
        }
        parse_members(v, true);
    }

    // Reads members up to the closing brace, or without braces up to the end of the text.
    void parse_members(ConfigValue &object, bool braced) {
        Allocator &a = *object.allocator();
        for (;;) {
            ConfigValue key(a);
            parse_key(key);
            skip_whitespace();
            if (cursor < end && *cursor == ':')
                ++cursor;
            else
                expect('=');
            skip_whitespace();
            ConfigValue value(a);
            parse_value(value);
            if (object.find(key.c_str()) != object.end())
                raise_parse_error(cursor, "Object already has key '%s'.", key.c_str());
            object[key.c_str()].swap(value);
            skip_whitespace();
            if (braced && *cursor == '}') {
                expect('}');
                return;
            }
            if (!braced && cursor == end) return;
        }
    }

    void parse_array(ConfigValue &v) {
        v.make_array();
        expect('[');
        skip_whitespace();
        Allocator &a = *v.allocator();
        while (*cursor != ']') {
            ConfigValue element(a);
            parse_value(element);
            skip_whitespace();
            v.push_back().swap(element);
            skip_whitespace();
        }
        expect(']');
    }

    void parse_value(ConfigValue &v) {
        skip_whitespace();
        if (start) v._flags = (v._flags & ConfigValue::TYPE_MASK) | u32(cursor - start) << 3;
        switch (*cursor) {
        case '{':
        case '[':
            if (++depth > MAX_NESTING) raise_parse_error(cursor, "Nesting too deep");
            if (*cursor == '{')
                parse_object(v);
            else
                parse_array(v);
            --depth;
            return;
        case '"':
            if (end - cursor > 2 && cursor[1] == '"' && cursor[2] == '"')
                parse_verbatim_string(v);
            else
                parse_string(v);
            return;
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            parse_number(v);
            return;
        case 't':
            parse_true(v);
            return;
        case 'f':
            parse_false(v);
            return;
        case 'n':
            parse_null(v);
            return;
        default:
            raise_parse_error(cursor, "Unexpected character");
        }
    }

    void parse_true(ConfigValue &v) {
        v.set_bool(true);
        expect_word("true");
    }

    void parse_false(ConfigValue &v) {
        v.set_bool(false);
        expect_word("false");
    }

    void parse_null(ConfigValue &v) {
        v.reset();
        expect_word("null");
    }

    void expect_word(const char *word) {
        for (const char *c = word; *c; ++c)
            expect(*c);
    }

    SCRATCH_USER void parse_key(ConfigValue &key) {
        if (*cursor == '"') {
            parse_string(key);
            return;
        }
        ScratchText<TempAllocator256> text;
        for (;;) {
            if (cursor == end) raise_parse_error(cursor, REACHED_END_OF_STRING);
            char c = *cursor;
            if (c == '\t' || c == '\n' || c == ' ' || c == ':' || c == '=') break;
            text.bytes.push_back(c);
            ++cursor;
        }
        key.set_string(text.bytes.data(), text.bytes.size());
    }

    SCRATCH_USER void parse_string(ConfigValue &v) {
        ScratchText<TempAllocator2048> text;
        expect('"');
        if (cursor == end) raise_parse_error(cursor, REACHED_END_OF_STRING);
        for (;;) {
            char c = *cursor;
            if (c == '"') {
                ++cursor;
                break;
            }
            if (c == '\\')
                parse_escape(text);
            else {
                text.bytes.push_back(c);
                ++cursor;
            }
            if (cursor == end) raise_parse_error(cursor, REACHED_END_OF_STRING);
        }
        v.set_string(text.bytes.data(), text.bytes.size());
    }

    // The cursor is on the backslash; the byte behind it exists (it may be the 0 at the end).
    void parse_escape(ScratchText<TempAllocator2048> &text) {
        char letter = cursor[1];
        char byte;
        switch (letter) {
        case '"':
        case '/':
        case '\\':
            byte = letter;
            break;
        case 'b':
            byte = 8;
            break;
        case 'f':
            byte = 12;
            break;
        case 'n':
            byte = 10;
            break;
        case 'r':
            byte = 13;
            break;
        case 't':
            byte = 9;
            break;
        case 'u':
            parse_code_point(text);
            return;
        default:
            raise_parse_error(cursor + 2, UNKNOWN_ESCAPE);
        }
        text.bytes.push_back(byte);
        cursor += 2;
    }

    // "\u" and four bytes read as "%x" reads them; each escape is encoded on its own.
    void parse_code_point(ScratchText<TempAllocator2048> &text) {
        if (end - cursor <= 6) raise_parse_error(end, REACHED_END_OF_STRING);
        char digits[5] = {cursor[2], cursor[3], cursor[4], cursor[5], 0};
        unsigned code = 0;
        if (sscanf(digits, "%x", &code) != 1) raise_parse_error(cursor + 2, UNKNOWN_ESCAPE);
        cursor += 6;
        if (code == 0) return;
        char bytes[4];
        char *behind = encoding::utf8_encode(i32(code), bytes);
        text.append(bytes, u32(behind - bytes));
    }

    // Three double quotes open and close it; nothing inside is interpreted. In a run of more than
    // three double quotes the last three close the string.
    SCRATCH_USER void parse_verbatim_string(ConfigValue &v) {
        if (end - cursor < 3) raise_parse_error(cursor, REACHED_END_OF_DATA);
        cursor += 3;
        if (end - cursor < 3) raise_parse_error(cursor, REACHED_END_OF_DATA);
        ScratchText<TempAllocator256> text;
        while (!(cursor[0] == '"' && cursor[1] == '"' && cursor[2] == '"' && cursor[3] != '"')) {
            text.bytes.push_back(*cursor++);
            if (end - cursor < 3) raise_parse_error(cursor, REACHED_END_OF_DATA);
        }
        cursor += 3;
        v.set_string(text.bytes.data(), text.bytes.size());
    }

    // Integers wrap at 32 bits; a number with a non-zero fraction or exponent is a float.
    void parse_number(ConfigValue &v) {
        if (cursor == end) raise_parse_error(cursor, REACHED_END_OF_STRING);
        bool negative = *cursor == '-';
        if (negative) {
            ++cursor;
            if (cursor == end) raise_parse_error(cursor, REACHED_END_OF_STRING);
        }
        u32 integer = 0;
        if (*cursor == '0') {
            ++cursor;
        } else if (*cursor >= '1' && *cursor <= '9') {
            while (cursor < end && is_digit(*cursor))
                integer = integer * 10 + u32(*cursor++ - '0');
        } else {
            raise_parse_error(cursor, EXPECTED_NUMBER);
        }
        if (negative) integer = 0u - integer;

        float fraction = 0.0f;
        i32 exponent = 0;
        if (cursor < end && *cursor == '.') {
            ++cursor;
            if (!is_digit(*cursor)) raise_parse_error(cursor, EXPECTED_NUMBER);
            float divisor = 10.0f;
            while (cursor < end && is_digit(*cursor)) {
                fraction += float(*cursor++ - '0') / divisor;
                divisor *= 10.0f;
            }
            if (negative) fraction = -fraction;
        }
        if (cursor < end && (*cursor == 'e' || *cursor == 'E')) {
            ++cursor;
            bool negative_exponent = false;
            if (cursor < end && (*cursor == '+' || *cursor == '-')) negative_exponent = *cursor++ == '-';
            if (!is_digit(*cursor)) raise_parse_error(cursor, EXPECTED_NUMBER);
            u32 e = 0;
            while (cursor < end && is_digit(*cursor))
                e = e * 10 + u32(*cursor++ - '0');
            exponent = i32(negative_exponent ? 0u - e : e);
        }
        if (fraction == 0.0f && exponent == 0)
            v.set_integer(i32(integer));
        else
            v.set_float(powf(10.0f, float(exponent)) * (float(i32(integer)) + fraction));
    }
};

// "Parse error '<detail>' at line <n>:\n\n<at most 80 bytes of that line>".
const char *format_parse_error(const Parser &p, const char *start) {
    const char *position = p.error_position < p.end ? p.error_position : p.end;
    int line = 1;
    const char *line_start = start;
    for (const char *c = start; c < position; ++c) {
        if (*c == '\n') {
            ++line;
            line_start = c + 1;
        }
    }
    const char *line_end = position;
    while (line_end < p.end && *line_end != '\n' && *line_end != 0)
        ++line_end;
    char quoted[QUOTED_LINE_SIZE + 1] = {};
    u64 length = u64(line_end - line_start);
    memcpy(quoted, line_start, length < QUOTED_LINE_SIZE ? length : QUOTED_LINE_SIZE);
    // A long detail (a long duplicate key) is cut to fit.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-truncation"
#endif
    snprintf(error_message, sizeof error_message, "Parse error '%s' at line %i:\n\n%s", p.detail, line,
             quoted);
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    return error_message;
}

} // namespace

namespace {

const char *parse_text(const char *text, u32 length, ConfigValue &target, bool keep_offsets) {
    if (length == 0) return nullptr;
    TW_ASSERT(text[length] == 0, "Settings text must be followed by a 0 byte");
    Parser p;
    p.cursor = text;
    p.end = text + length;
    p.error_position = nullptr;
    p.start = keep_offsets ? text : nullptr;
    p.depth = 0;
    if (length >= 3 && u8(text[0]) == 0xEF && u8(text[1]) == 0xBB && u8(text[2]) == 0xBF) p.cursor += 3;
    try {
        p.parse_root(target);
        return nullptr;
    } catch (const ParseAbort &) {
        return format_parse_error(p, text);
    }
}

} // namespace

const char *parse(const char *text, u32 length, ConfigValue &target) {
    return parse_text(text, length, target, false);
}

const char *parse_with_offsets(const char *text, u32 length, ConfigValue &target) {
    return parse_text(text, length, target, true);
}

} // namespace tarrowen::config
#undef SCRATCH_USER
