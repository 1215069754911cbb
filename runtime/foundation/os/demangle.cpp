/*
 * Turns a mangled symbol name into readable text by recursive descent: the parsing methods consume
 * codes at `p` and append text to the caller's buffer. That buffer is also the parser's memory,
 * because substitutions and template arguments are kept as ranges of text already written and are
 * copied from there when the name refers back to them. The order in which ranges are recorded must
 * therefore follow the mangling's own numbering. The first failure clears `ok`, after which
 * nothing more is appended and the calls unwind. `demangle` chooses between special names and
 * ordinary encodings, then lets `clones` insist that the whole input was consumed.
 */
#include "foundation/os/demangle.h"

#include <string.h>

namespace tarrowen::os {

namespace {

// A half-open span of offsets into the output text. Equal ends mean that nothing has been
// recorded, which is how constructors detect a missing class name.
struct Range {
    u32 begin, end;
};

// The first two size the fixed arrays, and MAX_DEPTH bounds the recursion through `name`, `type`
// and `encoding`, so hostile or damaged input cannot exhaust the stack. Going past a limit fails
// the name.
enum : u32 { MAX_SUBSTITUTIONS = 128, MAX_TEMPLATE_ARGS = 32, MAX_DEPTH = 48 };

// The state for one name. It is used once: a failure is final, so the early returns leave `depth`
// raised without harm.
struct Demangler {
    Demangler(const char *p, char *out, u32 size) : p(p), out(out), size(size) {}

    const char *p;
    char *out;
    // Counts the terminator too, so `len` stays below it: a size of 8 holds 7 characters.
    u32 size;
    u32 len = 0;
    bool ok = true;
    u32 depth = 0;
    // Back-references by index, in the order in which the components were completed.
    Range subs[MAX_SUBSTITUTIONS];
    u32 sub_count = 0;
    // The arguments that T_, T0_ and so on stand for. Empty until a recording `template_args` has
    // finished.
    Range targs[MAX_TEMPLATE_ARGS];
    u32 targ_count = 0;

    // Assigns and returns false in one step, so that a parser can end with `return fail()`.
    bool fail() { return ok = false; }

    void put(const char *s, u32 n) {
        if (!ok || len + n >= size) {
            ok = false;
            return;
        }
        memcpy(out + len, s, n);
        len += n;
        out[len] = 0;
    }
    void put(const char *s) { put(s, u32(strlen(s))); }
    void copy(Range r) {
        const u32 n = r.end - r.begin;
        if (!ok || len + n >= size) {
            ok = false;
            return;
        }
        // Source and destination are in the same buffer. Copying the text again is enough because
        // a range already holds the final spelling.
        memmove(out + len, out + r.begin, n);
        len += n;
        out[len] = 0;
    }
    // Records the text from `begin` to the current end. Duplicates are not looked for, so a call
    // too many or too few would shift the index of every later reference.
    void add_sub(u32 begin) {
        if (sub_count == MAX_SUBSTITUTIONS) {
            ok = false;
            return;
        }
        subs[sub_count++] = {begin, len};
    }
    char last() const { return len ? out[len - 1] : 0; }
    bool ends_with(const char *s) const {
        const u32 n = u32(strlen(s));
        return ok && len >= n && memcmp(out + len - n, s, n) == 0;
    }

