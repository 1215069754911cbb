/*
 * Exercises the lookups into compiled flow data and the check that decides whether such a block is
 * accepted. Blocks are written with FlowWriter, where sound_flow gives a base that passes; a test
 * damages the writer, builds the bytes, copies them into an aligned Block and hands that to
 * check_flow_data, which returns null for a sound block or a text naming the fault. Through
 * verify_flow_data and load the same faults become fatal reports, caught by CrashCapture. Many
 * offsets are chosen against the size of the instance image, so changing an image size means
 * working them out again.
 */
#include "application/flow/flow_data.h"
#include "application/flow/flow_data_check.h"
#include "application/flow/flow_node_shapes.h"
#include "game_data/flow_writer.h"
#include "support/archive_over.h"
#include "support/crash_capture.h"
#include "support/test_allocator.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace tarrowen;
using namespace tarrowen::test;
using namespace game_data;

namespace {

// A built block in memory aligned as the loader's.
struct Block {
    explicit Block(const std::vector<u8> &bytes) : size(bytes.size()) {
        // An empty prefix is tested too, and posix_memalign may give a null pointer for size 0, so
        // at least one byte is asked for. Otherwise the allocation ends with the data.
        if (posix_memalign(&p, 16, size ? size : 1)) abort();
        if (size) memcpy(p, bytes.data(), size);
    }
    ~Block() { free(p); }
    const flow::FlowData *data() const { return static_cast<const flow::FlowData *>(p); }
    void *p = nullptr;
    size_t size;
};

TEST(FlowData, SizeOfTypeGivesEachCodeItsSlotSizeAndEndsOnAnUnknownOne) {
    const u32 sizes[] = {0, 4, 8, 8, 12, 4, 4, 128, 8, 16, 4, 8, 8, 8, 8};
    for (u32 code = 0; code < 15; ++code)
        EXPECT_EQ(flow::size_of_type(code), sizes[code]) << code;
    CrashCapture crash;
    crash.exit_code_of([] { flow::size_of_type(15); });
    ASSERT_EQ(crash.reports.size(), 1u);
    EXPECT_NE(crash.reports[0].message.find("Unknown node type: 15"), std::string::npos);
    const std::string report = crash.reports[0].message + crash.reports[0].details;
    EXPECT_NE(report.find("runtime/application/flow/flow_nodes"), std::string::npos) << report;
    EXPECT_NE(report.find("tarrowen::size_of_type"), std::string::npos) << report;
}

TEST(FlowData, LookupsFindEventsFromTheLowerBoundAndOnlyPresentVariables) {
    FlowWriter w;
    const u32 a = w.add_node(6, {0}), b = w.add_node(6, {0});
    // Sorted by id, with 9 twice: the lower bound gives the first of the two (1), the next greater
    // event for the absent 10 (3), and the table's length (4) for 13, past the last id.
    w.events = {{5, a}, {9, a}, {9, b}, {12, b}};
    w.variables = {{3, 28, 5}, {8, 32, 7}};
    Block block(w.build());
    EXPECT_EQ(flow::lower_bound_event(block.data(), 9), 1u);
    EXPECT_EQ(flow::lower_bound_event(block.data(), 10), 3u);
    EXPECT_EQ(flow::lower_bound_event(block.data(), 13), 4u);
    ASSERT_NE(flow::find_variable(block.data(), 8), nullptr);
    EXPECT_EQ(flow::find_variable(block.data(), 8)->offset, 32u);
    EXPECT_EQ(flow::find_variable(block.data(), 4), nullptr);
    EXPECT_EQ(flow::find_variable(block.data(), 9), nullptr);
    EXPECT_EQ(flow::node(block.data(), b)->type, 6u);
    // Each list is a count followed by its entries, so a list is found by stepping over those
    // before it: {7, 8}, then an empty one, then {9} as list 2.
    const u32 lists[] = {2, 7, 8, 0, 1, 9};
    EXPECT_EQ(flow::port_list(lists, 1)->count, 0u);
    EXPECT_EQ(flow::port_list(lists, 2)->entries()[0], 9u);
}

// One sound block, then one fault at a time.
FlowWriter sound_flow() {
    // The damage cases below address nodes by index, so the order here matters: 0 is data_node, 1
    // target, 2 event, 3 the subroutine and 4 the button node.
    FlowWriter w;
    const u32 data_node = w.add_node(300);
    const u32 target = w.add_node(278, {}, w.add_list({data_node}));
    const u32 event = w.add_event_node(40, {{target}, {target, data_node}});
    w.events = {{1, FlowWriter::entry(event, 1)}, {4, FlowWriter::entry(event)}};
    // Each variable is id, offset and type. The text starts at 56 and needs 128 bytes, so it ends
    // at 184, exactly the image size set below; moved to 100 it would end at 228.
    w.variables = {{2, 44, 4}, {3, 56, 7}};
    w.image.resize(184);
    // The first binding names variable 3 with its slot and its 128 bytes, the second variable 2
    // with 12 bytes, the size of type 4.
    w.add_subroutine(0x1234, {3, 56, 128}, {2, 0xFFFFFFFF, 12});
    // A button node as the registry reads it: no device, no name, three empty lists.
    w.input_lists[0] = {w.add_node(64, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0})};
    return w;
}

