#include "foundation/utility/console.h"
#include "support/pseudo_terminal.h"
#include "support/script_world.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

using testing::MatchesRegex;

// The command window on a pseudo terminal: the test types on one side and reads the output.
class CommandWindowModuleTest : public ScriptWorldTest {
protected:
    CommandWindowModuleTest() {
        EXPECT_TRUE(pty.open());
        console::create_console(allocator, false);
        EXPECT_EQ(run("CommandWindow = tarrowen.CommandWindow CommandWindow.open('Commands')"), "");
        drain(); // the title sequence
    }
    ~CommandWindowModuleTest() override {
        console::destroy_console(allocator);
        pty.close();
    }

    void type(const std::string &keys) { ASSERT_TRUE(pty.type(keys)); }
    std::string drain() { return pty.drain(); }

    PseudoTerminal pty;
};

TEST_F(CommandWindowModuleTest, PrintSeparatesValuesByTabsAndEndsTheLine) {
    ASSERT_EQ(run("CommandWindow.print(1, nil, {}) CommandWindow.print()"), "");
    // The terminal shows each line feed with a carriage return.
    EXPECT_THAT(drain(), MatchesRegex("1\tnil\ttable: 0x[0-9a-f]+\r\n\r\n"));
    // A value whose conversion fails is left out; the others still print.
    ASSERT_EQ(run("local plain = tostring tostring = function(v) if v == 'x' then error('no') end return "
                  "plain(v) end "
                  "CommandWindow.print('a', 'x', 'b') tostring = plain"),
              "");
    EXPECT_EQ(drain(), "a\t\tb\r\n");
    EXPECT_THAT(run("CommandWindow.open({})"), testing::HasSubstr("string expected"));
}

TEST_F(CommandWindowModuleTest, TypedLinesReachTheScriptAfterUpdateInOrder) {
    EXPECT_EQ(eval("CommandWindow.update() return select('#', CommandWindow.read_line())"), "0");
    type("ab\x7f"
         "c\r");
    EXPECT_EQ(eval("return select('#', CommandWindow.read_line())"), "0") << "nothing before update";
    EXPECT_EQ(eval("CommandWindow.update() return CommandWindow.read_line()"), "ac");
    type("one\rtwo\r");
    EXPECT_EQ(
        eval("CommandWindow.update() local a = CommandWindow.read_line() local b = CommandWindow.read_line() "
             "return a .. ',' .. b .. ',' .. select('#', CommandWindow.read_line())"),
        "one,two,0");
    ASSERT_EQ(run("CommandWindow.close()"), "");
    EXPECT_EQ(console::command_window()->input_length, 0u);
}

} // namespace
} // namespace tarrowen::test
