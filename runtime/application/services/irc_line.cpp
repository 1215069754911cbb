/*
 * Splits one IRC line into prefix, command and parameters without copying: each piece is a pointer
 * and length into the caller's text, so that text must outlive the IrcLine. A search that finds
 * nothing returns the end of its range, so missing parts become empty pieces.
 */
#include "application/services/irc_line.h"

#include <cstring>
#include <strings.h>

namespace tarrowen {

namespace {

IrcText piece(const char *from, const char *to) {
    return {from, u32(to - from)};
}

const char *find(const char *from, const char *end, char c) {
    const void *p = memchr(from, c, size_t(end - from));
    return p ? static_cast<const char *>(p) : end;
}

} // namespace

// The length test comes first because the piece has no terminator: it keeps strncasecmp inside the
// piece and stops PING from matching PINGS.
bool IrcText::equals_ignoring_case(const char *s) const {
    return strlen(s) == length && strncasecmp(text, s, length) == 0;
}

bool IrcText::contains(char c) const {
    return memchr(text, c, length) != nullptr;
}

void parse_irc_line(const char *text, u32 length, IrcLine &out) {
    if (length > IRC_LINE_CAPACITY) length = IRC_LINE_CAPACITY;
    const char *end = text + length;
    out.prefix = out.nick = out.user = out.host = {text, 0};
    out.parameter_count = 0;

    const char *body = text;
    if (length && text[0] == ':') {
        const char *space = find(text + 1, end, ' ');
        out.prefix = piece(text + 1, space);
        body = space < end ? space + 1 : end;
        // Without an '@' only the prefix is set; nick, user and host stay empty.
        const char *at = find(out.prefix.text, space, '@');
        if (at < space) {
            out.host = piece(at + 1, space);
            const char *bang = find(out.prefix.text, at, '!');
            out.nick = piece(out.prefix.text, bang);
            if (bang < at) out.user = piece(bang + 1, at);
        }
    }
    out.command = piece(body, find(body, end, ' '));

    // Scanning starts after the line's first space, so `:a!b@c JOIN #x` gives JOIN and #x, while
    // `PING :y z` gives only `y z`.
    const char *first_space = find(text, end, ' ');
    for (const char *at = first_space < end ? first_space + 1 : end; at < end;) {
        if (*at == ' ') {
            ++at; // runs of spaces separate like one
            continue;
        }
        if (*at == ':') {
            out.parameters[out.parameter_count++] = piece(at + 1, end);
            break;
        }
        const char *stop = find(at, end, ' ');
        out.parameters[out.parameter_count++] = piece(at, stop);
        at = stop;
    }
}

} // namespace tarrowen