TEST(FlowDataCheck, RefusesEachKindOfDamage) {
    TestAllocator a;
    {
        Block block(sound_flow().build());
        // The base has to pass first, or a fault reported for a case could come from the base.
        EXPECT_EQ(flow::check_flow_data(block.p, block.size, a), nullptr);
    }
    struct Case {
        const char *what;
        void (*damage)(FlowWriter &w);
        const char *fault;
    } cases[] = {
        {"event names a node past the table", [](FlowWriter &w) { w.events[1].second = 40000; },
         "names a node outside the data"},
        {"port list count past the end", [](FlowWriter &w) { w.nodes[1].nested = w.add_words({1000}); },
         "nested port list outside"},
        {"event port beyond its lists", [](FlowWriter &w) { w.events[0].second = FlowWriter::entry(2, 9); },
         "outside"},
        {"unsorted events", [](FlowWriter &w) { std::swap(w.events[0], w.events[1]); },
         "unsorted event table"},
        {"unsorted variables", [](FlowWriter &w) { std::swap(w.variables[0], w.variables[1]); },
         "unsorted variable table"},
        {"unknown value type", [](FlowWriter &w) { w.variables[0].type = 15; }, "unknown value type"},
        {"variable past the instance", [](FlowWriter &w) { w.variables[1].offset = 100; },
         "outside its instance"},
        {"subroutine list names another type", [](FlowWriter &w) { w.subroutines.push_back(0); },
         "not a subroutine node"},
        {"subroutine index past the 16-bit range", [](FlowWriter &w) { w.subroutines[0] |= 0x10000; },
         "not a subroutine node"},
        {"binding past the instance",
         [](FlowWriter &w) {
             // The record keeps its id and size, but 170 + 128 = 298 lies past the 184 bytes of
             // the instance.
             w.nodes[3].data[11] = w.add_words({3, 170, 128});
         },
         "bindings outside"},
        {"event slot past the instance", [](FlowWriter &w) { w.nodes[2].data[0] = 182; }, "event slot"},
        {"image smaller than the link", [](FlowWriter &w) { w.image.resize(20); },
         "smaller than its parent link"},
        {"input node past the table", [](FlowWriter &w) { w.input_lists[2] = {70000 & 0xFFFF}; },
         "names a node outside"},
        {"a button node whose value is in the parent link", [](FlowWriter &w) { w.nodes[4].data[3] = 8; },
         "node slot outside"},
        {"a sequence whose lists run past the end",
         [](FlowWriter &w) {
             // Like the cases that follow, this adds a node and points an event at it so that the
             // check reaches it. The six zeros are empty lists; the seventh claims 100000 entries.
             w.events[1].second = w.add_node(44, {0, 0, 0, 0, 0, 0, 100000});
         },
         "out list outside"},
        {"a once node counting inside the parent link",
         [](FlowWriter &w) {
             // The parent link takes the first 28 bytes, so a counter at 24 would overwrite its
             // end.
             w.events[1].second = w.add_node(19, {24, 0});
         },
         "node slot outside"},
        {"a string comparison past the instance",
         [](FlowWriter &w) {
             // Text at 100 would end at 228 and leave the 184 bytes; the one at 40 ends at 168 and
             // fits.
             w.events[1].second = w.add_node(36, {7, 100, 7, 40, 0, 0});
         },
         "node slot outside"},
        {"a comparison of an unknown value type",
         [](FlowWriter &w) {
             // Both slots are in range, and 15 is the first code without a size, so only the type
             // can be refused.
             w.events[1].second = w.add_node(36, {15, 40, 15, 40, 0, 0});
         },
         "unknown value type"},
        {"a spawn node with one out list",
         [](FlowWriter &w) {
             std::vector<u32> d{flow::NOT_CONNECTED,
                                flow::NOT_CONNECTED,
                                flow::NOT_CONNECTED,
                                60,
                                0,
                                0,
                                1,
                                w.add_words({0}),
                                0,
                                0,
                                0,
                                0,
                                0};
             w.events[1].second = w.add_node(28, d);
         },
         "fewer than two out lists"},
        {"a unit flow node whose binding records write into the link",
         [](FlowWriter &w) {
             // The one binding record puts 4 bytes at offset 8, inside the 28 bytes of the parent
             // link.
             w.events[1].second = w.add_node(10, {60, 0, 0, 0, 0, 0, 0, 1, w.add_words({3, 8, 4})});
         },
         "bindings outside"},
        {"a subroutine node left out of the list",
         [](FlowWriter &w) { w.events[1].second = w.add_node(39, std::vector<u32>(14, 0)); },
         "missing from its subroutine list"},
    };
    for (const Case &c : cases) {
        FlowWriter w = sound_flow();
        c.damage(w);
        Block block(w.build());
        const char *fault = flow::check_flow_data(block.p, block.size, a);
        // Asserted rather than expected, since a std::string can't be made from a null pointer.
        ASSERT_NE(fault, nullptr) << c.what;
        EXPECT_NE(std::string(fault).find(c.fault), std::string::npos) << c.what << ": " << fault;
    }
    // A cut block: every prefix is refused or lies wholly inside.
    const std::vector<u8> whole = sound_flow().build();
    // The empty prefix is included and the full length is not; each shorter one tried must be
    // refused.
    for (size_t n = 0; n < whole.size(); n += 4) {
        Block block(std::vector<u8>(whole.begin(), whole.begin() + n));
        EXPECT_NE(flow::check_flow_data(block.p, block.size, a), nullptr) << n;
    }
}