    // Moves the text [from, len) in front of [at, from), joined by a space, and keeps every
    // recorded range on its text: a template function's return type is read after its name.
    void move_to_front(u32 at, u32 from) {
        // With "max<int>int", `at` 0 and `from` 8, `moved` is 3 and `shift` 4, and the result is
        // "int max<int>". Only one more byte is needed, for the space.
        const u32 moved = len - from, shift = moved + 1;
        if (!ok || len + 1 >= size) {
            ok = false;
            return;
        }
        // Rotate in place by reversals: [at, from) [from, len) -> [from, len) [at, from).
        auto reverse = [&](u32 a, u32 b) {
            for (; a + 1 < b; ++a, --b) {
                const char c = out[a];
                out[a] = out[b - 1];
                out[b - 1] = c;
            }
        };
        // Reversing both parts and then the whole swaps them without a second buffer: "ab" and
        // "XYZ" go through "baZYX" to "XYZab".
        reverse(at, from);
        reverse(from, len);
        reverse(at, len);
        memmove(out + at + moved + 1, out + at + moved, len - at - moved);
        out[at + moved] = ' ';
        ++len;
        out[len] = 0;
        // Text from the return type moves left by the length of the name, and text of the name
        // moves right by `shift`. In "max<int>int" the argument's range 4 to 7 becomes 8 to 11,
        // and the return type's 8 to 11 becomes 0 to 3. Without this, parameters read afterwards
        // would copy the wrong text.
        auto fix = [&](Range &r) {
            if (r.begin >= from) {
                r.begin -= from - at;
                r.end -= from - at;
            } else if (r.begin >= at) {
                r.begin += shift;
                r.end += shift;
            }
        };
        for (u32 i = 0; i < sub_count; ++i)
            fix(subs[i]);
        for (u32 i = 0; i < targ_count; ++i)
            fix(targs[i]);
    }

    bool number(u64 &value) {
        if (*p < '0' || *p > '9') return fail();
        value = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + u64(*p++ - '0');
            // The cap is checked at each digit, so a long run of digits cannot overflow the value.
            if (value > 100000) return fail();
        }
        return true;
    }

    bool source_name() {
        u64 n;
        if (!number(n)) return false;
        // Looks at each character before stepping over the name, so a length larger than the
        // remaining input fails instead of carrying `p` past the terminator.
        for (u64 i = 0; i < n; ++i)
            if (!p[i]) return fail();
        // Unnamed namespaces are spelled this way with a suffix, as in "12_GLOBAL__N_1". The
        // suffix is dropped from the text but still consumed.
        if (n > 10 && strncmp(p, "_GLOBAL__N", 10) == 0)
            put("(anonymous namespace)");
        else
            put(p, u32(n));
        p += n;
        return ok;
    }

    // "[abi:tag]" after a name.
    bool abi_tags() {
        // "3fooB5cxx11" gives "foo[abi:cxx11]". A name may carry several tags.
        while (*p == 'B') {
            ++p;
            put("[abi:");
            if (!source_name()) return false;
            put("]");
        }
        return ok;
    }

    // Matches two-letter codes in which case matters: "pl" is + and "pL" is +=.
    bool operator_name() {
        static const struct {
            char code[3];
            const char *text;
        } names[] = {
            {"nw", "new"}, {"na", "new[]"}, {"dl", "delete"}, {"da", "delete[]"}, {"ps", "+"},
            {"ng", "-"},   {"ad", "&"},     {"de", "*"},      {"co", "~"},        {"pl", "+"},
            {"mi", "-"},   {"ml", "*"},     {"dv", "/"},      {"rm", "%"},        {"an", "&"},
            {"or", "|"},   {"eo", "^"},     {"aS", "="},      {"pL", "+="},       {"mI", "-="},
            {"mL", "*="},  {"dV", "/="},    {"rM", "%="},     {"aN", "&="},       {"oR", "|="},
            {"eO", "^="},  {"ls", "<<"},    {"rs", ">>"},     {"lS", "<<="},      {"rS", ">>="},
            {"eq", "=="},  {"ne", "!="},    {"lt", "<"},      {"gt", ">"},        {"le", "<="},
            {"ge", ">="},  {"ss", "<=>"},   {"nt", "!"},      {"aa", "&&"},       {"oo", "||"},
            {"pp", "++"},  {"mm", "--"},    {"cm", ","},      {"pm", "->*"},      {"pt", "->"},
            {"cl", "()"},  {"ix", "[]"},
        };
        for (const auto &n : names) {
            if (p[0] != n.code[0] || p[1] != n.code[1]) continue;
            p += 2;
            put("operator");
            const char c = n.text[0];
            // Separates the word operators, giving "operator new" but "operator+".
            if ((c >= 'a' && c <= 'z')) put(" ");
            put(n.text);
            return ok;
        }
        return fail();
    }

