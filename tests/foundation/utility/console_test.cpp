#include "foundation/os/console_terminal.h"
#include "foundation/utility/console.h"
#include "support/pseudo_terminal.h"
#include "support/test_allocator.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace tarrowen;
using tarrowen::test::TestAllocator;

namespace {

// The console on a pseudo terminal that the test types on.
struct TerminalFixture : ::testing::Test {
    tarrowen::test::PseudoTerminal pty;
    TestAllocator allocator;

    void SetUp() override {
        ASSERT_TRUE(pty.open());
        console::create_console(allocator, false);
        CommandWindow::open("Commands");
        drain(); // the title sequence
    }
    void TearDown() override {
        console::destroy_console(allocator);
        pty.close();
    }

    void type(const std::string &keys) {
        ASSERT_TRUE(pty.type(keys));
        CommandWindow::update();
    }
    std::string drain() { return pty.drain(); }
    std::string line() {
        char out[COMMAND_WINDOW_LINE_SIZE];
        u32 n = CommandWindow::read_line(out);
        return std::string(out, n);
    }
};

} // namespace

TEST_F(TerminalFixture, TypedLinesAreEchoedAndTakenOneByOne) {
    type("abc");
    EXPECT_EQ(line(), ""); // no line is complete yet
    type("\r\rnext\r");
    // The echoed line feed reaches the screen as the terminal shows it: with a carriage return.
    EXPECT_EQ(drain(), "abc\r\r\n\r\r\nnext\r\r\n");
    EXPECT_EQ(line(), "abc");
    EXPECT_EQ(line(), ""); // the empty line is consumed
    EXPECT_EQ(console::command_window()->input_length, 5u);
    EXPECT_EQ(line(), "next");
    EXPECT_EQ(console::command_window()->input_length, 0u);
}

TEST_F(TerminalFixture, BackspaceEscapeAndWideCharacters) {
    type("ab\x7f");
    EXPECT_EQ(drain(), "ab\b \b");
    type("\x1b[A\x1b"); // a cursor key's sequence and a lone escape
    type("\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\r");
    drain();
    // Each unit is encoded on its own: the pair of U+1F600 becomes two three-byte sequences.
    EXPECT_EQ(line(), "a\xc3\xa9\xe2\x82\xac\xed\xa0\xbd\xed\xb8\x80");
}

TEST_F(TerminalFixture, FullInputIgnoresKeysAndLongLinesAreCut) {
    for (int i = 0; i < 4; ++i)
        type(std::string(100, 'x'));
    EXPECT_EQ(console::command_window()->input_length, 256u);
    type("\r"); // ignored too: the input is full
    EXPECT_EQ(line(), "");
    type("\x7f\r");
    // 252 bytes: encoding stops when fewer than 5 of the 256 remain.
    EXPECT_EQ(line(), std::string(252, 'x'));
    EXPECT_EQ(console::command_window()->input_length, 0u);
}

TEST_F(TerminalFixture, PrintWritesText) {
    CommandWindow::print("hello \xc3\xa9\n");
    EXPECT_EQ(drain(), "hello \xc3\xa9\r\n"); // the terminal adds the carriage return
}

TEST(Console, CloseRequestInTheFrameLoopOnlySetsTheFlag) {
    pid_t pid = fork();
    if (pid == 0) {
        TestAllocator a;
        console::create_console(a, true);
        os::set_close_requests_deferred(true);
        raise(SIGINT);
        raise(SIGTERM);
        const bool requested = console::close_requested.load() == 1;
        console::destroy_console(a); // also cancels the grace period
        _exit(requested ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ConsoleDeathTest, CloseRequestOutsideTheFrameLoopEndsTheProcessAndSaysWhy) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int signal : {SIGINT, SIGTERM}) {
        EXPECT_EXIT(
            {
                os::install_close_request_handlers();
                raise(signal);
                _exit(0); // not reached
            },
            testing::KilledBySignal(signal),
            std::string(signal == SIGINT ? "SIGINT" : "SIGTERM") +
                " received outside the frame loop: ending the process");
    }
}