// Every slot word of the nodes read by their shape is checked against the instance (64 bytes
// here), whether an event or another node's nested list reaches the node.
TEST(FlowDataCheck, TypedNodeSlotsLieInTheInstance) {
    TestAllocator a;
    u32 checked = 0;
    constexpr u32 SLOTS = u32(std::size(flow::NodeShape{}.slots));
    for (u32 type = 0; type < flow::NODE_TYPE_COUNT; ++type) {
        flow::NodeShape shape;
        if (!flow::node_shape(type, shape)) continue;
        ++checked;
        // One round per slot with that slot out of bounds, then a last round, bad == SLOTS, with
        // none, which must pass.
        for (u32 bad = 0; bad <= SLOTS; ++bad) {
            // A slot with a size of 0 is an unused entry of the shape.
            if (bad < SLOTS && !shape.slots[bad][1]) continue;
            // Slot words start unconnected, so that the one made bad is the only slot with an
            // offset; the remaining words are constants and become 0.
            std::vector<u32> d(shape.words, flow::NOT_CONNECTED);
            for (u32 k = 0; k < shape.words; ++k)
                if (std::none_of(std::begin(shape.slots), std::end(shape.slots),
                                 [k](const u32(&s)[2]) { return s[1] && s[0] == k; }))
                    d[k] = 0; // a constant
            if (bad < SLOTS) {
                const u32 bytes = shape.slots[bad][1];
                // Small slots start so that they end 4 bytes past the 64: a 12-byte one goes to 56
                // and ends at 68. For larger ones this would give a start of 4 or less, or wrap
                // below zero, so they go to 32 and overrun from there.
                d[shape.slots[bad][0]] = bytes < 64 ? 64 - bytes + 4 : 32;
            }
            for (u32 k = 0; k < shape.list_count; ++k)
                d.push_back(0);
            FlowWriter w;
            const u32 value = w.add_node(type, d);
            // The event leads to this node and only its nested list leads to the tested one, so
            // the check must follow nested lists to find the bad slot.
            const u32 reader = w.add_node(221, {}, w.add_list({value})); // a type without data
            const u32 event = w.add_event_node(32, {{reader}});
            w.events.push_back({1, event});
            Block block(w.build());
            const char *fault = flow::check_flow_data(block.p, block.size, a);
            if (bad == SLOTS) {
                EXPECT_EQ(fault, nullptr) << type;
            } else {
                EXPECT_NE(fault, nullptr) << type << " slot " << bad;
            }
        }
    }
    // Guards against a test that passes because hardly any type has a shape.
    EXPECT_GT(checked, 100u);
}

