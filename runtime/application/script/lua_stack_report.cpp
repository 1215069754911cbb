/*
 * Writes a Lua state's call stack, the locals of its frames and the fields of their self tables as
 * text into a string stream. Each section walks the stack levels through frame_at, from the
 * running function at level 0 outwards. The locals and self sections get their text from convert,
 * which can run script code, and put the stack top back before they return.
 */
#include "application/script/lua_stack_report.h"

#include "foundation/collection/string_stream.h"

#include <cstring>
#include <lua.hpp>

namespace tarrowen {

namespace {

enum : int {
    LISTED_LEVELS = 26, // levels listed from the top of a deep stack
    LISTED_TAIL = 25,   // levels listed from its bottom
};

// `tostring` of the value at `index`, run protected so that a failing `__tostring` gives its
// message. Leaves the result on the stack; null when it is no text.
const char *convert(lua_State *L, int index) {
    // The copy comes first because pushing the function would shift a negative index. The insert
    // then puts the function below its argument, and the protected call replaces both with one
    // value, the result or the error.
    lua_pushvalue(L, index);
    lua_getglobal(L, "tostring");
    lua_insert(L, -2);
    lua_pcall(L, 1, 1, 0);
    return lua_tostring(L, -1);
}

void append_escaped(StringStream &out, const char *text) {
    char previous = ' '; // drops a space at the start as well as repeated ones
    for (const char *p = text; *p; ++p) {
        const char c = *p;
        const char *escape = nullptr;
        switch (c) {
        case '\n':
            escape = "\\n";
            break;
        case '\t':
            escape = "\\t";
            break;
        case '\v':
            escape = "\\v";
            break;
        case '\b':
            escape = "\\b";
            break;
        case '\r':
            escape = "\\r";
            break;
        case '\f':
            escape = "\\f";
            break;
        case '\a':
            escape = "\\a";
            break;
        case '\\':
            escape = "\\\\";
            break;
        case '\'':
            escape = "\\'";
            break;
        case '"':
            escape = "\\\"";
            break;
        case ' ':
            // previous holds the raw character, so only runs of spaces shrink: three spaces become
            // one, while a space after a newline stays.
            if (previous == ' ') continue;
            break;
        default:
            break;
        }
        previous = c;
        if (escape)
            out << escape;
        else
            out << c;
    }
}

bool frame_at(lua_State *L, int level, lua_Debug &ar, const char *what) {
    return lua_getstack(L, level, &ar) && lua_getinfo(L, what, &ar);
}

} // namespace

void callstack_text(lua_State *L, StringStream &out, int first_level) {
    lua_Debug ar;
    bool shortened = false;
    for (int level = first_level; frame_at(L, level, ar, "Snl"); ++level) {
        if (!shortened && level >= LISTED_LEVELS) {
            shortened = true;
            // Counts on to the first level that does not exist. With 100 levels depth becomes 100
            // and the listing resumes at 75, which leaves 75 to 99; with 51 levels next equals
            // level and nothing is skipped.
            int depth = level;
            while (lua_getstack(L, depth, &ar))
                ++depth;
            const int next = depth - LISTED_TAIL > level ? depth - LISTED_TAIL : level;
            if (next != level) {
                out << "\n  ...\n\n";
                level = next;
            }
            // The depth count overwrote ar, so the frame to list is read again.
            frame_at(L, level, ar, "Snl");
        }

        out << "  [" << i32(level) << "] " << ar.source << ":";
        // currentline is -1 where no line is known. The lines the function was defined on then
        // stand in, and a C function has neither.
        if (ar.currentline >= 1)
            out << i32(ar.currentline) << ":";
        else if (ar.linedefined >= 1)
            out << i32(ar.linedefined) << "-" << i32(ar.lastlinedefined) << ":";

        if (ar.namewhat[0])
            out << " in function " << (ar.name ? ar.name : "?");
        else if (ar.what[0] == 'm')
            out << " in main chunk ";
        else if (ar.what[0] == 'C' || ar.what[0] == 't')
            out << " ?";
        else
            out << "in function <" << ar.short_src << ":" << i32(ar.linedefined) << ">";
        out << "\n";
    }
}

void locals_text(lua_State *L, StringStream &out, int first_level) {
    const int top = lua_gettop(L);
    lua_Debug ar;
    for (int level = first_level; level < LISTED_LEVELS; ++level) {
        if (!frame_at(L, level, ar, "S")) return;
        if (ar.what[0] == 'C') continue;

        int written = 0;
        for (int i = 1;; ++i) {
            const char *name = lua_getlocal(L, &ar, i);
            if (!name) break;
            // Names in parentheses are Lua's own, such as loop state and temporaries. Their value
            // was pushed all the same and has to be popped.
            if (name[0] == '(') {
                lua_pop(L, 1);
                continue;
            }
            // Asked before convert, which leaves its text at -1. This is how the string "5" gets
            // quotes and the number 5 gets none.
            const bool is_string = lua_type(L, -1) == LUA_TSTRING;
            const char *text = convert(L, -1);
            if (written)
                out << "; ";
            else
                out << "  [" << i32(level) << "] ";
            out << name << " = ";
            if (!text) {
                out << " nullptr ";
                if (written) out << "\n";
                lua_settop(L, top);
                return;
            }
            if (is_string) out << '"';
            append_escaped(out, text);
            if (is_string) out << '"';
            lua_settop(L, top);
            ++written;
        }
        if (written) out << "\n";
    }
    // Reached only if no level below LISTED_LEVELS was missing: a stack of 10 levels returns at
    // level 10, without the dots.
    out << "  ...\n";
}

void self_text(lua_State *L, StringStream &out, int first_level) {
    const int top = lua_gettop(L);
    lua_Debug ar;
    for (int level = first_level; frame_at(L, level, ar, "S"); ++level) {
        if (ar.what[0] == 'C') continue;

        bool found = false;
        for (int i = 1;; ++i) {
            const char *name = lua_getlocal(L, &ar, i);
            if (!name) break;
            // Leaving the loop here keeps the table on the stack for the field walk below; the
            // other locals are popped.
            if (strcmp(name, "self") == 0 && lua_istable(L, -1)) {
                found = true;
                break;
            }
            lua_pop(L, 1);
        }
        if (!found) continue;

        const int self = lua_gettop(L);
        int written = 0;
        lua_pushnil(L);
        while (lua_next(L, self)) {
            const int value = lua_gettop(L);
            if (lua_type(L, value) == LUA_TFUNCTION) {
                lua_pop(L, 1);
                continue;
            }
            if (!written) out << "  [" << i32(level) << "] ";
            // convert works on a copy of the key. lua_tostring on the key itself would turn a
            // number into a string in place and confuse lua_next.
            const char *key = convert(L, value - 1);
            if (!key) {
                out << " nullptr ";
                lua_settop(L, top);
                return;
            }
            out << key << " = ";
            const bool is_string = lua_type(L, value) == LUA_TSTRING;
            const char *text = convert(L, value);
            if (!text) {
                out << " nullptr ";
                lua_settop(L, top);
                return;
            }
            if (is_string) out << '"';
            out << text;
            if (is_string) out << '"';
            out << "; ";
            ++written;
            // Drops the value and both texts but keeps the key, from which lua_next goes on.
            lua_settop(L, value - 1);
        }
        if (written) out << "\n";
        lua_settop(L, top);
    }
}

void script_state_text(lua_State *L, StringStream &out) {
    out << "<Lua Script.Callstack>"
        << "\n";
    callstack_text(L, out, 0);
    out << "</Lua Script.Callstack>"
        << "\n"
        << "<Lua Script.Locals>"
        << "\n";
    locals_text(L, out, 0);
    out << "</Lua Script.Locals>"
        << "\n"
        << "<Lua Script.Self>"
        << "\n";
    self_text(L, out, 0);
    out << "</Lua Script.Self>"
        << "\n";
}

} // namespace tarrowen
