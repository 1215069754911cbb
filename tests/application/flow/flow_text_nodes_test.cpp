/*
 * Runs nodes that convert, join, compare and copy texts and numbers, and a few that read or change
 * the application, and checks what they leave in the instance or the log. Where a value is
 * checked, ValueNode takes the node type and its slots, the test sets inputs, runs the node and
 * reads the output back. The print test builds its own flow instead, because it also needs an
 * output list to see the node fire.
 */
#include "../application/application_test_support.h"
#include "application/application/application.h"
#include "application/flow/flow_value_node.h"
#include "application/flow/flow_window_size.h"
#include "foundation/config/global_allocators.h"
#include "foundation/utility/murmur_hash.h"
#include "support/captured_log.h"

#include <gtest/gtest.h>

#include <limits>

namespace tarrowen::test {
using namespace game_data;
namespace {

// A one-input conversion node: the input in SA, the output in TA (texts) or SB.
template <typename T> std::string to_text(u32 type, T value) {
    ValueNode n(type, {SA, TA});
    n.set(SA, value);
    n.run();
    return n.text(TA);
}

TEST(FlowTextNodes, ValuesToText) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(to_text(49, Vector3{1, 2, 3}), "X=1 Y=2 Z=3");
    EXPECT_EQ(to_text(63, 0.5f), "0.5");
    EXPECT_EQ(to_text(63, 1e20f), "1e+20");
    // NaN and the infinities as the C library writes them.
    EXPECT_EQ(to_text(49, Vector3{inf, -inf, nan}), "X=inf Y=-inf Z=nan");
    // Four components go in and three numbers come out; the identity rotation gives zeros.
    EXPECT_EQ(to_text(148, Quaternion{0, 0, 0, 1}), "X=0 Y=0 Z=0");
    EXPECT_EQ(to_text(147, 2u), "true");
    EXPECT_EQ(to_text(147, 0u), "false");
    // The id is written with all 16 hex digits, padded with zeros on the left.
    EXPECT_EQ(to_text(267, u64(0x1234)), "#ID[0000000000001234]");
}

TEST(FlowTextNodes, NumberConversions) {
    // Inputs are held as raw 32-bit words and results as bytes, so one table covers floats,
    // integers and vectors.
    struct Case {
        u32 type, input;
        std::vector<u8> expected;
    };
    auto f = [](float v) {
        u32 w;
        memcpy(&w, &v, 4);
        return w;
    };
    auto bytes = [](auto v) {
        std::vector<u8> b(sizeof v);
        memcpy(b.data(), &v, sizeof v);
        return b;
    };
    // Type 139 goes by value, not by bits: -0.0 has the non-zero pattern 0x80000000 and still
    // gives 0, as does NaN, while -2 gives 1. Type 140 reads its word as signed, so 0xFFFFFFFF
    // becomes -1 and not 4294967295.
    const Case cases[] = {
        {139, f(-0.0f), bytes(0u)}, {139, f(std::numeric_limits<float>::quiet_NaN()), bytes(0u)},
        {139, f(-2.0f), bytes(1u)}, {140, 0xFFFFFFFF, bytes(-1.0f)},
        {140, 7, bytes(7.0f)},      {138, f(2.0f), bytes(Vector3{2, 2, 2})},
    };
    for (const Case &k : cases) {
        ValueNode n(k.type, {SA, SB});
        n.set(SA, k.input);
        n.run();
        EXPECT_EQ(std::vector<u8>(n.f->bytes() + SB, n.f->bytes() + SB + k.expected.size()), k.expected)
            << k.type;
    }
}

TEST(FlowTextNodes, TextsAreBoundedAndCompareWhole) {
    ValueNode cat(149, {TA, TB, TC});
    cat.set_text(TA, std::string(100, 'a'));
    cat.set_text(TB, std::string(50, 'b'));
    cat.run();
    // A text field has 128 bytes and the result keeps one for its terminator, so 100 a's leave
    // room for 27 b's.
    EXPECT_EQ(cat.text(TC), std::string(100, 'a') + std::string(27, 'b'));

    struct Case {
        std::string a, b;
        u32 equal;
    };
    // The last case fills the field without a terminator, so the comparison has to stop at 128
    // bytes. Type 235 is the negation of 234 and must give the opposite for each pair.
    for (const Case &k : {Case{"door", "door", 1}, Case{"door", "doors", 0}, Case{"", "", 1},
                          Case{std::string(128, 'x'), std::string(128, 'x'), 1}}) {
        for (u32 type : {234u, 235u}) {
            ValueNode n(type, {TA, TB, SA});
            n.set_text(TA, k.a);
            n.set_text(TB, k.b);
            n.run();
            EXPECT_EQ(n.get<u32>(SA), type == 234 ? k.equal : 1 - k.equal) << k.a << " " << k.b;
        }
    }

    ValueNode length(236, {TA, SA});
    length.set_text(TA, std::string(128, 'z'));
    length.run();
    EXPECT_EQ(length.get<float>(SA), 128.0f) << "a field without its terminator";

    ValueNode copy(279, {TA, TB});
    copy.set_text(TA, std::string(128, 'z'));
    copy.run();
    // The copy gives up the last character to gain the terminator its source lacks: 128 in, 127
    // out.
    EXPECT_EQ(copy.text(TB), std::string(127, 'z'));

    ValueNode id(47, {TA, SA});
    id.set_text(TA, "unit");
    id.run();
    // The hash covers the four characters without the terminator, with seed 0.
    EXPECT_EQ(id.get<u64>(SA), murmur_hash_64("unit", 4, 0));
}

TEST(FlowTextNodes, UnconnectedRequiredInputsWriteNothing) {
    for (u32 type : {149u, 234u}) {
        ValueNode n(type, {TA, NC, SA});
        // A marker in the output slot: a node that ran on a missing input and wrote 0 or a text
        // would change it.
        n.set(SA, 0xABu);
        n.run();
        EXPECT_EQ(n.get<u32>(SA), 0xABu) << type;
    }
}

TEST(FlowTextNodes, PrintLogsWhatIsConnectedAndAlwaysFires) {
    RecordedTriggers t;
    struct Case {
        u32 a, b;
        const char *logged;
    };
    // In the second case one space follows the tag and the other starts the text " right"; the
    // missing first text adds nothing. With neither input connected no line is logged at all.
    for (const Case &k :
         {Case{TA, TB, "[Flow] left right"}, Case{NC, TB, "[Flow]  right"}, Case{NC, NC, nullptr}}) {
        FlowWriter w;
        w.image.resize(INSTANCE_BYTES);
        // The lengths 5 and 7 include the terminators.
        memcpy(w.image.data() + TA, "left", 5);
        memcpy(w.image.data() + TB, " right", 7);
        const u32 record = w.add_node(RECORD_TYPE);
        std::vector<u32> d{k.a, k.b};
        FlowWriter::append_lists(d, {{record}});
        const u32 print = w.add_node(1, d);
        FlowInstance f(w.build());
        flow::FlowContext c = f.context();
        CapturedLog log;
        flow::trigger_node(&c, flow::node(f.data(), print), print);
        if (k.logged) {
            EXPECT_TRUE(log.contains(k.logged)) << log.text;
        } else {
            EXPECT_EQ(log.text, "");
        }
    }
    // One hit per case, so the output list fires even when nothing was printed.
    EXPECT_EQ(t.hits().size(), 3u);
}

using FlowApplicationNodes = WithGlobalAllocators;

TEST_F(FlowApplicationNodes, FactsAndQuit) {
    Options o{{"ulmgard2"}};
    Application application(*o.options);
    application.total_time = 2.5;
    TestAllocator a;
    FlowEnvironment environment(a, &application, nullptr, nullptr);

    ValueNode r(265, {SA, SB}, &environment);
    r.run();
    EXPECT_EQ(r.get<float>(SA), 1280.0f);
    EXPECT_EQ(r.get<float>(SB), 720.0f);

    ValueNode time(261, {SA}, &environment);
    time.run();
    EXPECT_EQ(time.get<float>(SA), 2.5f);

    ValueNode platform(262, {TA}, &environment), build(263, {TA}, &environment),
        source(264, {TA}, &environment);
    platform.run();
    build.run();
    // Old text in the slot shows that the node writes an empty result rather than leaving the slot
    // as it was.
    source.set_text(TA, "stale");
    source.run();
    EXPECT_EQ(platform.text(TA), "win32");
    EXPECT_EQ(build.text(TA), "release");
    EXPECT_EQ(source.text(TA), "") << "no settings loaded";

    ValueNode quit(260, {}, &environment);
    quit.run();
    EXPECT_EQ(application.quit, 1);
}

TEST(FlowTextNodes, RemovedAudioLogsAndGoesOn) {
    for (u32 type : {33u, 38u, 40u, 45u}) {
        ValueNode n(type, {});
        // A new log for each type, so one node's message can't satisfy the check for the next.
        CapturedLog log;
        n.run();
        EXPECT_TRUE(log.contains("[Flow] Support for Clavette has been removed.")) << type << log.text;
    }
    // An external event reaching a type-33 node does nothing.
    ValueNode event(33, {});
    CapturedLog log;
    flow_nodes::trigger_out_event(&event.c, flow::node(event.f->data(), event.node), event.node);
    EXPECT_EQ(log.text, "");
}

TEST(FlowTextNodes, PositionAndRotationCopiesItsConstants) {
    const float p[] = {1, 2, 3}, q[] = {0, 0, 1, 0};
    // Words 0 to 2 hold the position and 3 to 6 the rotation, as 12 + 16 bytes make 7 words; 7 and
    // 8 are the output offsets.
    std::vector<u32> d(9);
    memcpy(d.data(), p, 12);
    memcpy(d.data() + 3, q, 16);
    d[7] = SA;
    d[8] = SB;
    ValueNode n(189, d);
    n.run();
    EXPECT_EQ(n.get<Vector3>(SA).z, 3.0f);
    EXPECT_EQ(n.get<Quaternion>(SB).z, 1.0f);
}

} // namespace
} // namespace tarrowen::test