// The Lua nodes and the level story node hold records and texts of their own: each must stay in
// the data, its slots in the instance (256 bytes here), and the script node within the 32 entries
// its trigger gathers.
TEST(FlowDataCheck, LuaAndStoryNodeRecordsStayInTheirBounds) {
    // As it stands this describes a sound script node of type 17; a case changes one member, or
    // calls as() to describe another type first.
    struct Parts {
        u32 type = 17;
        u32 cache = 40, port_count = 2;
        // The length is passed because the text contains zero bytes, where the constructor would
        // otherwise stop.
        std::string ports = std::string("\0f\0\1T\0g\0", 9);
        // Pairs of type and slot. The text result at 120 ends at 248 and fits the 256 bytes; at
        // 200 it would end at 328.
        std::vector<std::array<u32, 2>> arguments = {{5, 100}}, results = {{7, 120}};
        u32 events = 2;
        u32 ports_at = 0;    // set: the descriptors' offset instead of theirs
        u32 other[12] = {};  // the words of the other types
        u32 other_words = 0; // how many of them
        u32 other_lists = 1; // and their out lists
        u32 text_at = 0;     // set: a text offset past the data, as the other types' first word

        // Another type's sound words: a story node with two event times at 248.
        Parts &as(u32 t) {
            type = t;
            other_words = t == 5 ? 2 : t == 46 ? 9 : 12;
            if (t == 46) {
                std::fill(other + 1, other + 7, flow::NOT_CONNECTED);
                // Two event times of 4 bytes at 248 end exactly at 256, so a third runs past the
                // instance. The number of out lists grows with them: four here, five with the
                // third.
                other[7] = 2;
                other[8] = 248;
                other_lists = 4;
            }
            return *this;
        }
    };
    auto block = [](const Parts &p) {
        FlowWriter w;
        w.image.resize(256);
        std::vector<u32> d;
        if (p.type == 17) {
            std::string arguments, results, events;
            for (const auto &r : p.arguments)
                arguments +=
                    std::string(reinterpret_cast<const char *>(r.data()), 8) + std::string("a\0\0\0", 4);
            for (const auto &r : p.results)
                results += std::string(reinterpret_cast<const char *>(r.data()), 8) + std::string("r\0", 2);
            for (u32 k = 0; k < p.events; ++k)
                events += std::string(k ? "hit" : "out") + std::string(1, '\0');
            d = {0,
                 32,
                 p.cache,
                 p.port_count,
                 p.ports_at ? p.ports_at : w.add_bytes(p.ports),
                 u32(p.arguments.size()),
                 w.add_bytes(arguments),
                 u32(p.results.size()),
                 w.add_bytes(results),
                 p.events,
                 w.add_bytes(events)};
            for (u32 k = 0; k < p.events; ++k)
                d.push_back(0);
        } else {
            d.assign(p.other, p.other + p.other_words);
            // The offset of the text is word 1 of type 16 and word 0 of types 5 and 18; type 46
            // has none.
            if (p.type != 46 && p.type != 5)
                d[p.type == 16 ? 1 : 0] = p.text_at ? p.text_at : w.add_bytes("f\0");
            if (p.type == 5) d[0] = p.text_at ? p.text_at : w.add_bytes("f\0");
            for (u32 k = 0; k < p.other_lists; ++k)
                d.push_back(0);
        }
        w.events.push_back({1, w.add_node(p.type, d)});
        return w.build();
    };
    struct Case {
        const char *what;
        void (*damage)(Parts &p);
        const char *fault; // null: sound
    } cases[] = {
        {"a sound script node", [](Parts &) {}, nullptr},
        {"33 arguments",
         [](Parts &p) {
             p.arguments.assign(33, {5, 100});
         },
         "more Lua arguments"},
        {"31 results and 2 events",
         [](Parts &p) {
             // Results and events share the limit of 32: 31 + 2 = 33 is one too many.
             p.results.assign(31, {5, 100});
         },
         "results and events"},
        {"a port of kind 3", [](Parts &p) { p.ports[0] = 3; }, "unknown kind"},
        {"ports past the data", [](Parts &p) { p.ports_at = 0x100000; }, "past the data"},
        {"an argument of type 12", [](Parts &p) { p.arguments[0][0] = 12; }, "unknown type"},
        {"a text result past the instance", [](Parts &p) { p.results[0][1] = 200; }, "slot outside"},
        {"a cache short of the ports", [](Parts &p) { p.port_count = 30; }, "slot outside"},
        {"ports without a cache", [](Parts &p) { p.cache = flow::NOT_CONNECTED; }, "slot outside"},
        {"a sound call node", [](Parts &p) { p.as(16).other[2] = 7, p.other[3] = 64; }, nullptr},
        {"a call node's function past the data", [](Parts &p) { p.as(16).text_at = 0x100000; },
         "past the data"},
        {"a call node's text slot past the instance",
         [](Parts &p) { p.as(16).other[2] = 7, p.other[3] = 200; }, "slot outside"},
        {"a code node's state in the parent link", [](Parts &p) { p.as(18).other[1] = 8; }, "slot outside"},
        {"a callback node's unit past the instance", [](Parts &p) { p.as(5).other[1] = 254; },
         "slot outside"},
        {"a sound story node", [](Parts &p) { p.as(46); }, nullptr},
        {"story event times past the instance", [](Parts &p) { p.as(46).other[7] = 3, p.other_lists = 5; },
         "slot outside"},
    };
    TestAllocator a;
    for (const Case &c : cases) {
        Parts p;
        c.damage(p);
        Block b(block(p));
        const char *fault = flow::check_flow_data(b.p, b.size, a);
        if (!c.fault) {
            EXPECT_EQ(fault, nullptr) << c.what << ": " << fault;
        } else {
            // A null fault becomes an empty text, in which nothing is found, so a fault that was
            // missed fails here and doesn't crash.
            EXPECT_NE(std::string(fault ? fault : "").find(c.fault), std::string::npos) << c.what;
        }
    }
}

