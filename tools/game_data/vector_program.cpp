/*
 * Turns lines of instruction text into the words of a vector program. The source entry point
 * gathers the strings of a `code` list and hands them to the assembler, which reads each line
 * through a cursor into operands and then appends the opcode and the operands' words. Along the
 * way the program collects its register count and the places of its named constants. Errors travel
 * back as text that starts with the line's number, and the entry point uses that number to point
 * at the list element.
 */
#include "game_data/vector_program.h"

#include "foundation/utility/id_string.h"
#include "foundation/utility/vector_language.h"
#include "game_data/source_file.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace game_data {

using namespace tarrowen;

// Named, not anonymous: the folder builds in unity batches.
namespace vector_program_text {

// The position is the operation's number in the opcode, so reordering the names changes the
// encoding. The assembler's loops spell out the lengths of both tables.
const char *const BINARY[] = {"add", "sub", "mul", "div", "dot", "cross", "select"};
// Unary instructions: the register form's opcode; the constant form's is one more.
const struct {
    const char *name;
    u32 opcode;
} UNARY[] = {{"normalize", 28}, {"move", 30}, {"sin", 32}};
const u32 RANDOM = 34;

// `reg` counts only when `constant` is false. A named constant keeps its four values at zero, and
// these still take up their words in the code.
struct Operand {
    bool constant = false;
    u32 reg = 0;
    float value[4] = {};
    std::string name; // a named constant's
};

// A cursor over one line. It keeps references, so the text and the stream names must outlive it;
// `error` has meaning only after a call returned false.
struct Line {
    const std::string &text;
    size_t at = 0;
    const std::vector<std::string> &streams;
    std::string error;

