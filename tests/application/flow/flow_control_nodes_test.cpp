/*
 * Triggers flow control nodes such as loops, gates, random choices and comparisons, and checks
 * which of their out lists fire and in what order. A ListNode writes one such node with a record
 * node behind its lists, a Graph makes an instance of the written data and triggers the node, and
 * RecordedTriggers keeps the nodes reached, which picks turns back into list numbers. Some loop
 * tests swap an entry of the global NodeTriggerTable for a probe and must put the saved one back,
 * or later tests would run the probe.
 */
#include "application/flow/flow_nodes_control.h"
#include "application/flow/flow_test_support.h"
#include "foundation/utility/random.h"
#include "support/captured_log.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tarrowen;
using namespace tarrowen::test;
using namespace game_data;

namespace {

using W = FlowWriter;

// Slots of the fixtures' instances.
enum : u32 { S0 = 32, S1 = 36, S2 = 40, S3 = 44, S4 = 48, STRING_A = 64, STRING_B = 192 };

// One node of `type` whose data is `head` and then lists reaching a record node each; returns
// the node and the record nodes in list order.
struct ListNode {
    W w;
    u32 node;
    std::vector<u32> records;
    // Record nodes are written first because the lists of the tested node name them by index. One
    // is made even for a list in `empty`, so that position k in `records` always stands for list
    // k.
    ListNode(u32 type, std::vector<u32> head, u32 lists, std::vector<u32> empty = {}) {
        for (u32 k = 0; k < lists; ++k)
            records.push_back(w.add_node(RECORD_TYPE));
        for (u32 k = 0; k < lists; ++k) {
            const bool none = std::find(empty.begin(), empty.end(), k) != empty.end();
            W::append_lists(head, {none ? std::vector<u32>{} : std::vector<u32>{records[k]}});
        }
        node = w.add_node(type, head);
    }
};

struct Graph {
    explicit Graph(const W &w) : f(w.build()), c(f.context()) {}
    void trigger(u32 node, u32 port = 0) {
        flow::trigger_node(&c, flow::node(f.data(), node), W::entry(node, port));
    }
    template <typename T> T get(u32 slot) const {
        T v;
        memcpy(&v, f.bytes() + slot, sizeof v);
        return v;
    }
    template <typename T> void set(u32 slot, T v) { memcpy(f.bytes() + slot, &v, sizeof v); }
    // Must stay declared before c, which is initialised from it.
    FlowInstance f;
    flow::FlowContext c;
};

// The index of the record node among `records`, per hit.
std::vector<u32> picks(const RecordedTriggers &t, const std::vector<u32> &records) {
    // A node that is not in `records` yields records.size(), which no expected list contains.
    std::vector<u32> out;
    for (u32 n : t.nodes())
        out.push_back(u32(std::find(records.begin(), records.end(), n) - records.begin()));
    return out;
}

TEST(FlowControlNodes, ForLoopRunsFromToInclusiveAndStopsAtTheLimit) {
    struct Case {
        float from, to, step;
        u32 bodies;
        bool limit;
    };
    // The range is inclusive, so 0 to 2 by 1 gives three bodies and 3 to 2 gives none. A step of 0
    // never passes the end and is cut off after 16384 bodies, with a log line; the completed list
    // fires in all three cases.
    for (const Case &k : {Case{0, 2, 1, 3, false}, Case{3, 2, 1, 0, false}, Case{0, 1, 0, 16384, true}}) {
        RecordedTriggers t;
        ListNode n(56, {S0, S1, S2, S3}, 2);
        Graph r(n.w);
        r.set(S0, k.from);
        r.set(S1, k.to);
        r.set(S2, k.step);
        CapturedLog log;
        r.trigger(n.node);
        const std::vector<u32> p = picks(t, n.records);
        ASSERT_EQ(p.size(), k.bodies + 1) << k.from;
        EXPECT_EQ(std::count(p.begin(), p.end(), 0u), i64(k.bodies));
        EXPECT_EQ(p.back(), 1u) << "completed comes last";
        EXPECT_EQ(log.contains("[Flow] Flow For Loop node exceeded max allowed iterations of 16384"), k.limit)
            << log.text;
        if (k.bodies == 3) {
            // The slot keeps the last index that ran, 2, and not the 3 that lies past the end.
            EXPECT_EQ(r.get<float>(S3), 2.0f);
        }
    }
}

TEST(FlowControlNodes, ForLoopWritesEachIndexBeforeItsBody) {
    // Static because the probe below is a lambda without captures and can reach no local variable.
    static std::vector<float> seen;
    seen.clear();
    RecordedTriggers t;
    const flow_nodes::NodeTrigger saved = flow_nodes::NodeTriggerTable[RECORD_TYPE];
    flow_nodes::NodeTriggerTable[RECORD_TYPE].trigger = [](flow::FlowContext *c, const u32 *, u32) {
        float i;
        memcpy(&i, c->instance + S3, 4);
        seen.push_back(i);
    };
    // The completed list stays empty: its record node would run the probe as well and add a fourth
    // index.
    ListNode n(56, {S0, S1, S2, S3}, 2, {1});
    Graph r(n.w);
    r.set(S1, 2.0f);
    r.set(S2, 1.0f);
    r.trigger(n.node);
    flow_nodes::NodeTriggerTable[RECORD_TYPE] = saved;
    EXPECT_EQ(seen, (std::vector<float>{0, 1, 2}));
}

TEST(FlowControlNodes, WhileLoopStopsAfter16385BodiesAndABodyOnlyLoopNeverResets) {
    RecordedTriggers t;
    // The limit is tested after a body has run, which gives 16385 bodies for a limit of 16384. S1
    // counts them, and firing the completed list is what would clear it; with that list empty the
    // count survives the second trigger, so the third one stops after a single body.
    ListNode n(169, {S0, S1}, 2, {1});
    Graph r(n.w);
    r.set<u32>(S0, 1);
    CapturedLog log;
    r.trigger(n.node);
    EXPECT_EQ(t.hits().size(), 16385u);
    EXPECT_TRUE(log.contains("[Flow] Flow While Loop node exceeded max allowed iterations of 16384"))
        << log.text;
    r.set<u32>(S0, 0);
    r.trigger(n.node);
    EXPECT_EQ(r.get<float>(S1), 16385.0f) << "no completed list: the counter stays";
    r.set<u32>(S0, 1);
    t.hits().clear();
    r.trigger(n.node);
    EXPECT_EQ(t.hits().size(), 1u) << "the kept count is already past the limit";
}

TEST(FlowControlNodes, WhileLoopEndsAtTheLimitWhenItsInputsResetTheCounter) {
    RecordedTriggers t;
    const flow_nodes::NodeTrigger saved = flow_nodes::NodeTriggerTable[FIRE_TYPE];
    // Clears the counter each time the loop runs its nested list, so the slot alone can't reach
    // the limit; the loop has to count its rounds apart from it.
    flow_nodes::NodeTriggerTable[FIRE_TYPE].trigger = [](flow::FlowContext *c, const u32 *, u32) {
        memset(c->instance + S1, 0, 4);
    };
    W w;
    const u32 body = w.add_node(RECORD_TYPE), reset = w.add_node(FIRE_TYPE);
    std::vector<u32> d{S0, S1};
    W::append_lists(d, {{body}, {}});
    const u32 loop = w.add_node(169, d, w.add_list({reset}));
    w.set_image<u32>(S0, 1);
    Graph r(w);
    CapturedLog log;
    flow::trigger_node(&r.c, flow::node(r.f.data(), loop), loop);
    flow_nodes::NodeTriggerTable[FIRE_TYPE] = saved;
    EXPECT_EQ(t.hits().size(), 16385u);
    EXPECT_TRUE(log.contains("exceeded max allowed iterations of 16384")) << log.text;
}

TEST(FlowControlNodes, WhileLoopReadsItsConditionAnewAndResetsWhenItCompletes) {
    // The body is a Once whose counter is the condition slot's neighbour; the nested list of the
    // loop copies "not fired yet" into the condition.
    static u32 runs;
    runs = 0;
    RecordedTriggers t;
    const flow_nodes::NodeTrigger saved = flow_nodes::NodeTriggerTable[FIRE_TYPE];
    flow_nodes::NodeTriggerTable[FIRE_TYPE].trigger = [](flow::FlowContext *c, const u32 *, u32) {
        // True for the first three readings and false for the fourth: three bodies, then the
        // completed list.
        const u32 go = ++runs <= 3;
        memcpy(c->instance + S0, &go, 4);
    };
    W w;
    const u32 body = w.add_node(RECORD_TYPE), done = w.add_node(RECORD_TYPE);
    const u32 condition = w.add_node(FIRE_TYPE);
    std::vector<u32> d{S0, S1};
    W::append_lists(d, {{body}, {done}});
    const u32 loop = w.add_node(169, d, w.add_list({condition}));
    Graph r(w);
    flow::trigger_node(&r.c, flow::node(r.f.data(), loop), loop);
    flow_nodes::NodeTriggerTable[FIRE_TYPE] = saved;
    EXPECT_EQ(t.nodes(), (std::vector<u32>{body, body, body, done}));
    EXPECT_EQ(r.get<float>(S1), 0.0f);
}

TEST(FlowControlNodes, FlipFlopAlternatesFromTheImagesStateAndReadsOnlyBitZero) {
    // 6 has bit 0 clear and so starts at list 0 just as 0 does; 1 starts at list 1.
    for (u32 state : {0u, 1u, 6u}) {
        RecordedTriggers t;
        ListNode n(24, {S0}, 2);
        n.w.set_image<u32>(S0, state);
        Graph r(n.w);
        for (int i = 0; i < 4; ++i)
            r.trigger(n.node);
        const u32 a = state & 1;
        EXPECT_EQ(picks(t, n.records), (std::vector<u32>{a, 1 - a, a, 1 - a})) << state;
    }
}

TEST(FlowControlNodes, OnceFiresOnceAndGateFollowsItsPorts) {
    RecordedTriggers t;
    ListNode once(19, {S0}, 1);
    Graph r(once.w);
    r.trigger(once.node);
    r.trigger(once.node);
    EXPECT_EQ(t.hits().size(), 1u);

    t.hits().clear();
    ListNode gate(20, {S0}, 1);
    Graph g(gate.w);
    // Four of these triggers enter by port 0, and two of them may reach the list; S0 decides
    // which.
    g.trigger(gate.node, 0);
    g.trigger(gate.node, 1);
    g.trigger(gate.node, 0);
    g.trigger(gate.node, 3);
    g.trigger(gate.node, 3);
    g.trigger(gate.node, 0);
    EXPECT_EQ(g.get<u32>(S0), 1u) << "port 3 twice leaves the flag";
    g.trigger(gate.node, 2);
    g.trigger(gate.node, 7);
    g.trigger(gate.node, 0);
    EXPECT_EQ(t.hits().size(), 2u);
}

TEST(FlowControlNodes, RandomOutputNeverRepeatsAndShuffleUsesEachListOncePerRound) {
    global_random() = 12345;
    RecordedTriggers t;
    // Only lists 1 and 7 lead anywhere, so a random choice without the rule would soon repeat one
    // of them.
    ListNode random(25, {S0}, 8, {0, 2, 3, 4, 5, 6});
    random.w.set_image<u32>(S0, 0xFFFFFFFF);
    Graph r(random.w);
    for (int i = 0; i < 20; ++i)
        r.trigger(random.node);
    const std::vector<u32> p = picks(t, random.records);
    for (size_t i = 1; i < p.size(); ++i)
        EXPECT_NE(p[i], p[i - 1]) << i;

    for (u32 mask : {0u, 0xFFFFFFF0u}) {
        t.hits().clear();
        ListNode shuffle(281, {S0}, 8, {1, 3, 4, 5, 6, 7});
        shuffle.w.set_image<u32>(S0, mask); // bits past the two lists are ignored
        Graph s(shuffle.w);
        for (int i = 0; i < 10; ++i)
            s.trigger(shuffle.node);
        const std::vector<u32> q = picks(t, shuffle.records);
        ASSERT_EQ(q.size(), 10u);
        // Only 0 + 2 adds up to 2 here, since list 1 is empty: a repeated pick would give 0 or 4.
        for (size_t i = 0; i < q.size(); i += 2)
            EXPECT_EQ(q[i] + q[i + 1], 2u) << "lists 0 and 2 once each per round, at " << i;
    }

    t.hits().clear();
    ListNode three(281, {S0}, 8, {3, 4, 5, 6, 7});
    Graph s(three.w);
    for (int i = 0; i < 9; ++i)
        s.trigger(three.node);
    const std::vector<u32> q = picks(t, three.records);
    // Each pick sets one bit, and three different ones give 1 | 2 | 4 = 7, where 0, 0, 2 would
    // give 5.
    for (size_t i = 0; i < q.size(); i += 3)
        EXPECT_EQ((1u << q[i]) | (1u << q[i + 1]) | (1u << q[i + 2]), 7u) << i;
}

TEST(FlowControlNodes, SequenceAndBranchFireTheirNonEmptyLists) {
    RecordedTriggers t;
    ListNode seq(44, {}, 8, {1, 5});
    Graph r(seq.w);
    r.trigger(seq.node);
    EXPECT_EQ(picks(t, seq.records), (std::vector<u32>{0, 2, 3, 4, 6, 7}));

    t.hits().clear();
    ListNode branch(55, {S0}, 2);
    Graph b(branch.w);
    // S0 is still 0 and selects list 1; setting it to 1 selects list 0.
    b.trigger(branch.node);
    b.set<u32>(S0, 1);
    b.trigger(branch.node);
    EXPECT_EQ(picks(t, branch.records), (std::vector<u32>{1, 0}));
}

TEST(FlowControlNodes, CompareNumbersFiresTheOrderedListsAndTreatsNaNAsLess) {
    struct Case {
        float a, b;
        std::vector<u32> lists;
    };
    // The lists stand for less, less or equal, equal, greater or equal and greater. Equal numbers
    // thus fire the middle three, and a NaN on either side fires the first two.
    const Case cases[] = {
        {1, 1, {1, 2, 3}}, {0, 1, {0, 1}}, {2, 1, {3, 4}}, {NAN, 1, {0, 1}}, {1, NAN, {0, 1}}};
    for (const Case &k : cases) {
        RecordedTriggers t;
        ListNode n(31, {S0, S1}, 5);
        Graph r(n.w);
        r.set(S0, k.a);
        r.set(S1, k.b);
        r.trigger(n.node);
        EXPECT_EQ(picks(t, n.records), k.lists) << k.a << " " << k.b;
    }
}

TEST(FlowControlNodes, CompareValuesNeedsEqualTypesAndReadsAtMostTheStringField) {
    struct Case {
        u32 type_a, type_b;
        const char *a, *b; // strings; for other types the first bytes are compared
        u32 list;
    };
    // Type 5 compares four bytes, type 7 text. Types 5 and 10 differ even over the same bytes, so
    // that row fires list 1.
    const Case cases[] = {{7, 7, "crate", "crate", 0},
                          {7, 7, "crate", "crates", 1},
                          {5, 5, "abcd", "abcd", 0},
                          {5, 10, "abcd", "abcd", 1},
                          {5, 5, "abcd", "abce", 1}};
    for (const Case &k : cases) {
        RecordedTriggers t;
        ListNode n(36, {k.type_a, STRING_A, k.type_b, STRING_B}, 2);
        n.w.image.resize(STRING_B + 128, 0);
        strcpy(reinterpret_cast<char *>(n.w.image.data() + STRING_A), k.a);
        strcpy(reinterpret_cast<char *>(n.w.image.data() + STRING_B), k.b);
        Graph r(n.w);
        r.trigger(n.node);
        EXPECT_EQ(picks(t, n.records), std::vector<u32>{k.list}) << k.a << " " << k.b;
    }
    // Two full fields without a terminator compare equal on their 128 bytes and read no further.
    RecordedTriggers t;
    ListNode n(36, {7, STRING_A, 7, STRING_B}, 2);
    // The second field ends where the image ends, at 320, so a comparison that looked for a
    // terminator would run out of it.
    n.w.image.resize(STRING_B + 128, 'x');
    Graph r(n.w);
    r.trigger(n.node);
    EXPECT_EQ(picks(t, n.records), std::vector<u32>{0});
    // An unconnected side fires nothing.
    ListNode open(36, {7, STRING_A, 7, flow::NOT_CONNECTED}, 2);
    Graph o(open.w);
    t.hits().clear();
    o.trigger(open.node);
    EXPECT_TRUE(t.hits().empty());
}

} // namespace