// The check's scratch must be backed by the block: a header with a one-slot node table once
// took 256 KiB of marks for every index a node could have.
TEST(FlowDataCheck, ScratchStaysWithinWhatTheBlockHolds) {
    struct Largest : TestAllocator {
        // Records the largest single request, not the total, since one oversized array is what the
        // limit is about.
        MemoryBlock allocate(u64 size, u32 alignment) override {
            largest = std::max(largest, size);
            return TestAllocator::allocate(size, alignment);
        }
        u64 largest = 0;
    };
    std::vector<u8> header(sizeof(flow::FlowData), 0);
    header[80] = 28; // an instance of the parent link alone, imaged by the header's own zeros
    for (const std::vector<u8> &bytes : {header, sound_flow().build()}) {
        Largest a;
        Block block(bytes);
        EXPECT_EQ(flow::check_flow_data(block.p, block.size, a), nullptr);
        EXPECT_LE(a.largest, block.size + 40) << block.size; // 40: the work list's first ten entries
    }
}

TEST(FlowDataCheck, AFaultIsFatalNamingTheResource) {
    TestAllocator a;
    FlowWriter w = sound_flow();
    w.events[0].second = 40000;
    Block block(w.build());
    CrashCapture crash;
    crash.exit_code_of([&] { flow::verify_flow_data(block.p, block.size, IdString64(u64(0xABCD)), a); });
    ASSERT_EQ(crash.reports.size(), 1u);
    EXPECT_NE(crash.reports[0].message.find("compiled `flow` data of"), std::string::npos);
}

