/*
 * Checks how one IRC line is split into prefix, command and parameters, and how a stream of
 * received chunks is cut back into lines. The parser cases compare each field through strings
 * built from pointer and length. The buffer tests push chunks through a callback that collects
 * finished lines, so both the content and the number of lines handed on can be compared.
 */
#include "application/services/irc_line.h"
#include "application/services/irc_line_buffer.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace tarrowen;

namespace {

std::string str(IrcText t) {
    return std::string(t.text, t.length);
}

std::vector<std::string> parameters(const IrcLine &l) {
    std::vector<std::string> out;
    for (u32 i = 0; i < l.parameter_count; ++i)
        out.push_back(str(l.parameters[i]));
    return out;
}

// The lambda captures nothing and reaches the result vector through the user pointer. It copies
// the text at once, so the lines stay valid whatever the buffer does with its storage on the next
// feed.
std::vector<std::string> feed_all(IrcLineBuffer &buffer, const std::vector<std::string> &receives) {
    std::vector<std::string> lines;
    for (const std::string &r : receives)
        buffer.feed(
            r.data(), u32(r.size()),
            [](void *user, const char *text, u32 length) {
                static_cast<std::vector<std::string> *>(user)->emplace_back(text, length);
            },
            &lines);
    return lines;
}

} // namespace

// In `cmd a  b :` the double space adds no empty parameter, but the bare colon at the end does. A
// prefix without `!` or `@` leaves nick, user and host all empty.
TEST(IrcLine, SplitsPrefixCommandAndParametersAsTheDispatchNumbersThem) {
    struct Case {
        std::string line;
        std::string nick, user, host, command;
        std::vector<std::string> parameters;
    } cases[] = {
        // With a prefix the command is parameter 0.
        {":n!u@h PRIVMSG me :hello there", "n", "u", "h", "PRIVMSG", {"PRIVMSG", "me", "hello there"}},
        {":irc.example.net 353 me = #c :a b", "", "", "", "353", {"353", "me", "=", "#c", "a b"}},
        {":n@h JOIN #c", "n", "", "h", "JOIN", {"JOIN", "#c"}},
        // Without one the command's own parameters start at 0.
        {"PING :irc.example.net", "", "", "", "PING", {"irc.example.net"}},
        {"ERROR", "", "", "", "ERROR", {}},
        {"cmd a  b :", "", "", "", "cmd", {"a", "b", ""}},
        {":only.a.prefix", "", "", "", "", {}},
        {"", "", "", "", "", {}},
    };
    for (const Case &c : cases) {
        IrcLine l;
        parse_irc_line(c.line.data(), u32(c.line.size()), l);
        EXPECT_EQ(str(l.nick), c.nick) << c.line;
        EXPECT_EQ(str(l.user), c.user) << c.line;
        EXPECT_EQ(str(l.host), c.host) << c.line;
        EXPECT_EQ(str(l.command), c.command) << c.line;
        EXPECT_EQ(parameters(l), c.parameters) << c.line;
    }
}

TEST(IrcLine, ALineOfNothingButParametersStaysWithinTheParameterTable) {
    std::string line = "X";
    // One letter plus n times two characters must fit the capacity, so the loop ends with n =
    // (capacity - 1) / 2 parameters, the densest line a buffer can deliver.
    while (line.size() + 2 <= IRC_LINE_CAPACITY)
        line += " p";
    IrcLine l;
    parse_irc_line(line.data(), u32(line.size()), l);
    EXPECT_EQ(l.parameter_count, (IRC_LINE_CAPACITY - 1) / 2);
    EXPECT_LE(l.parameter_count, u32(IRC_MAX_PARAMETERS));
}

TEST(IrcLineBuffer, KeepsALineThatAReceiveCutForTheNextReceive) {
    IrcLineBuffer buffer;
    // The cuts fall inside a word and between `\r` and `\n`; neither may end or lose a line. The
    // last `\r\n` on its own gives an empty line.
    EXPECT_EQ(feed_all(buffer, {"one\r\ntw", "o\r", "\nthree\r\n\r\n"}),
              (std::vector<std::string>{"one", "two", "three", ""}));
    EXPECT_EQ(feed_all(buffer, {"partial"}), std::vector<std::string>{});
    // Without the clear, the kept text would make the next line `partialfresh`.
    buffer.clear();
    EXPECT_EQ(feed_all(buffer, {"fresh\r\n"}), std::vector<std::string>{"fresh"});
}

TEST(IrcLineBuffer, HandsOnALineWithoutEndInPiecesOfTheCapacity) {
    IrcLineBuffer buffer;
    // Two full pieces come out for the capacity, and the remaining 10 characters wait for the line
    // end in the second chunk.
    const std::string flood(IRC_LINE_CAPACITY * 2 + 10, 'x');
    const std::vector<std::string> lines = feed_all(buffer, {flood, "\r\n"});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].size(), size_t(IRC_LINE_CAPACITY));
    EXPECT_EQ(lines[1].size(), size_t(IRC_LINE_CAPACITY));
    EXPECT_EQ(lines[2], std::string(10, 'x'));
}
