/*
 * Runs Flow's math nodes one at a time on a small block of slots and compares the output with
 * exact or nearly exact values, edge cases such as NaN, negative zero and inverted ranges
 * included. Pure value nodes go through ValueNode, while the accumulator needs a built flow
 * because it has several input ports and fires a list. The random test replays the generator
 * beside the nodes, so it depends on the number and order of draws.
 */
#include "application/flow/flow_random.h"
#include "application/flow/flow_value_node.h"
#include "foundation/utility/random.h"
#include "support/captured_log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tarrowen::test {
using namespace game_data;
namespace {

const float NaN = std::numeric_limits<float>::quiet_NaN();

// A scalar node with one, two or three inputs; the output follows them.
float scalar(u32 type, std::vector<float> inputs) {
    // The loop takes one slot more than there are inputs, and that last one is the output: two
    // inputs give SA, SB and the output SC. Four slots limit this to three inputs.
    std::vector<u32> data;
    const u32 slots[] = {SA, SB, SC, SD};
    for (size_t k = 0; k <= inputs.size(); ++k)
        data.push_back(slots[k]);
    ValueNode n(type, data);
    for (size_t k = 0; k < inputs.size(); ++k)
        n.set(slots[k], inputs[k]);
    // A marker in the output, so a node that writes nothing doesn't pass with a leftover zero.
    n.set(slots[inputs.size()], 12345.0f);
    n.run();
    // Comparisons write the words 0 and 1.
    if (type >= 86 && type <= 91) return float(n.get<u32>(slots[inputs.size()]));
    return n.get<float>(slots[inputs.size()]);
}

TEST(FlowMathNodes, ResultsByType) {
    struct Case {
        u32 type;
        std::vector<float> inputs;
        float expected;
    };
    // Some rows fix a choice that the plain math function would not make. Rounding takes halves
    // upwards, so 2.5 gives 3 and -0.5 gives 0. Type 134 answers in degrees, yet gives 0 for (1,
    // 0), where atan2f would give 90. The comparison rows with a NaN give 0.
    const Case cases[] = {
        {78, {-0.5f}, 0.0f},
        {78, {3.0f}, 3.0f},
        {78, {3e9f}, 3e9f},
        {78, {2.25f}, 3.0f},
        {79, {-0.5f}, -1.0f},
        {79, {2.75f}, 2.0f},
        {79, {NaN}, NaN},
        {80, {-1.25f}, 0.75f},
        {81, {-0.5f}, 0.0f},
        {81, {2.5f}, 3.0f},
        {82, {NaN}, 0.0f},
        {82, {-3.0f}, -1.0f},
        {134, {1.0f, 0.0f}, 0.0f},
        {134, {1.0f, -1.0f}, atan2f(1.0f, -1.0f) * 57.295776f},
        {76, {5.0f, 10.0f, 0.0f}, 0.0f}, // min above max: over max gives max
        {76, {-1.0f, 10.0f, 0.0f}, 10.0f},
        {76, {NaN, 0.0f, 1.0f}, NaN},
        {53, {1.5f, 2.0f}, 3.5f},
        {157, {1.0f, 0.0f}, INFINITY},
        {67, {NaN, 1.0f}, NaN},
        {68, {1.0f, NaN}, 1.0f},
        {93, {2.0f, 4.0f, 0.5f}, 3.0f},
        {246, {-0.0f}, 0.0f},
        {135, {60.0f}, cosf(60.0f * 0.017453292f)},
        {132, {1.0f}, 0.0f},
        {86, {NaN, NaN}, 0.0f},
        {87, {NaN, 1.0f}, 0.0f},
        {87, {2.0f, 1.0f}, 1.0f},
        {88, {NaN, 1.0f}, 0.0f},
        {89, {1.0f, NaN}, 0.0f},
        {90, {NaN, 1.0f}, 0.0f},
        {91, {1.0f, 1.0f}, 1.0f},
        {91, {NaN, 1.0f}, 0.0f},
    };
    for (const Case &k : cases) {
        const float got = scalar(k.type, k.inputs);
        EXPECT_TRUE(same_float(got, k.expected)) << "type " << k.type << " of " << k.inputs[0] << ": " << got;
        // Negative zero equals zero in a float comparison, so the sign is tested apart: rounding
        // -0.5 up with ceilf would give -0, and the table wants plain 0.
        EXPECT_FALSE(std::signbit(got) && k.expected == 0.0f && !std::signbit(k.expected))
            << "type " << k.type;
    }
}

TEST(FlowMathNodes, UnconnectedInputsReadZero) {
    ValueNode n(53, {NC, SB, SC});
    n.set(SB, 2.0f);
    n.run();
    EXPECT_EQ(n.get<float>(SC), 2.0f);
}

TEST(FlowMathNodes, NormalizeToRangeLogsDegenerateRanges) {
    struct Case {
        float value, min, max, expected;
        const char *log;
    };
    const Case cases[] = {
        {5.0f, 0.0f, 10.0f, 0.5f, nullptr},
        {1.0f, 1.0f, 1.0f, 0.0f,
         "[Flow] Normalize to range max value 1.000000 is equal to range min value 1.000000"},
        {5.0f, 10.0f, 0.0f, 0.0f,
         "[Flow] Normalize to range max value 0.000000 is greater than range min value 10.000000"},
        {5.0f, NaN, 1.0f, 0.0f, "is greater than range min value nan"},
    };
    for (const Case &k : cases) {
        ValueNode n(95, {SA, SB, SC, SD});
        n.set(SA, k.value);
        n.set(SB, k.min);
        n.set(SC, k.max);
        // Starts at 7 so that the 0 expected for a degenerate range has to be written by the node.
        n.set(SD, 7.0f);
        CapturedLog log;
        n.run();
        EXPECT_EQ(n.get<float>(SD), k.expected);
        if (k.log) {
            EXPECT_TRUE(log.contains(k.log)) << log.text;
        } else {
            // A valid range must stay silent: 5 in 0 to 10 gives 0.5 and no log line.
            EXPECT_EQ(log.text, "");
        }
    }
}

TEST(FlowMathNodes, AccumulatorAddsSubtractsSetsAndAlwaysFires) {
    RecordedTriggers t;
    FlowWriter w;
    w.image.resize(INSTANCE_BYTES);
    const u32 record = w.add_node(RECORD_TYPE);
    std::vector<u32> d{SA, SB, SC};
    FlowWriter::append_lists(d, {{record}});
    const u32 acc = w.add_node(30, d);
    FlowInstance f(w.build());
    flow::FlowContext c = f.context();
    auto put = [&](u32 slot, float v) { memcpy(f.bytes() + slot, &v, 4); };
    auto stored = [&] {
        float v;
        memcpy(&v, f.bytes() + SC, 4);
        return v;
    };
    put(SA, 10.0f);
    put(SB, 2.5f);
    // Port 0 adds SB, port 1 subtracts it, port 2 copies SA, and port 5 leaves the value alone.
    // From 0 with SB 2.5 and SA 10 the stored value goes 2.5, 5, 2.5, 10, 10.
    const std::pair<u32, float> steps[] = {{0, 2.5f}, {0, 5.0f}, {1, 2.5f}, {2, 10.0f}, {5, 10.0f}};
    for (const auto &[port, expected] : steps) {
        flow::trigger_node(&c, flow::node(f.data(), acc), FlowWriter::entry(acc, port));
        EXPECT_EQ(stored(), expected) << "port " << port;
    }
    // Five steps, five hits: the list fires on port 5 as well, where nothing was stored.
    EXPECT_EQ(t.hits().size(), 5u);
}

TEST(FlowMathNodes, RandomDrawsFollowTheFlowSequenceFromZero) {
    const u32 saved = flow::random_state();
    const u32 global_before = global_random();
    flow::random_state() = 0;
    u32 x = 0;
    // A copy of the generator: the product wraps at 32 bits, and the factor, about 2^-32, scales
    // the state to the range 0 to 1. From state 0 the first draw is 1013904223 / 2^32, about
    // 0.236.
    auto next = [&x] {
        x = x * 1664525u + 1013904223u;
        return float(x) * 2.3283064e-10f;
    };

    ValueNode r(42, {SA, SB, SC});
    r.set(SB, 1.0f);
    r.run();
    EXPECT_EQ(r.get<float>(SC), float(1013904223u) * 0x1p-32f);
    // The result is dropped; the call only brings x level with the draw the node just made.
    next();

    ValueNode v(72, {SA, SB, SC});
    v.set(SA, Vector3{0.0f, 10.0f, 20.0f});
    v.set(SB, Vector3{1.0f, 11.0f, 21.0f});
    v.run();
    // Declarators are evaluated left to right, so this draws x, then y, then z, the order the node
    // must follow.
    const float rx = next(), ry = next(), rz = next();
    const Vector3 got = v.get<Vector3>(SC);
    EXPECT_EQ(got.x, rx);
    EXPECT_EQ(got.y, 10.0f + ry * 1.0f);
    EXPECT_EQ(got.z, 20.0f + rz * 1.0f);

    ValueNode u(48, {SA});
    u.run();
    next();
    next();
    EXPECT_EQ(flow::random_state(), x) << "a unit vector takes two draws";
    const Vector3 unit = u.get<Vector3>(SA);
    EXPECT_NEAR(unit.x * unit.x + unit.y * unit.y + unit.z * unit.z, 1.0f, 1e-5f);
    EXPECT_EQ(global_random(), global_before) << "the process-wide sequence is not Flow's";
    // The sequence is shared by the process, so the earlier state is put back for later tests.
    flow::random_state() = saved;
}

} // namespace
} // namespace tarrowen::test