    // A lambda's closure type: "{lambda(parameters)#n}".
    bool lambda() {
        p += 2; // "Ul"
        put("{lambda(");
        if (!parameters('E')) return false;
        ++p;
        put(")#");
        u64 n = 0;
        const bool numbered = *p != '_';
        if (numbered && !number(n)) return false;
        if (*p++ != '_') return fail();
        // The first closure in a scope has no number and the second has 0, so "_" shows #1, "0_"
        // shows #2 and "1_" shows #3.
        u64 shown = numbered ? n + 2 : 1;
        char digits[24];
        u32 count = 0;
        char reversed[24];
        do {
            reversed[count++] = char('0' + shown % 10);
            shown /= 10;
        } while (shown);
        for (u32 i = 0; i < count; ++i)
            digits[i] = reversed[count - 1 - i];
        put(digits, count);
        put("}");
        return ok;
    }

    // One name component; `last_name` gets the range of a plain name, for constructors.
    bool unqualified_name(Range &last_name) {
        const u32 begin = len;
        if (*p >= '0' && *p <= '9') {
            if (!source_name()) return false;
            // Taken before any tags and template arguments are read, so the constructor in
            // "N3BoxIiEC1Ev" shows as "Box<int>::Box" and not "Box<int>::Box<int>".
            last_name = {begin, len};
        } else if (*p == 'C' && (p[1] == '1' || p[1] == '2' || p[1] == '3')) {
            // A constructor has no name of its own and repeats the class name before it. Without a
            // plain name earlier in the same nested name, for example directly after a
            // substitution, the name is refused.
            if (last_name.end == last_name.begin) return fail();
            p += 2;
            copy(last_name);
        } else if (*p == 'D' && (p[1] == '0' || p[1] == '1' || p[1] == '2')) {
            if (last_name.end == last_name.begin) return fail();
            p += 2;
            put("~");
            copy(last_name);
        } else if (*p == 'U' && p[1] == 'l') {
            if (!lambda()) return false;
        } else if (*p >= 'a' && *p <= 'z' && p[1]) {
            if (*p == 'c' && p[1] == 'v') return fail(); // conversion operators
            if (*p == 'l' && p[1] == 'i') return fail(); // literal operators
            if (!operator_name()) return false;
        } else {
            return fail();
        }
        return abi_tags();
    }

    bool substitution() {
        ++p; // 'S'
        static const struct {
            char code;
            const char *text;
        } standard[] = {
            {'a', "std::allocator"}, {'b', "std::basic_string"}, {'s', "std::string"},
            {'i', "std::istream"},   {'o', "std::ostream"},      {'d', "std::iostream"},
        };
        // These abbreviations use lower-case letters, so they cannot be confused with the digits
        // and capitals of an index. They take no table entry themselves.
        for (const auto &s : standard) {
            if (*p != s.code) continue;
            ++p;
            put(s.text);
            return ok;
        }
        u64 index = 0;
        // The index is in base 36 and is offset by one: "S_" is entry 0, "S0_" entry 1, "SA_"
        // entry 11 and "S10_" entry 37. The limit inside the loop stops the value long before it
        // could overflow.
        if (*p != '_') {
            while ((*p >= '0' && *p <= '9') || (*p >= 'A' && *p <= 'Z')) {
                index = index * 36 + u64(*p <= '9' ? *p - '0' : *p - 'A' + 10);
                if (index > MAX_SUBSTITUTIONS) return fail();
                ++p;
            }
            ++index;
        }
        if (*p++ != '_' || index >= sub_count) return fail();
        copy(subs[index]);
        return ok;
    }

