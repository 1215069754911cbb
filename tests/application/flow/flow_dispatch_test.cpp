/*
 * Builds small flow graphs with FlowWriter, runs them through a FlowInstance and its context, and
 * checks what happened. Nodes of RECORD_TYPE leave a hit in RecordedTriggers, so the hits show
 * which nodes ran and in what order. The tests cover nested lists, event nodes, external events,
 * the depth limit, event data written into the instance's bytes and the unit handed to callbacks.
 * Nodes added after build reach just a later instance, and CrashCapture keeps the reports of calls
 * that end in a crash.
 */
#include "application/flow/flow_test_support.h"
#include "application/flow/runtime.h"
#include "application/level/level.h"
#include "application/unit/unit.h"
#include "engine/physics/actor.h"
#include "support/captured_log.h"
#include "support/crash_capture.h"

#include <gtest/gtest.h>

using namespace tarrowen;
using namespace tarrowen::test;
using namespace game_data;

namespace {

using W = FlowWriter;

// Keeps the error context printer registered for one scope, so that text logged in between carries
// the active contexts. The destructor must unregister it, or it would go on decorating the logs of
// later tests.
struct DecoratedErrors {
    DecoratedErrors() { logging::add_error_decorator(error_context::print_error_context, nullptr); }
    ~DecoratedErrors() { logging::remove_error_decorator(error_context::print_error_context); }
};

// Each entry first runs the nested list of its node, so outer gives inner, middle, outer. The
// second entry repeats that with port 3 for outer, and beyond adds one more inner although its own
// type records nothing: 3 + 3 + 1 = 7 hits.
TEST(FlowDispatch, NestedListsRunFirstInnermostFirstAndSkippedTypesRunNothing) {
    RecordedTriggers triggers;
    W w;
    const u32 inner = w.add_node(RECORD_TYPE);
    const u32 middle = w.add_node(RECORD_TYPE, {}, w.add_list({inner}));
    const u32 outer = w.add_node(RECORD_TYPE, {}, w.add_list({middle}));
    const u32 beyond = w.add_node(284, {}, w.add_list({inner})); // its nested list still runs
    const u32 null_type = w.add_node(209);
    const u32 empty = w.add_node(278);
    const u32 list = w.add_list({outer, W::entry(outer, 3), beyond, null_type, empty});
    const u32 none = w.add_list({});
    FlowInstance f(w.build());
    flow::FlowContext c = f.context();
    flow::dispatch(&c, flow::at<flow::FlowPortList>(f.data(), none));
    EXPECT_TRUE(triggers.hits().empty());
    flow::dispatch(&c, flow::at<flow::FlowPortList>(f.data(), list));
    EXPECT_EQ(triggers.nodes(), (std::vector<u32>{inner, middle, outer, inner, middle, outer, inner}));
    EXPECT_EQ(triggers.hits()[5].port, 3u);
    EXPECT_EQ(flow::dispatch_depth(), 0u);
}

TEST(FlowDispatch, EventNodesFireThePortTheEntryNamesUnlessTheirGateIsSet) {
    RecordedTriggers triggers;
    W w;
    const u32 a = w.add_node(RECORD_TYPE), b = w.add_node(RECORD_TYPE);
    // The port picks the list, so port 1 of this node runs {b, a}. Its gate word at 32 stays zero,
    // while the word at 36, set below, keeps the other node shut.
    const u32 open = w.add_event_node(32, {{a}, {b, a}});
    const u32 shut = w.add_event_node(36, {{a}});
    std::vector<u32> single{3};
    W::append_lists(single, {{b}, {a}});
    const u32 one_list = w.add_node(6, single);
    w.set_image<u32>(36, 1);
    FlowInstance f(w.build());
    flow::FlowContext c = f.context();
    flow_nodes::trigger_out_event(&c, flow::node(f.data(), open), W::entry(open, 1));
    flow_nodes::trigger_out_event(&c, flow::node(f.data(), shut), shut);
    flow_nodes::trigger_out_event(&c, flow::node(f.data(), one_list), W::entry(one_list, 1));
    // The last b comes from the type 6 node: its entry names port 1, yet its first list runs, not
    // the second one holding a.
    EXPECT_EQ(triggers.nodes(), (std::vector<u32>{b, a, b}));
    CrashCapture crash;
    const u32 unknown = w.add_node(3);
    FlowInstance g(w.build());
    flow::FlowContext d = g.context();
    crash.exit_code_of([&] { flow_nodes::trigger_out_event(&d, flow::node(g.data(), unknown), unknown); });
    ASSERT_EQ(crash.reports.size(), 1u);
    EXPECT_NE((crash.reports[0].message + crash.reports[0].details).find("Unknown node type: 3"),
              std::string::npos);
}

TEST(FlowDispatch, ExternalEventsFireEveryRecordInTableOrderUnderTheirErrorContexts) {
    RecordedTriggers triggers;
    W w;
    const u32 a = w.add_node(RECORD_TYPE), b = w.add_node(RECORD_TYPE);
    const u32 ea = w.add_node(6, {0, 1, a}), eb = w.add_node(6, {0, 1, b});
    // Event 9 has two records, and eb stands first although ea was added first, so the expected b,
    // a proves table order.
    w.events = {{4, eb}, {9, eb}, {9, ea}, {12, ea}};
    FlowInstance f(w.build());
    TestAllocator environment_allocator;
    FlowEnvironment level_environment(environment_allocator);
    flow::FlowContext c = f.context(&level_environment);
    CapturedLog log;
    DecoratedErrors decorated;
    RecordedTriggers::log_each = true;
    // Id 10 falls between two records and 13 lies past the last one; neither may fire a
    // neighbouring record.
    flow::trigger_unit_external_event(&c, 10);
    flow::trigger_unit_external_event(&c, 13);
    EXPECT_TRUE(triggers.hits().empty());
    EXPECT_EQ(log.text, "");
    flow::trigger_unit_external_event(&c, 9);
    EXPECT_EQ(triggers.nodes(), (std::vector<u32>{b, a}));
    EXPECT_NE(log.text.find("trigger_external_event: "), std::string::npos) << log.text;
    EXPECT_NE(log.text.find("Unit Resource Name: "), std::string::npos) << log.text;
    EXPECT_NE(log.text.find("Unit Level Name: "), std::string::npos) << log.text;
    // Just the text logged from here on is searched: the contexts of the event must be gone once
    // it returns, though the decorator is still registered.
    const size_t after = log.text.size();
    logging::log_error("Test", "after");
    EXPECT_EQ(log.text.find("Unit Resource Name: ", after), std::string::npos) << log.text.substr(after);
    EXPECT_EQ(log.text.find("trigger_external_event: ", after), std::string::npos);
}

TEST(FlowDispatch, ACyclicGraphIsCutAtTheDepthLimitAndLaterEventsStillRun) {
    RecordedTriggers triggers;
    W w;
    // Node 0 fires itself and then records: without the limit the stack overflows.
    const u32 loop = w.add_node(FIRE_TYPE, {2, 0, 1});
    const u32 after = w.add_node(RECORD_TYPE);
    const u32 list = w.add_list({loop});
    const u32 next = w.add_list({after});
    FlowInstance f(w.build());
    flow::FlowContext c = f.context();
    CapturedLog log;
    flow::dispatch(&c, flow::at<flow::FlowPortList>(f.data(), list));
    // The node's record step comes after the one that fires it again, so a hit would mean that
    // some level resumed after the limit was reached.
    EXPECT_TRUE(triggers.hits().empty()) << "the dropped event ran on after the cut";
    EXPECT_TRUE(log.contains("Flow")) << log.text;
    EXPECT_TRUE(log.contains("1024")) << log.text;
    // The cut has to bring the depth back to zero, or the next dispatch would start near the
    // limit.
    EXPECT_EQ(flow::dispatch_depth(), 0u);
    flow::dispatch(&c, flow::at<flow::FlowPortList>(f.data(), next));
    EXPECT_EQ(triggers.nodes(), std::vector<u32>{after});
}

TEST(FlowDispatch, TheDepthLimitAllowsExactly1024NestedLists) {
    for (const u32 lists : {1024u, 1025u}) {
        RecordedTriggers triggers;
        W w;
        u32 node = w.add_node(RECORD_TYPE);
        // The loop adds lists - 1 nested lists and top is the last one, so 1024 gives 1023 + 1
        // levels.
        for (u32 i = 1; i < lists; ++i)
            node = w.add_node(RECORD_TYPE, {}, w.add_list({node}));
        const u32 top = w.add_list({node});
        FlowInstance f(w.build());
        flow::FlowContext c = f.context();
        CapturedLog log;
        flow::dispatch(&c, flow::at<flow::FlowPortList>(f.data(), top));
        // Inner lists run before the node that holds them, so the limit is met on the way down,
        // before any node has recorded. One level too many therefore leaves 0 hits, not 1024.
        EXPECT_EQ(triggers.hits().size(), lists <= 1024 ? lists : 0u) << lists;
        EXPECT_EQ(log.contains("1024"), lists > 1024) << lists << ": " << log.text;
        EXPECT_EQ(flow::dispatch_depth(), 0u);
    }
}

TEST(FlowDispatch, SetDataStoresUnitsActorsAndRawValuesByNodeType) {
    W w;
    const u32 unit_node = w.add_node(7, {32, 0});
    const u32 volume = w.add_node(35, {40, 0});
    const u32 other = w.add_node(6, {0, 0});
    w.events = {{5, unit_node}, {6, volume}};
    // Leaves room for the last write below, eight bytes at offset 56, which end at 64.
    w.image.resize(64);
    FlowInstance f(w.build());
    flow::FlowContext c = f.context();

    alignas(Unit) unsigned char unit_bytes[sizeof(Unit)] = {};
    Unit *unit = reinterpret_cast<Unit *>(unit_bytes);
    unit->reference = 0x00030007;
    flow::set_event_data(&c, 5, IdString32("unit").id(), unit);
    u32 stored;
    memcpy(&stored, f.bytes() + 32, 4);
    EXPECT_EQ(stored, 0x00030007u);

    int raw = 0;
    flow::set_event_data(&c, 6, flow_nodes::RAW_VALUE_KEY, &raw);
    EXPECT_EQ(flow::read_u64(f.bytes() + 56), reinterpret_cast<u64>(&raw));

    // Only a live record of a physics world's pool is taken (real actors: the physics node tests).
    Actor actor = {};
    actor.tag = Actor::TAG;
    actor.sequence = 4;
    actor.unit = unit;
    // Tag and sequence both match, so the refusal rests on the actor lying outside a world's pool.
    flow_nodes::ActorEventData event = {{0, 0}, &actor, 4};
    flow::set_event_data(&c, 6, 0, &event);
    EXPECT_EQ(flow::read_u64(f.bytes() + 48), 0u);

    CrashCapture crash;
    crash.exit_code_of([&] { flow_nodes::set_data(&c, flow::node(f.data(), other), 0, nullptr); });
    ASSERT_EQ(crash.reports.size(), 1u);
    EXPECT_NE((crash.reports[0].message + crash.reports[0].details).find("Unknown node type: 6"),
              std::string::npos);
}

// The first context carries the unit itself. The second has none and reaches it through the
// environment's level, whose prototype_unit holds a reference that must still resolve.
TEST(FlowDispatch, CallbackUnitIsTheContextUnitOrTheLevelsLiveUnit) {
    TestAllocator a;
    unit_reference::create_table(a);
    alignas(Unit) unsigned char unit_bytes[sizeof(Unit)] = {};
    Unit *unit = reinterpret_cast<Unit *>(unit_bytes);
    unit->reference = unit_reference::allocate(unit);
    const flow::FlowContext unit_context = {nullptr, nullptr, nullptr, unit};
    EXPECT_EQ(flow_callback_unit(&unit_context), unit->reference);

    alignas(Level) unsigned char level_bytes[sizeof(Level)] = {};
    Level *level = reinterpret_cast<Level *>(level_bytes);
    level->prototype_unit = unit->reference;
    TestAllocator environment_allocator;
    FlowEnvironment environment(environment_allocator, nullptr, nullptr, level);
    const flow::FlowContext level_context = {nullptr, nullptr, &environment, nullptr};
    EXPECT_EQ(flow_callback_unit(&level_context), unit->reference);

    // The level keeps the old reference, but it no longer leads to a live unit, so the same call
    // now ends in a crash report.
    unit_reference::release(unit->reference);
    {
        CrashCapture crash;
        crash.exit_code_of([&] { flow_callback_unit(&level_context); });
        ASSERT_EQ(crash.reports.size(), 1u);
        EXPECT_NE((crash.reports[0].message + crash.reports[0].details).find("No unit for flow callback"),
                  std::string::npos);
    }
    unit_reference::destroy_table(a);
}

} // namespace