TEST(FlowDataCheck, TheFlowTypesLoadKeepsSoundBlocksAndFreesRefusedOnes) {
    TestAllocator a;
    const IdString64 name("levels/test");
    const std::vector<u8> sound = sound_flow().build();
    {
        ArchiveOver in(a, sound);
        void *block = flow::load(nullptr, &name, in.archive, a, nullptr);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(memcmp(block, sound.data(), sound.size()), 0);
        // The caller owns the block that load returns and frees it with the same allocator.
        a.deallocate(block);
    }
    FlowWriter damaged = sound_flow();
    damaged.variables[0].type = 99;
    ArchiveOver in(a, damaged.build());
    // Counted once the archive exists, as it is given the same allocator; the difference is then
    // what load itself left.
    const size_t before = a.blocks.size();
    CrashCapture crash;
    crash.exit_code_of([&] { flow::load(nullptr, &name, in.archive, a, nullptr); });
    ASSERT_EQ(crash.reports.size(), 1u);
    EXPECT_NE(crash.reports[0].message.find(name.to_string()), std::string::npos) << crash.reports[0].message;
    EXPECT_EQ(a.blocks.size(), before) << "the refused copy was freed";
}

} // namespace

namespace {

// Physics event nodes hold their records in the instance (128 bytes here), whether a Flow event or
// a physics event (an entry the unit's actors and movers hand over) reaches them.
TEST(FlowDataCheck, PhysicsEventNodesKeepTheirRecordsInTheInstance) {
    TestAllocator a;
    // Types 12, 13 and 14 are tried at an offset that fits and 4 bytes further on: type 13 passes
    // at 68 and is refused at 72 of 128.
    struct Case {
        u32 type, record;
        bool by_physics;
        const char *fault; // null: sound
    } cases[] = {
        {12, 104, false, nullptr},
        {12, 108, false, "event slot outside"},
        {13, 68, true, nullptr},
        {13, 72, true, "event slot outside"},
        {14, 64, false, nullptr},
        {14, 68, true, "event slot outside"},
        {15, 108, true, "event slot outside"},
        {35, 104, true, nullptr},
        {7, 64, true, "does not take them"},
    };
    for (const Case &c : cases) {
        FlowWriter w;
        w.image.assign(128, 0);
        std::vector<u32> d = {c.record};
        FlowWriter::append_lists(d, {{}, {}});
        const u32 node = w.add_node(c.type, d);
        if (!c.by_physics) w.events.push_back({1, FlowWriter::entry(node, 1)});
        Block block(w.build());
        // The unconnected entry comes first and has to be skipped. For rows reached by an event
        // the count is 0 and the array is not used.
        const u32 physics[] = {flow::NOT_CONNECTED, FlowWriter::entry(node, 1)};
        const char *fault = flow::check_flow_data(block.p, block.size, a, physics, c.by_physics ? 2 : 0);
        if (!c.fault) {
            EXPECT_EQ(fault, nullptr) << c.type << " at " << c.record;
        } else {
            EXPECT_NE(std::string(fault ? fault : "").find(c.fault), std::string::npos)
                << c.type << " at " << c.record;
        }
    }
    // An entry past the node table, and an out list that leaves the data.
    FlowWriter w;
    w.image.assign(128, 0);
    // A record at 64 fits, as in the table above, so the fault has to come from the list that
    // claims 1000 entries.
    const u32 node = w.add_node(14, {64, 1000});
    Block block(w.build());
    // The flow has one node, index 0, so 7 names nothing.
    const u32 past = 7, own = node;
    EXPECT_NE(flow::check_flow_data(block.p, block.size, a, &past, 1), nullptr);
    EXPECT_NE(std::string(flow::check_flow_data(block.p, block.size, a, &own, 1)).find("port list outside"),
              std::string::npos);
}

} // namespace