    bool template_param() {
        ++p; // 'T'
        u64 index = 0;
        // Offset by one like a substitution, but in decimal: "T_" is the first argument and "T0_"
        // the second.
        if (*p != '_') {
            if (!number(index)) return false;
            ++index;
        }
        if (*p++ != '_' || index >= targ_count) return fail();
        copy(targs[index]);
        return ok;
    }

    // Reads integer and bool constants: "Lj8E" gives "8u", "Lin5E" gives "-5" and "Lb1E" gives
    // "true". Constants of other types are refused.
    bool literal() {
        ++p; // 'L'
        const char type = *p++;
        const char *suffix;
        switch (type) {
        case 'i':
            suffix = "";
            break;
        case 'j':
            suffix = "u";
            break;
        case 'l':
            suffix = "l";
            break;
        case 'm':
            suffix = "ul";
            break;
        case 'b':
            if ((*p == '0' || *p == '1') && p[1] == 'E') {
                put(*p == '1' ? "true" : "false");
                p += 2;
                return ok;
            }
            return fail();
        default:
            return fail();
        }
        if (*p == 'n') {
            ++p;
            put("-");
        }
        const char *digits = p;
        while (*p >= '0' && *p <= '9')
            ++p;
        if (p == digits || *p != 'E') return fail();
        put(digits, u32(p - digits));
        ++p;
        put(suffix);
        return ok;
    }

    // "<a, b>"; `record` keeps the arguments for later template parameters.
    bool template_args(bool record) {
        ++p;                         // 'I'
        if (last() == '<') put(" "); // operator< and operator<< before their arguments
        put("<");
        // Collected locally and published only after the closing bracket, so a parameter used
        // inside this list still refers to the earlier arguments. When a nested name has several
        // lists, the last one wins: in "N3BoxIiE3putIdEE", T_ becomes double.
        Range recorded[MAX_TEMPLATE_ARGS];
        u32 count = 0;
        bool first = true;
        while (ok && *p != 'E') {
            if (!*p) return fail();
            if (!first) put(", ");
            first = false;
            // Taken after the separator, so the recorded range holds the argument alone.
            const u32 begin = len;
            if (*p == 'L') {
                if (!literal()) return false;
            } else if (*p == 'J') {
                // A pack counts as one argument of the list, and its range covers all its types:
                // "JicE" is recorded as "int, char".
                ++p;
                bool first_in_pack = true;
                while (ok && *p != 'E') {
                    if (!*p) return fail();
                    if (!first_in_pack) put(", ");
                    first_in_pack = false;
                    if (!type()) return false;
                }
                ++p;
                if (first_in_pack && len >= 2 && out[len - 2] == ',') {
                    len -= 2; // an empty pack leaves no separator behind
                    out[len] = 0;
                }
            } else if (*p == 'X') {
                return fail();
            } else if (!type()) {
                return false;
            }
            if (count == MAX_TEMPLATE_ARGS) return fail();
            recorded[count++] = {begin, len};
        }
        ++p;
        // Keeps two closing brackets apart, as in "Box<Box<int> >".
        if (last() == '>') put(" ");
        put(">");
        if (record && ok) {
            targ_count = count;
            memcpy(targs, recorded, count * sizeof(Range));
        }
        return ok;
    }

