// A "slug" glyph font from a .glyph_font source:
//   font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"   (or a path beside the source)
//   ranges = [[32, 126], [160, 255]]                 code points, first and last, ascending
//   ligatures = [{ sequence = [102, 105] result = 64257 features = 2 }]
//                                                    code points; features default 2 (standard)
//   substitutions = [{ from = 97 to = 945 features = 1 form = 0 }]
// The TrueType file itself is no resource of the game (game_writer.cpp leaves .ttf files out).

#include "game_data/game_sources.h"
#include "glyph_font/glyph_font_compiler.h"

#include <filesystem>

namespace game_data {

namespace {

// Reads a ranged whole number or fails at the value's own place in the source. The type is tested
// first, then the sign, so the conversion to unsigned meets no negative number; both ends of 0 to
// `most` are accepted.
tarrowen::u32 whole(const SourceFile &f, const ConfigValue &v, const std::string &what, tarrowen::u32 most) {
    if (v.type() != ConfigValue::INTEGER || v.to_integer() < 0 || tarrowen::u32(v.to_integer()) > most)
        f.fail(v, what + " is not a whole number from 0 to " + std::to_string(most));
    return tarrowen::u32(v.to_integer());
}

// Reads an optional or required number member through `whole`. A missing required member fails at
// the object, there being no value to point at, so for those callers the `fallback` of 0 is never
// used. The fallback itself is not held to `most`.
tarrowen::u32 member(const SourceFile &f, const ConfigValue &object, const char *key,
                     const std::string &owner, tarrowen::u32 most, tarrowen::u32 fallback, bool required) {
    const ConfigValue &v = object.get(key);
    if (v.is_nil()) {
        if (required) f.fail(object, owner + " has no `" + key + "`");
        return fallback;
    }
    return whole(f, v, owner + ": `" + key + "`", most);
}

const tarrowen::u32 MAX_CODE_POINT = 0x10FFFF;

} // namespace

// Checks the source into a `glyph_font::FontInput`, then hands it to the font compiler. The root
// and the ligature and substitution entries refuse unknown members, and the first problem found
// ends the run.
std::string compile_glyph_font(const SourceFile &f, const std::string &folder) {
    const ConfigValue &root = f.root();
    f.only(root, "the glyph font", {"font", "ranges", "ligatures", "substitutions"});
    glyph_font::FontInput input;
    const std::filesystem::path font = f.text(root, "font", "the glyph font", "\"<TrueType file>\"");
    // A relative font path is resolved against the source's folder, not the directory the tool
    // runs in.
    input.font_path = (font.is_absolute() ? font : std::filesystem::path(folder) / font).string();

    const ConfigValue &ranges = f.list(root, "ranges", "the glyph font", false);
    if (!ranges.size()) f.fail(root, "the glyph font has no `ranges` (expected ranges = [[32, 126], ...])");
    for (tarrowen::u32 i = 0; i < ranges.size(); ++i) {
        const ConfigValue &r = ranges.element(i);
        if (r.size() != 2) f.fail(r, "a range is not [<first code point>, <last code point>]");
        const glyph_font::CodePointRange range = {
            whole(f, r.element(0), "a range's first code point", MAX_CODE_POINT),
            whole(f, r.element(1), "a range's last code point", MAX_CODE_POINT)};
        if (range.first > range.last) f.fail(r, "a range ends before it starts");
        // The ranges may touch but not overlap: after [32, 126] a range from 127 passes, while one
        // from 126 fails, since 126 <= 126. This also keeps a code point from being asked for
        // twice.
        if (!input.ranges.empty() && range.first <= input.ranges.back().last)
            f.fail(r, "the ranges are not in ascending order (each starts after the one before ends)");
        input.ranges.push_back(range);
    }

    const ConfigValue &ligatures = f.list(root, "ligatures", "the glyph font");
    for (tarrowen::u32 i = 0; i < ligatures.size(); ++i) {
        const ConfigValue &l = ligatures.element(i);
        f.only(l, "a ligature", {"sequence", "result", "features"});
        const ConfigValue &sequence = f.list(l, "sequence", "a ligature", false);
        if (sequence.size() < 2 || sequence.size() > 255)
            f.fail(SourceFile::place(l, "sequence"), "a ligature's `sequence` is not 2 to 255 code points");
        glyph_font::Ligature ligature;
        // The first code point is held apart from the rest: [102, 105] becomes `first` 102 and
        // `following` {105}, which the minimum of two keeps from being empty.
        ligature.first = whole(f, sequence.element(0), "a ligature's code point", MAX_CODE_POINT);
        for (tarrowen::u32 k = 1; k < sequence.size(); ++k)
            ligature.following.push_back(
                whole(f, sequence.element(k), "a ligature's code point", MAX_CODE_POINT));
        ligature.result = member(f, l, "result", "a ligature", MAX_CODE_POINT, 0, true);
        // Ligature features are held to 16 bits, the width `GlyphFontWriter::Sequence` gives them.
        ligature.features =
            member(f, l, "features", "a ligature", 0xFFFF, glyph_font::DEFAULT_LIGATURE_FEATURES, false);
        // The compiler is handed no `SourceFile`, so each entry carries its place as text.
        ligature.where = f.name() + ": line " + std::to_string(f.line(l));
        input.ligatures.push_back(ligature);
    }

    const ConfigValue &substitutions = f.list(root, "substitutions", "the glyph font");
    for (tarrowen::u32 i = 0; i < substitutions.size(); ++i) {
        const ConfigValue &s = substitutions.element(i);
        f.only(s, "a substitution", {"from", "to", "features", "form"});
        glyph_font::Substitution substitution;
        substitution.code_point = member(f, s, "from", "a substitution", MAX_CODE_POINT, 0, true);
        substitution.replacement = member(f, s, "to", "a substitution", MAX_CODE_POINT, 0, true);
        // Unlike a ligature's, these features have no default and may use 24 bits.
        substitution.features = member(f, s, "features", "a substitution", 0xFFFFFF, 0, true);
        substitution.form = member(f, s, "form", "a substitution", 255, 0, false);
        substitution.where = f.name() + ": line " + std::to_string(f.line(s));
        input.substitutions.push_back(substitution);
    }

    std::string error;
    const std::vector<tarrowen::u8> bytes = glyph_font::compile(input, error);
    // An empty result is the compiler's sign of failure, with the reason in `error`.
    if (bytes.empty()) throw SourceError{f.name() + ": " + error};
    return std::string(bytes.begin(), bytes.end());
}

} // namespace game_data