    void skip_space() {
        while (at < text.size() && isspace(static_cast<unsigned char>(text[at])))
            ++at;
    }
    bool done() {
        skip_space();
        return at >= text.size();
    }
    // Empty when the next character is no letter, digit or underscore; the cursor then stays on
    // that character.
    std::string word() {
        skip_space();
        const size_t start = at;
        while (at < text.size() && (isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_'))
            ++at;
        return text.substr(start, at - start);
    }
    bool expect(char c) {
        skip_space();
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        error = std::string("`") + c + "` expected";
        return false;
    }
    bool number(float &out) {
        skip_space();
        const char *begin = text.c_str() + at;
        char *end = nullptr;
        // strtof stops at the string's terminating null, so it cannot run past the line; an
        // unmoved `end` means that no number was there.
        out = strtof(begin, &end);
        if (end == begin) {
            error = "a number expected";
            return false;
        }
        at += size_t(end - begin);
        return true;
    }
    // A register by its number or stream name; false when the word is neither.
    bool register_named(const std::string &w, u32 &reg) {
        // A stream's index is its register: with "position" and "result", `result` is register 1.
        // Streams are tried first, so one called r5 would hide the numbered register.
        for (size_t i = 0; i < streams.size(); ++i)
            if (w == streams[i]) {
                reg = u32(i);
                return true;
            }
        if (w.size() < 2 || w[0] != 'r') return false;
        for (size_t i = 1; i < w.size(); ++i)
            if (!isdigit(static_cast<unsigned char>(w[i]))) return false;
        // Two digits at most: r64 passes here and meets the range check in operand(), while r100
        // counts as a name.
        if (w.size() > 3) return false;
        reg = u32(atoi(w.c_str() + 1));
        return true;
    }
    // Reads four numbers in brackets, one bare number, or a word. A word that is no register
    // becomes a named constant, which only a source operand may be.
    bool operand(Operand &o, bool destination) {
        skip_space();
        if (at < text.size() && text[at] == '[') {
            ++at;
            o.constant = true;
            for (u32 k = 0; k < 4; ++k)
                if ((k && !expect(',')) || !number(o.value[k])) {
                    // "[1, 2]" fails on the missing comma after the 2; this message tells more
                    // than the one from expect().
                    if (error == "`,` expected") error = "a constant of four numbers expected";
                    return false;
                }
            if (!expect(']')) return false;
        } else if (at < text.size() && (isdigit(static_cast<unsigned char>(text[at])) || text[at] == '-' ||
                                        text[at] == '.' || text[at] == '+')) {
            o.constant = true;
            if (!number(o.value[0])) return false;
            // A bare number fills all four components: 0.5 stands for [0.5, 0.5, 0.5, 0.5].
            o.value[1] = o.value[2] = o.value[3] = o.value[0];
        } else {
            const std::string w = word();
            if (w.empty()) {
                error = "an operand expected";
                return false;
            }
            if (!register_named(w, o.reg)) {
                o.constant = true;
                o.name = w;
            }
        }
        if (destination && o.constant) {
            error = "the destination `" + (o.name.empty() ? std::string("constant") : o.name) +
                    "` is no register (r0 to r63 or a stream)";
            return false;
        }
        if (!o.constant && o.reg >= vector_language::MAX_REGISTERS) {
            error = "register r" + std::to_string(o.reg) + " is past r63";
            return false;
        }
        return true;
    }
};

// Appends one word for a register or four for a constant, and keeps the register count one above
// the highest register used.
void emit(VectorProgram &p, const Operand &o) {
    if (!o.constant) {
        p.code.push_back(o.reg);
        if (o.reg + 1 > p.register_count) p.register_count = o.reg + 1;
        return;
    }
    // The offset is in bytes from the start of the code and must be taken before the values are
    // pushed. In a program that starts with "add result, result, strength" three words come first,
    // so it is 12.
    if (!o.name.empty()) p.constants.push_back({IdString32(o.name.c_str()).id(), u32(4 * p.code.size())});
    for (float v : o.value) {
        u32 w;
        memcpy(&w, &v, 4);
        p.code.push_back(w);
    }
}

} // namespace vector_program_text

using namespace vector_program_text;

// Stops at the first bad line and returns false, with `out` holding the lines before it. The
// streams' registers count even if no line uses them.
bool assemble_vector_program(const std::vector<std::string> &lines, const std::vector<std::string> &streams,
                             VectorProgram &out, std::string &error) {
    out = VectorProgram();
    out.register_count = u32(streams.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        Line line{lines[i], 0, streams, {}};
        const auto failed = [&](const std::string &why) {
            error = "line " + std::to_string(i + 1) + ": " + why;
            return false;
        };
        // Blank lines add no code but keep their number, so errors still match the caller's list.
        if (line.done()) continue;
        const std::string name = line.word();
        int binary = -1, unary = -1;
        for (int k = 0; k < 7; ++k)
            if (name == BINARY[k]) binary = k;
        for (int k = 0; k < 3; ++k)
            if (name == UNARY[k].name) unary = k;
        if (binary < 0 && unary < 0 && name != "random")
            return failed("`" + name +
                          "` is no instruction (add, sub, mul, div, dot, cross, select, normalize, "
                          "move, sin, random)");
        Operand d, a, b;
        if (!line.operand(d, true)) return failed(line.error);
        if (binary >= 0 || unary >= 0) {
            if (!line.expect(',') || !line.operand(a, false)) return failed(line.error);
        }
        if (binary >= 0 && (!line.expect(',') || !line.operand(b, false))) return failed(line.error);
        if (!line.done()) return failed("more after the instruction's operands");
        // A constant first operand adds 2 and a constant second adds 1: `mul` of two constants is
        // 2 * 4 + 2 + 1 = 11. The opcode precedes its operands yet depends on their kinds, so the
        // whole line is parsed before anything is emitted.
        if (binary >= 0)
            out.code.push_back(u32(binary) * 4 + (a.constant ? 2u : 0u) + (b.constant ? 1u : 0u));
        else if (unary >= 0)
            out.code.push_back(UNARY[unary].opcode + (a.constant ? 1u : 0u));
        else
            out.code.push_back(RANDOM);
        emit(out, d);
        if (binary >= 0 || unary >= 0) emit(out, a);
        if (binary >= 0) emit(out, b);
    }
    out.code.push_back(vector_language::OPCODE_END);
    return true;
}

VectorProgram assemble_source_code(const SourceFile &f, const ConfigValue &holder,
                                   const std::vector<std::string> &streams, const std::string &owner) {
    const ConfigValue &code = f.list(holder, "code", owner, false);
    std::vector<std::string> lines;
    for (u32 k = 0; k < code.size(); ++k) {
        if (code.element(k).type() != ConfigValue::STRING)
            f.fail(code.element(k), owner + ": a line of `code` is not a string");
        lines.push_back(code.element(k).c_str());
    }
    VectorProgram p;
    std::string error;
    if (!assemble_vector_program(lines, streams, p, error)) {
        unsigned at = 0;
        const ConfigValue *place = &SourceFile::place(holder, "code");
        if (sscanf(error.c_str(), "line %u", &at) == 1 && at >= 1 && at <= code.size())
            place = &code.element(at - 1);
        // Cuts the "line N: " prefix, since the place already tells which line it is.
        f.fail(*place, owner + "'s code does not assemble: " + error.substr(error.find(": ") + 2));
    }
    return p;
}

} // namespace game_data