    // A name as it stands in an encoding or a class type. `is_template`: it ends with template
    // arguments; `const_member`: a nested name marked const.
    bool name(bool record_args, bool &is_template, bool &is_special, bool &const_member) {
        // Handles three forms: nested names (N...E), names local to a function (Z...E) and plain
        // names with an optional "std::" or template arguments. The three flags tell `encoding`
        // whether a return type follows and whether to show a trailing const.
        if (++depth > MAX_DEPTH) return fail();
        is_template = is_special = const_member = false;
        const u32 begin = len;
        Range last_name = {0, 0};
        if (*p == 'N') {
            ++p;
            while (*p == 'r' || *p == 'V' || *p == 'K') {
                if (*p == 'K') const_member = true;
                if (*p != 'K') return fail();
                ++p;
            }
            if (*p == 'R' || *p == 'O') return fail();
            bool first = true;
            while (ok && *p != 'E') {
                if (!*p) return fail();
                // Reset for each component, because only the last one decides: "N3BoxIiE3putE"
                // names a plain member of a template class and carries no return type.
                is_template = false;
                bool candidate = true;
                if (*p == 'I') {
                    if (first) return fail();
                    if (!template_args(record_args)) return false;
                    is_template = true;
                } else if (*p == 'S' && p[1] == 't' && first) {
                    p += 2;
                    put("std");
                    first = false;
                    continue; // "std" alone is no candidate
                } else if (*p == 'S' && first) {
                    if (!substitution()) return false;
                    candidate = false; // already in the table
                } else if (*p == 'T' && first) {
                    if (!template_param()) return false;
                } else {
                    if (!first) put("::");
                    // Stays set when template arguments follow, so a templated constructor such as
                    // "N3BoxC1IiEE" counts as both special and a template.
                    is_special = (*p == 'C' || *p == 'D') && p[1] >= '0' && p[1] <= '3';
                    if (!unqualified_name(last_name)) return false;
                }
                first = false;
                // Each prefix becomes a candidate except the complete name, which only `type`
                // adds, since a function's full name takes no entry. For "N1a1b1cE" this adds "a"
                // and "a::b", and `type` then adds "a::b::c".
                if (candidate && *p != 'E') add_sub(begin);
            }
            ++p;
        } else if (*p == 'Z') {
            ++p;
            // The enclosing function comes first, with its parameters: "Z4mainvE3Foo" gives
            // "main()::Foo".
            if (!encoding(false)) return false;
            if (*p++ != 'E') return fail();
            put("::");
            if (*p == 's') return fail();
            bool t, s, c;
            if (!name(false, t, s, c)) return false;
            if (*p == '_') { // discriminator
                ++p;
                if (*p == '_') {
                    ++p;
                    u64 n;
                    if (!number(n) || *p++ != '_') return fail();
                } else {
                    u64 n;
                    if (!number(n)) return false;
                }
            }
            // The flags passed out describe the local entity and not the function around it.
            is_template = t;
            is_special = s;
            const_member = c;
        } else {
            if (*p == 'S' && p[1] == 't') {
                p += 2;
                put("std::");
                if (*p == 'L') ++p;
                if (!unqualified_name(last_name)) return false;
            } else if (*p == 'S') {
                if (!substitution()) return false;
                if (*p != 'I') return fail();
            } else {
                if (*p == 'L') ++p; // internal linkage
                if (!unqualified_name(last_name)) return false;
            }
            if (*p == 'I') {
                // The bare template name is a candidate of its own before its arguments: for the
                // type "3BoxIiE" this adds "Box", and `type` then adds "Box<int>".
                add_sub(begin);
                if (!template_args(record_args)) return false;
                is_template = true;
            }
        }
        --depth;
        return ok;
    }

