#pragma once

#include "foundation/collection/dynamic_string.h"

namespace tarrowen {

// What a received message is; scripts see the same numbers as constants of the `Irc` module.
enum IrcMessageKind : u32 {
    IRC_PRIVATE_MSG = 0, // a: sender nick, b: target, c: text
    IRC_CHANNEL_MSG = 1, // as private, to a target with a '#'
    IRC_SYSTEM_MSG = 2,  // a, b, c: parameters 1 to 3
    IRC_JOIN_MSG = 3,    // a: nick, b: channel, c: " joined "
    IRC_LEAVE_MSG = 4,   // a: nick, b: channel, c: " left "
    IRC_NAMES_MSG = 5,   // a: own nick, b: channel, c: the names
    IRC_LIST_MSG = 6,    // a: own nick; a channel entry or the end of the list
    IRC_PARTY_MSG = 7,   // never produced
};

struct IrcMessage {
    explicit IrcMessage(Allocator &allocator) : kind(0), a(allocator), b(allocator), c(allocator) {}

    u32 kind;
    DynamicString a, b, c;
};

} // namespace tarrowen
