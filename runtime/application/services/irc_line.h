#pragma once

#include "foundation/types.h"

namespace tarrowen {

enum : u32 {
    IRC_LINE_CAPACITY = 4096,
    // Every parameter takes at least one character and one space.
    IRC_MAX_PARAMETERS = IRC_LINE_CAPACITY / 2 + 1,
};

// A piece of a received line; not terminated.
struct IrcText {
    const char *text;
    u32 length;

    // Commands compare without regard to case.
    bool equals_ignoring_case(const char *s) const;
    bool contains(char c) const;
};

// One received line taken apart. Every text points into the line it was parsed from. For a line
// with a prefix the command is parameter 0; without one the command's own parameters start at 0.
struct IrcLine {
    IrcText prefix, nick, user, host;
    IrcText command;
    u32 parameter_count;
    IrcText parameters[IRC_MAX_PARAMETERS];
};

// Parses a line given without its line end; bytes past IRC_LINE_CAPACITY are ignored.
void parse_irc_line(const char *text, u32 length, IrcLine &out);

} // namespace tarrowen