    bool type() {
        if (++depth > MAX_DEPTH) return fail();
        // Each candidate added below starts here, so it covers the inner type and the suffixes
        // added so far. "PKc" records "char const" as S_ and "char const*" as S0_, innermost
        // first.
        const u32 begin = len;
        static const struct {
            char code;
            const char *text;
        } builtins[] = {
            {'v', "void"},        {'w', "wchar_t"},
            {'b', "bool"},        {'c', "char"},
            {'a', "signed char"}, {'h', "unsigned char"},
            {'s', "short"},       {'t', "unsigned short"},
            {'i', "int"},         {'j', "unsigned int"},
            {'l', "long"},        {'m', "unsigned long"},
            {'x', "long long"},   {'y', "unsigned long long"},
            {'n', "__int128"},    {'o', "unsigned __int128"},
            {'f', "float"},       {'d', "double"},
            {'e', "long double"}, {'g', "__float128"},
            {'z', "..."},
        };
        // Builtins return without an `add_sub`, because they take no place in the numbering. The
        // two-letter ones below leave it out as well.
        for (const auto &b : builtins) {
            if (*p != b.code) continue;
            ++p;
            put(b.text);
            --depth;
            return ok;
        }
        switch (*p) {
        case 'D':
            if (p[1] == 'n')
                put("decltype(nullptr)");
            else if (p[1] == 's')
                put("char16_t");
            else if (p[1] == 'i')
                put("char32_t");
            else if (p[1] == 'u')
                put("char8_t");
            else
                return fail();
            p += 2;
            break;
        case 'P':
        case 'R':
        case 'O': {
            const char c = *p++;
            // The pointer mark of these belongs inside the type's text, as in "void (*)(int)",
            // while the code below only appends a suffix.
            if (*p == 'F' || *p == 'A' || *p == 'M') return fail(); // function, array, member pointer
            if (!type()) return false;
            // A reference to a reference collapses; the runtime shows the collapsed form.
            if (c != 'P' && last() == '&') return fail();
            put(c == 'P' ? "*" : c == 'R' ? "&" : "&&");
            add_sub(begin);
            break;
        }
        case 'r':
        case 'V':
        case 'K': {
            // The qualifiers of one type are one step, shown after it as the runtime orders them.
            bool is_const = false, is_volatile = false;
            // Both qualifiers are gathered before the inner type is read, so "VKi" gives "int
            // const volatile" with one table entry instead of two.
            while (*p == 'r' || *p == 'V' || *p == 'K') {
                if (*p == 'r') return fail();
                (*p == 'K' ? is_const : is_volatile) = true;
                ++p;
            }
            if (*p == 'F' || *p == 'A' || *p == 'M') return fail();
            if (!type()) return false;
            // A template parameter that is already const takes no second const, as in C++.
            if (is_const && !ends_with(" const")) put(" const");
            if (is_volatile && !ends_with(" volatile")) put(" volatile");
            add_sub(begin);
            break;
        }
        case 'T':
            if (!template_param()) return false;
            // The parameter takes an entry although its text repeats an argument. With arguments
            // of its own, as in "T_IiE", it takes a second one for the complete type.
            add_sub(begin);
            if (*p == 'I') {
                if (!template_args(false)) return false;
                add_sub(begin);
            }
            break;
        case 'S':
            // A back-reference is in the table already, so it adds nothing unless arguments make
            // it a new type: "SaIcE" adds "std::allocator<char>" once. "St" starts a new name and
            // falls through to `name`.
            if (p[1] != 't') {
                if (!substitution()) return false;
                if (*p == 'I') {
                    if (!template_args(false)) return false;
                    add_sub(begin);
                }
                break;
            }
            [[fallthrough]];
        case 'N':
        case 'Z':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9': {
            bool t, s, c;
            // A plain name with template arguments was added without them inside `name`.
            if (!name(false, t, s, c)) return false;
            add_sub(begin);
            break;
        }
        default:
            return fail();
        }
        --depth;
        return ok;
    }

    // Types up to `end` (or the end of the name and clone suffixes when `end` is 0), comma separated;
    // a lone "v" is an empty list.
    bool parameters(char end) {
        if (*p == 'v' && (p[1] == end || (end == 0 && (p[1] == 0 || p[1] == '.')))) {
            ++p;
            return true;
        }
        bool first = true;
        // With `end` 0 the terminator itself ends the loop, and a dot leaves the clone suffix for
        // `clones`.
        while (ok && *p != end && !(end == 0 && *p == '.')) {
            if (!*p) return end == 0 ? ok : fail();
            if (!first) put(", ");
            first = false;
            if (!type()) return false;
        }
        return ok;
    }

