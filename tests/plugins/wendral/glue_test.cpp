/*
 * Tests three small pieces of the glue that pass information from the navigation library to the
 * engine. The log turns the kit's numbered lines into engine log calls, the profiler bridge
 * forwards scopes to whichever table it holds, and the guard refuses world changes while an
 * asynchronous update runs. The engine side is a set of fake tables whose output is captured, so
 * the tests compare what arrives with what was sent. Each piece is also tried without its table.
 */
#include "wendral_test_support.h"

#include "wendral_plugin/engine_apis.h"
#include "wendral_plugin/nav_c_api_guard.h"
#include "wendral_plugin/plugin_log.h"
#include "wendral_plugin/profiler_bridge.h"

#include <cstring>
#include <memory>

namespace tarrowen::test {
namespace {

class WendralGlueTest : public WithGlobalAllocators {
protected:
    // Members are initialised in the order written, after the base class.
    const LoggingApi *engine_log = static_cast<const LoggingApi *>(get_engine_api(LOGGING_API_ID));
    LogCapture log;
};

TEST_F(WendralGlueTest, KitLinesReachTheEngineLogAtTheirLevel) {
    wendral_plugin::PluginLog kit_log;
    kit_log.SetEngineLog(engine_log);
    // One character of the buffer goes to the terminating zero, so this is the longest line that
    // fits.
    const std::string longest(wendral_plugin::PluginLog::LineCapacity - 1, 'x');
    // The digits above the lower 16 bits choose the level: 3 is an error, 2 a warning, and the
    // others used here are information. The first row is dropped for its text, since the same id
    // with another text gets through.
    const struct {
        uint32_t id;
        const char *text;
        const char *expected; // null: nothing reaches the engine
    } cases[] = {
        {0x1000, "ok", nullptr},
        {0x31000, "", nullptr},
        {0x31000, nullptr, nullptr},
        {0x1000, "text\n", "info: text"},
        {0x31000, "broken\n", "error: broken"},
        {0x21000, "careful", "warning: careful"},
        {0x41000, "assertion", "info: assertion"},
        {0x51000, "plain", "info: plain"},
        {0x1000, "two\n\n", "info: two"}, // one line feed goes; the other ends an empty line
    };
    for (const auto &c : cases) {
        // The capture gathers across calls, so it is emptied before each one; otherwise lines[0]
        // would be an earlier case's line.
        log.writes.clear();
        kit_log.Output(c.id, c.text);
        std::vector<std::string> lines = wendral_lines(log);
        if (!c.expected) {
            EXPECT_TRUE(lines.empty()) << (c.text ? c.text : "null");
            continue;
        }
        // Stops the test here, because the next check reads the first element.
        ASSERT_FALSE(lines.empty()) << c.text;
        EXPECT_EQ(lines[0], c.expected);
    }

    // A text longer than the line buffer is cut to it.
    log.writes.clear();
    const std::string huge(3 * wendral_plugin::PluginLog::LineCapacity, 'x');
    kit_log.Output(0x1000, huge.c_str());
    EXPECT_EQ(wendral_lines(log), std::vector<std::string>{"info: " + longest});

    log.writes.clear();
    kit_log.SetEngineLog(nullptr);
    kit_log.Output(0x31000, "no table");
    EXPECT_TRUE(log.writes.empty());
}

TEST(WendralProfilerBridge, ScopesGoToTheTableWhileOneIsHeld) {
    // Static, because the table's functions are plain pointers made from lambdas without captures,
    // and those can use a static local but not an automatic one.
    static std::vector<std::string> calls;
    ProfilerApi table = {};
    table.begin_scope = [](const char *name) { calls.push_back(name); };
    table.end_scope = [] { calls.push_back("end"); };
    wendral_plugin::ProfilerBridge bridge;
    // Dropped and not queued: it does not appear once a table is set.
    bridge.BeginMarker("nothing yet");
    bridge.SetTable(&table);
    bridge.BeginMarker("update");
    bridge.EndMarker();
    bridge.SetTable(nullptr);
    bridge.BeginMarker("gone");
    bridge.EndMarker();
    EXPECT_EQ(calls, (std::vector<std::string>{"update", "end"}));
}

// The guard of the calls that change what a world update reads, with the engine's text-format
// table as this engine has it: one slot, nothing after it.
TEST_F(WendralGlueTest, GuardedCallsAreRefusedDuringTheUpdateWithOneReport) {
    // Static so that the lookup lambda below can reach it without a capture. The copy has a heap
    // block of exactly the struct's size, so a read of a further slot falls outside the
    // allocation.
    static std::unique_ptr<TextFormatApi> one_slot;
    one_slot =
        std::make_unique<TextFormatApi>(*static_cast<TextFormatApi *>(get_engine_api(TEXT_FORMAT_API_ID)));
    // Only the text-format table is swapped; other ids go on to the usual fake engine.
    wendral_plugin::bind_engine_apis(
        [](uint32_t id) -> void * { return id == TEXT_FORMAT_API_ID ? one_slot.get() : get_engine_api(id); });
    const char *add_navdata = "wendral_plugin::navworld_api::add_navdata";

    EXPECT_FALSE(wendral_plugin::refuse_during_async_update(add_navdata, 42));
    EXPECT_TRUE(log.writes.empty());

    wendral_plugin::set_async_nav_update_running(true);
    EXPECT_TRUE(wendral_plugin::async_nav_update_running());
    EXPECT_TRUE(wendral_plugin::refuse_during_async_update(add_navdata, 42));
    EXPECT_EQ(
        wendral_lines(log),
        std::vector<std::string>{
            "error: Assertion failed: !async_nav_update_running() at "
            "runtime/plugins/wendral_plugin/nav_plugin_c_api:42 in "
            "wendral_plugin::navworld_api::add_navdata: "
            "Can't call wendral_plugin::navworld_api::add_navdata while Navigation thread performs update"});

    // Unbound, the call is still refused; there is just nowhere to report it.
    wendral_plugin::clear_engine_apis();
    log.writes.clear();
    EXPECT_TRUE(wendral_plugin::refuse_during_async_update(add_navdata, 43));
    EXPECT_TRUE(log.writes.empty());

    // The flag outlasts the bound tables, so it is put back for whatever runs next.
    wendral_plugin::set_async_nav_update_running(false);
    EXPECT_FALSE(wendral_plugin::refuse_during_async_update(add_navdata, 44));
    one_slot.reset();

    const std::string long_name(5000, 'n');
    // The message buffer takes 4096 bytes with its terminator, so 5000 characters are cut to 4095.
    EXPECT_EQ(strlen(wendral_plugin::format_assert_message("%s", long_name.c_str())), 4095u);
}

} // namespace
} // namespace tarrowen::test
