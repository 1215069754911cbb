/*
 * Carries out the "{#name(arguments); ...}" groups embedded in a text by editing a TextStyle in
 * place. apply_format_directives scans the text for groups and hands each to
 * parse_format_directives, which walks its directives with one DirectiveReader whose position is
 * the only parsing state. Each name is looked up in a constant table; its row says how to read the
 * arguments, which permission bit the style needs and which changes to report. A directive is
 * applied as soon as its closing bracket is read, so those in front of a malformed one stay in
 * effect.
 */
#include "application/gui/format_directives.h"

#include "application/gui/directive_reader.h"

#include <cstring>

namespace tarrowen {

namespace {

// The shape of a directive's arguments, which picks the branch of read_directive_arguments.
// Several kinds share a shape, so parsing stays separate from applying.
enum DirectiveArguments : u8 {
    ARGUMENTS_NONE,
    ARGUMENTS_COLOR, // u, u, u [, u]
    ARGUMENTS_BOOL,
    ARGUMENTS_FLOAT,
    ARGUMENTS_FLOAT_PAIR,
    ARGUMENTS_ONE_OR_TWO_FLOATS,
    ARGUMENTS_UNSIGNED,
    ARGUMENTS_SIGNED,
};

enum DirectiveKind : u8 {
    DIRECTIVE_COLOR,
    DIRECTIVE_COLOR2,
    DIRECTIVE_EFFECT_COLOR,
    DIRECTIVE_EFFECT_COLOR2,
    DIRECTIVE_GCOORD,
    DIRECTIVE_EFFECT_GCOORD,
    DIRECTIVE_GRAD,
    DIRECTIVE_EFFECT_GRAD,
    DIRECTIVE_SIZE,
    DIRECTIVE_STRETCH,
    DIRECTIVE_TRACK,
    DIRECTIVE_SKEW,
    DIRECTIVE_SCALE,
    DIRECTIVE_OFFSET,
    DIRECTIVE_LEAD,
    DIRECTIVE_ALIGN,
    DIRECTIVE_LAYOUT_OFF_WHEN_FALSE, // kern, mark, seq, alt: a layout flag set by false
    DIRECTIVE_LIGATURE,
    DIRECTIVE_STYLE,
    DIRECTIVE_FEATURE,
    DIRECTIVE_UNDER,
    DIRECTIVE_STRIKE,
    DIRECTIVE_SCRIPT,
    DIRECTIVE_GRID,
    DIRECTIVE_RESET,
};

// A new directive that fits an existing kind needs a row alone; a new kind also needs a case in
// apply_directive, or it ends at the final false and has no effect.
struct Directive {
    const char *name;
    DirectiveKind kind;
    DirectiveArguments arguments;
    u32 allowed; // 0: always
    u32 value;   // the flag, feature or alignment the kind sets
    u32 clears;  // features that setting it clears
    u8 changes;
};

const u8 LAYOUT_CHANGE = TEXT_CHANGE_BREAKS_KERNING | TEXT_CHANGE_BREAKS_MARKS;
const u8 ALL_CHANGES = TEXT_CHANGE_COLOR | LAYOUT_CHANGE;

// Features that exclude each other name their rivals' bits in the clears column: the four script
// features share 0xF00000, so sub, 0x100000, clears the other three, 0xE00000. Rows are matched by
// whole name, so "color" in front of "color2" does not hide it.
const Directive DIRECTIVES[] = {
    {"color", DIRECTIVE_COLOR, ARGUMENTS_COLOR, 0x40, 0, 0, TEXT_CHANGE_COLOR},
    {"color2", DIRECTIVE_COLOR2, ARGUMENTS_COLOR, 0x40, 0, 0, TEXT_CHANGE_COLOR},
    {"gcoord", DIRECTIVE_GCOORD, ARGUMENTS_FLOAT_PAIR, 0x80, 0, 0, TEXT_CHANGE_COLOR},
    {"grad", DIRECTIVE_GRAD, ARGUMENTS_BOOL, 0x80, 0, 0, TEXT_CHANGE_COLOR},
    {"size", DIRECTIVE_SIZE, ARGUMENTS_FLOAT, 0x1, 0, 0, ALL_CHANGES},
    {"stretch", DIRECTIVE_STRETCH, ARGUMENTS_FLOAT, 0x2, 0, 0, LAYOUT_CHANGE},
    {"track", DIRECTIVE_TRACK, ARGUMENTS_FLOAT, 0x4, 0, 0, 0},
    {"skew", DIRECTIVE_SKEW, ARGUMENTS_FLOAT, 0x8, 0, 0, ALL_CHANGES},
    {"scale", DIRECTIVE_SCALE, ARGUMENTS_ONE_OR_TWO_FLOATS, 0x10, 0, 0, LAYOUT_CHANGE},
    {"offset", DIRECTIVE_OFFSET, ARGUMENTS_FLOAT_PAIR, 0x20, 0, 0, LAYOUT_CHANGE},
    {"lead", DIRECTIVE_LEAD, ARGUMENTS_FLOAT, 0x100, 0, 0, 0},
    {"left", DIRECTIVE_ALIGN, ARGUMENTS_NONE, 0x200, TextStyle::LEFT, 0, 0},
    {"right", DIRECTIVE_ALIGN, ARGUMENTS_NONE, 0x200, TextStyle::RIGHT, 0, 0},
    {"center", DIRECTIVE_ALIGN, ARGUMENTS_NONE, 0x200, TextStyle::CENTER, 0, 0},
    {"kern", DIRECTIVE_LAYOUT_OFF_WHEN_FALSE, ARGUMENTS_BOOL, 0x400, TextStyle::KERNING_OFF, 0,
     TEXT_CHANGE_BREAKS_KERNING},
    {"mark", DIRECTIVE_LAYOUT_OFF_WHEN_FALSE, ARGUMENTS_BOOL, 0x800, TextStyle::MARKS_OFF, 0,
     TEXT_CHANGE_BREAKS_MARKS},
    {"seq", DIRECTIVE_LAYOUT_OFF_WHEN_FALSE, ARGUMENTS_BOOL, 0x1000, TextStyle::SEQUENCES_OFF, 0, 0},
    {"comp", DIRECTIVE_LIGATURE, ARGUMENTS_BOOL, 0x1000, TextStyle::COMPOSITION, 0, 0},
    {"slig", DIRECTIVE_LIGATURE, ARGUMENTS_BOOL, 0x1000, TextStyle::STANDARD, 0, 0},
    {"rlig", DIRECTIVE_LIGATURE, ARGUMENTS_BOOL, 0x1000, TextStyle::REQUIRED, 0, 0},
    {"dlig", DIRECTIVE_LIGATURE, ARGUMENTS_BOOL, 0x1000, TextStyle::DISCRETIONARY, 0, 0},
    {"hlig", DIRECTIVE_LIGATURE, ARGUMENTS_BOOL, 0x1000, TextStyle::HISTORICAL, 0, 0},
    {"alt", DIRECTIVE_LAYOUT_OFF_WHEN_FALSE, ARGUMENTS_BOOL, 0x2000, TextStyle::ALTERNATES_OFF, 0, 0},
    {"style", DIRECTIVE_STYLE, ARGUMENTS_UNSIGNED, 0x2000, 0, 0, 0},
    {"historical", DIRECTIVE_FEATURE, ARGUMENTS_BOOL, 0x2000, 0x2, 0, 0},
    {"smallcap", DIRECTIVE_FEATURE, ARGUMENTS_BOOL, 0x2000, 0x4, 0, 0},
    {"capsmall", DIRECTIVE_FEATURE, ARGUMENTS_BOOL, 0x2000, 0x8, 0, 0},
    {"titling", DIRECTIVE_FEATURE, ARGUMENTS_BOOL, 0x2000, 0x10, 0, 0},
    {"unicase", DIRECTIVE_FEATURE, ARGUMENTS_BOOL, 0x2000, 0x20, 0, 0},
    {"caseform", DIRECTIVE_FEATURE, ARGUMENTS_BOOL, 0x2000, 0x40, 0, 0},
    {"slashzero", DIRECTIVE_FEATURE, ARGUMENTS_BOOL, 0x2000, 0x80, 0, 0},
    {"hyphenminus", DIRECTIVE_FEATURE, ARGUMENTS_BOOL, 0x2000, 0x100, 0, 0},
    {"frac", DIRECTIVE_FEATURE, ARGUMENTS_BOOL, 0x2000, 0x200, 0, 0},
    {"lining", DIRECTIVE_FEATURE, ARGUMENTS_BOOL, 0x2000, 0x10000, 0x20000, 0},
    {"oldstyle", DIRECTIVE_FEATURE, ARGUMENTS_BOOL, 0x2000, 0x20000, 0x10000, 0},
    {"tabfig", DIRECTIVE_FEATURE, ARGUMENTS_BOOL, 0x2000, 0x40000, 0x80000, 0},
    {"propfig", DIRECTIVE_FEATURE, ARGUMENTS_BOOL, 0x2000, 0x80000, 0x40000, 0},
    {"sub", DIRECTIVE_FEATURE, ARGUMENTS_BOOL, 0x2000, 0x100000, 0xE00000, 0},
    {"sup", DIRECTIVE_FEATURE, ARGUMENTS_BOOL, 0x2000, 0x200000, 0xD00000, 0},
    {"inf", DIRECTIVE_FEATURE, ARGUMENTS_BOOL, 0x2000, 0x400000, 0xB00000, 0},
    {"ord", DIRECTIVE_FEATURE, ARGUMENTS_BOOL, 0x2000, 0x800000, 0x700000, 0},
    {"under", DIRECTIVE_UNDER, ARGUMENTS_BOOL, 0x4000, 0, 0, 0},
    {"strike", DIRECTIVE_STRIKE, ARGUMENTS_BOOL, 0x4000, 0, 0, 0},
    {"script", DIRECTIVE_SCRIPT, ARGUMENTS_SIGNED, 0x8000, 0, 0, 0},
    {"grid", DIRECTIVE_GRID, ARGUMENTS_BOOL, 0x10000, TextStyle::GRID, 0, TEXT_CHANGE_BREAKS_KERNING},
    {"reset", DIRECTIVE_RESET, ARGUMENTS_NONE, 0, 0, 0, ALL_CHANGES},
};

// After "effect_": the effect's own colour and gradient fields.
const Directive EFFECT_DIRECTIVES[] = {
    {"color", DIRECTIVE_EFFECT_COLOR, ARGUMENTS_COLOR, 0x40, 0, 0, TEXT_CHANGE_COLOR},
    {"color2", DIRECTIVE_EFFECT_COLOR2, ARGUMENTS_COLOR, 0x40, 0, 0, TEXT_CHANGE_COLOR},
    {"gcoord", DIRECTIVE_EFFECT_GCOORD, ARGUMENTS_FLOAT_PAIR, 0x80, 0, 0, TEXT_CHANGE_COLOR},
    {"grad", DIRECTIVE_EFFECT_GRAD, ARGUMENTS_BOOL, 0x80, 0, 0, TEXT_CHANGE_COLOR},
};

// The name points into the text and has no terminating zero, so lengths are compared first; memcmp
// then stays inside both strings. The match is case-sensitive, and null means no such name.
template <size_t N> const Directive *find_directive(const Directive (&table)[N], const u8 *name, u32 length) {
    for (const Directive &d : table)
        if (strlen(d.name) == length && memcmp(d.name, name, length) == 0) return &d;
    return nullptr;
}

// An "effect_" name is looked up in the effect table without falling back: "effect_color" finds
// "color" there, "effect_size" finds nothing. A bare "effect_" is not longer than the prefix and
// goes to the main table, which has no such row.
const Directive *directive_named(const u8 *name, u32 length) {
    const u32 prefix = 7;
    if (length > prefix && memcmp(name, "effect_", prefix) == 0)
        return find_directive(EFFECT_DIRECTIVES, name + prefix, length - prefix);
    return find_directive(DIRECTIVES, name, length);
}

// Fields for all argument shapes side by side. read_directive_arguments fills those of its shape;
// the rest keep the zeros parse_directive gave them.
struct DirectiveValues {
    u32 unsigned_values[4];
    u32 count;
    float floats[2];
    bool boolean;
    i32 signed_value;
};

// Arguments, each between optional blanks, separated by ",".
bool comma(DirectiveReader &r) {
    r.skip_blanks();
    if (!r.take(',')) return false;
    r.skip_blanks();
    return true;
}

// Reads what stands between the brackets, leaving the closing one to parse_directive. False means
// malformed, which abandons the group; whether a well-formed value suits the directive is left to
// apply_directive.
bool read_directive_arguments(DirectiveReader &r, DirectiveArguments kind, DirectiveValues &v) {
    switch (kind) {
    case ARGUMENTS_NONE:
        return true;
    case ARGUMENTS_COLOR:
        // The optional fourth component starts at 255, so color(10, 20, 30) gives 10, 20, 30, 255.
        v.unsigned_values[3] = 255;
        for (v.count = 0; v.count < 3; ++v.count)
            if ((v.count && !comma(r)) || !r.unsigned_integer(v.unsigned_values[v.count])) return false;
        r.skip_blanks();
        // The comma is peeked at first, since its absence is allowed here; once present, a number
        // must follow, so color(1, 2, 3,) is malformed.
        if (r.peek() == ',') return comma(r) && r.unsigned_integer(v.unsigned_values[3]);
        return true;
    case ARGUMENTS_BOOL:
        return r.boolean(v.boolean);
    case ARGUMENTS_FLOAT:
        return r.real(v.floats[0]);
    case ARGUMENTS_FLOAT_PAIR:
        return r.real(v.floats[0]) && comma(r) && r.real(v.floats[1]);
    case ARGUMENTS_ONE_OR_TWO_FLOATS:
        if (!r.real(v.floats[0])) return false;
        v.floats[1] = v.floats[0];
        r.skip_blanks();
        if (r.peek() == ',') return comma(r) && r.real(v.floats[1]);
        return true;
    case ARGUMENTS_UNSIGNED:
        return r.unsigned_integer(v.unsigned_values[0]);
    case ARGUMENTS_SIGNED:
        return r.signed_integer(v.signed_value);
    }
    return false;
}

// Colours apply only when every component is a byte.
bool set_color(u8 (&color)[4], const DirectiveValues &v) {
    // All four are tested before the first is written, so color(256, 0, 0) leaves the old colour
    // whole. The directive then has no effect, but the group goes on.
    for (u32 value : v.unsigned_values)
        if (value > 255) return false;
    for (u32 i = 0; i < 4; ++i)
        color[i] = u8(v.unsigned_values[i]);
    return true;
}

void set_bit(u32 &word, u32 bit, bool on) {
    word = on ? word | bit : word & ~bit;
}

// Sub- and superscript steps: the table's scale to the power of the step, its offset times the
// sum of the powers below it.
void apply_script(const GlyphFontHeader *header, i32 step, TextStyle &style) {
    // Step 0 restores unit scale and zero offset, even without a font.
    if (step == 0) {
        style.scale[0] = style.scale[1] = 1.0f;
        style.offset[0] = style.offset[1] = 0.0f;
        return;
    }
    // Widened before negating, because the negative of the lowest i32 does not fit in an i32.
    const i64 steps = step < 0 ? -i64(step) : step;
    if (steps > 3 || !header) return;
    const void *table = glyph_font_table(header, step > 0 ? GLYPH_TABLE_SUPERSCRIPT : GLYPH_TABLE_SUBSCRIPT);
    if (!table) return;
    GlyphScriptTable t;
    memcpy(&t, table, sizeof t);
    for (u32 axis = 0; axis < 2; ++axis) {
        // The sum takes the power from before each multiplication. With scale 0.5, offset 0.4 and
        // two steps, sum goes 1, 1.5 and power 0.5, 0.25, giving scale 0.25 and offset 0.6.
        float power = 1.0f, sum = 0.0f;
        for (i64 k = 0; k < steps; ++k) {
            sum += power;
            power *= t.scale[axis];
        }
        style.scale[axis] = power;
        style.offset[axis] = t.offset[axis] * sum;
    }
}

// Whether the directive took effect.
bool apply_directive(const Directive &d, const DirectiveValues &v, const GlyphFontHeader *header,
                     const TextStyle &base, TextStyle &style) {
    const u32 font_flags = header ? header->flags : 0;
    switch (d.kind) {
    case DIRECTIVE_COLOR:
        return set_color(style.color, v);
    case DIRECTIVE_COLOR2:
        return set_color(style.color2, v);
    case DIRECTIVE_EFFECT_COLOR:
        return set_color(style.effect_color, v);
    case DIRECTIVE_EFFECT_COLOR2:
        return set_color(style.effect_color2, v);
    case DIRECTIVE_GCOORD:
        memcpy(style.gradient, v.floats, sizeof v.floats);
        return true;
    case DIRECTIVE_EFFECT_GCOORD:
        memcpy(style.effect_gradient, v.floats, sizeof v.floats);
        return true;
    case DIRECTIVE_GRAD:
        style.gradient_on = v.boolean;
        return true;
    case DIRECTIVE_EFFECT_GRAD:
        style.effect_gradient_on = v.boolean;
        return true;
    case DIRECTIVE_SIZE:
        // The negated comparison refuses NaN along with zero and negative sizes.
        if (!(v.floats[0] > 0.0f)) return false;
        style.font_size = v.floats[0];
        return true;
    case DIRECTIVE_STRETCH:
        if (!(v.floats[0] > 0.0f)) return false;
        style.stretch = v.floats[0];
        return true;
    case DIRECTIVE_TRACK:
        style.tracking = v.floats[0];
        return true;
    case DIRECTIVE_SKEW:
        style.skew = v.floats[0];
        return true;
    case DIRECTIVE_SCALE:
        if (!(v.floats[0] > 0.0f && v.floats[1] > 0.0f)) return false;
        memcpy(style.scale, v.floats, sizeof v.floats);
        return true;
    case DIRECTIVE_OFFSET:
        memcpy(style.offset, v.floats, sizeof v.floats);
        return true;
    case DIRECTIVE_LEAD:
        style.leading = v.floats[0];
        return true;
    case DIRECTIVE_ALIGN:
        style.alignment = d.value;
        return true;
    case DIRECTIVE_LAYOUT_OFF_WHEN_FALSE:
        // The flags mean off, so the argument is inverted: kern(false) sets KERNING_OFF and
        // kern(true) clears it.
        set_bit(style.layout_flags, d.value, !v.boolean);
        return true;
    case DIRECTIVE_GRID:
        set_bit(style.layout_flags, d.value, v.boolean);
        return true;
    case DIRECTIVE_LIGATURE:
        set_bit(style.ligatures, d.value, v.boolean);
        return true;
    case DIRECTIVE_STYLE:
        // Numbers 1 to 20 set feature mask 1 and are stored. style(0) clears the mask and keeps
        // the last number; anything above 20 changes nothing.
        if (v.unsigned_values[0] > 20) return false;
        set_bit(style.features, 1, v.unsigned_values[0] != 0);
        if (v.unsigned_values[0]) style.stylistic_set = v.unsigned_values[0];
        return true;
    case DIRECTIVE_FEATURE:
        set_bit(style.features, d.value, v.boolean);
        // Switching on evicts the rivals, switching off does not: lining(true) turns 0x20000 into
        // 0x10000, while lining(false) leaves oldstyle set.
        if (v.boolean) style.features &= ~d.clears;
        return true;
    case DIRECTIVE_UNDER:
        // A font without the flag refuses under(false) as well as under(true), so the style's
        // underline stays as it was.
        if (!(font_flags & GlyphFontHeader::UNDERLINE)) return false;
        style.underline = v.boolean;
        return true;
    case DIRECTIVE_STRIKE:
        if (!(font_flags & GlyphFontHeader::STRIKETHROUGH)) return false;
        style.strikethrough = v.boolean;
        return true;
    case DIRECTIVE_SCRIPT:
        apply_script(header, v.signed_value, style);
        return true;
    case DIRECTIVE_RESET:
        TextStyle::restrict(header, base, style);
        return true;
    }
    return false;
}

// One name(arguments); false when it is malformed.
bool parse_directive(DirectiveReader &r, const GlyphFontHeader *header, const TextStyle &base,
                     TextStyle &style, u8 &changes) {
    const u8 *name;
    u32 length;
    if (!r.identifier(name, length)) return false;
    const Directive *d = directive_named(name, length);
    if (!d) return false;
    r.skip_blanks();
    if (!r.take('(')) return false;
    r.skip_blanks();
    DirectiveValues values = {};
    if (!read_directive_arguments(r, d->arguments, values)) return false;
    r.skip_blanks();
    // The closing bracket is required before anything is applied, so a malformed directive leaves
    // no half-made change.
    if (!r.take(')')) return false;
    // A directive the style does not allow is read but changes nothing.
    if (d->allowed && !(style.allowed_directives & d->allowed)) return true;
    // A refused value reports no change but still returns true, so the directives after it are
    // read.
    if (apply_directive(*d, values, header, base, style)) changes |= d->changes;
    return true;
}

// A failed group ends at the next "}", or with the text.
u32 skip_directive_group(const DirectiveReader &r) {
    // The search starts where reading failed, and the result counts the "}" itself: a "}" at byte
    // 9 gives 10.
    for (u32 i = r.position; i < r.end; ++i)
        if (r.text[i] == '}') return i + 1;
    return r.end;
}

} // namespace

u32 parse_format_directives(const GlyphFontHeader *header, const TextStyle &base, const char *text,
                            u32 available, TextStyle &style, u8 &changes) {
    if (available < 2 || text[0] != '{' || text[1] != '#') return 0;
    // Positions count from the "{", so the reader's position after the closing "}" is the number
    // of bytes consumed. An empty group "{#}" consumes 3 and changes nothing.
    DirectiveReader r = {reinterpret_cast<const u8 *>(text), 2, available};
    r.skip_blanks();
    if (r.take('}')) return r.position;
    for (;;) {
        if (!parse_directive(r, header, base, style, changes)) return skip_directive_group(r);
        r.skip_blanks();
        if (r.take('}')) return r.position;
        if (!r.take(';')) return skip_directive_group(r);
        r.skip_blanks();
        // A ";" may also end the list, so "{#left();}" is well formed; two in a row are not, since
        // a name must follow.
        if (r.take('}')) return r.position;
    }
}

void apply_format_directives(const GlyphFontHeader *header, const TextStyle &base, const char *text,
                             i32 count, TextStyle &style) {
    const u64 length = count < 0 ? strlen(text) : u64(count);
    const u32 end = length < ~u32(0) ? u32(length) : ~u32(0);
    // No decoding is needed to find the groups: "{" and a zero byte never sit inside a UTF-8
    // sequence, and only a zero byte decodes to code point 0.
    for (u32 at = 0; at < end && text[at];) {
        // The flag is read from the style being edited, so if a group changes it, that counts for
        // the text behind it. "{#" is tested here so that the call below consumes at least 2
        // bytes; 0 would stall the loop.
        if ((style.layout_flags & TextStyle::FORMAT_DIRECTIVES) && text[at] == '{' && end - at >= 2 &&
            text[at + 1] == '#') {
            u8 changes = 0;
            at += parse_format_directives(header, base, text + at, end - at, style, changes);
        } else {
            ++at;
        }
    }
}

} // namespace tarrowen