    bool encoding(bool top) {
        if (++depth > MAX_DEPTH) return fail();
        const u32 begin = len;
        bool is_template, is_special, const_member;
        // Only the outermost name records its template arguments, so those of an enclosing
        // function in a local name are not kept.
        if (!name(top, is_template, is_special, const_member)) return false;
        const char end = top ? 0 : 'E';
        // Nothing after the name means there is no parameter list, so the name alone is the
        // result.
        if (*p == end || (top && *p == '.')) { // a variable
            --depth;
            return ok;
        }
        // Template functions carry their return type ahead of the parameters. Constructors and
        // destructors have none, so reading one would swallow their first parameter.
        if (is_template && !is_special) {
            // Inside a local name the runtime leaves the return type out; not worth the bookkeeping.
            if (!top) return fail();
            // "3maxIiET_S0_S0_" has written "max<int>" here. T_ appends "int" and becomes entry 1,
            // the move gives "int max<int>", and both S0_ then copy the moved range, ending in
            // "int max<int>(int, int)".
            const u32 from = len;
            if (!type()) return false;
            move_to_front(begin, from);
        }
        put("(");
        if (!parameters(end)) return false;
        put(")");
        // The mark is read at the start of the nested name but belongs after the parameters:
        // "NK3Foo3getEv" gives "Foo::get() const".
        if (const_member) put(" const");
        --depth;
        return ok;
    }

    // " [clone .cold]" and the like after the name.
    bool clones() {
        while (*p == '.') {
            const char *start = p++;
            while ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || *p == '_')
                ++p;
            // Numbers stay with the word before them, so ".constprop.0.cold" becomes " [clone
            // .constprop.0] [clone .cold]".
            while (*p == '.' && p[1] >= '0' && p[1] <= '9') {
                ++p;
                while (*p >= '0' && *p <= '9')
                    ++p;
            }
            if (p == start + 1) return fail();
            put(" [clone ");
            put(start, u32(p - start));
            put("]");
        }
        // Input left over here fails the whole name, even though its text has been written.
        return *p == 0 ? ok : fail();
    }

    bool special() {
        static const struct {
            const char *code;
            const char *text;
        } prefixes[] = {
            {"TV", "vtable for "}, {"TI", "typeinfo for "},       {"TS", "typeinfo name for "},
            {"TT", "VTT for "},    {"GV", "guard variable for "},
        };
        for (const auto &s : prefixes) {
            if (p[0] != s.code[0] || p[1] != s.code[1]) continue;
            p += 2;
            put(s.text);
            // A guard belongs to a variable, so a name follows. The other prefixes are followed by
            // a type.
            if (s.code[0] == 'G') {
                bool t, sp, c;
                return name(false, t, sp, c);
            }
            return type();
        }
        if (p[0] == 'T' && p[1] == 'h') {
            p += 2;
            // The offset and its sign are only stepped over: "Thn16_N3Foo3barEv" gives
            // "non-virtual thunk to Foo::bar()".
            if (*p == 'n') ++p;
            u64 offset;
            if (!number(offset) || *p++ != '_') return fail();
            put("non-virtual thunk to ");
            return encoding(true);
        }
        return fail();
    }
};

} // namespace

// After a false result `out` may hold partial text, or be untouched when the first check failed,
// so callers must not show it.
bool demangle(const char *mangled, char *out, u32 size) {
    if (!mangled || size == 0 || strncmp(mangled, "_Z", 2) != 0) return false;
    Demangler d(mangled + 2, out, size);
    out[0] = 0;
    // T followed by an underscore or a digit would be a template parameter, so it is not taken as
    // a special prefix.
    const bool special = (d.p[0] == 'T' && d.p[1] != '_' && !(d.p[1] >= '0' && d.p[1] <= '9')) ||
                         (d.p[0] == 'G' && d.p[1] == 'V');
    if (special ? !d.special() : !d.encoding(true)) return false;
    return d.clones();
}

} // namespace tarrowen::os
