/*
 * Checks that flow variables are stored and found again by scope: per compiled flow, per
 * environment or for the whole application. VariableFlow pairs a set node with a get node; a test
 * makes a context over some environment, sets through one and reads through the same or another. A
 * value that shows up, or reads as zero, tells which storage the two share. Environments made from
 * another one stand for spawned units.
 */
#include "../application/application_test_support.h"
#include "application/application/application.h"
#include "application/flow/flow_nodes_variables.h"
#include "application/flow/flow_value_node.h"
#include "foundation/config/global_allocators.h"

#include <gtest/gtest.h>

#include <array>
#include <list>

namespace tarrowen::test {
using namespace game_data;
namespace {

// The other scopes appear as plain numbers below: 0 is the flow scope and 1 the application scope.
enum : u32 { SCOPE_ENVIRONMENT = 2 };
using Text = std::array<char, 128>;
using Bytes = std::array<u8, 16>;

// A compiled flow with one set and one get node of a kind, both with the same scope; the name and
// the value go in through TA and SA, the read value comes out in SB (strings: TB).
struct VariableFlow {
    // The setter's words are value, name and scope. String values go in through TC, as SA has room
    // for 16 bytes only. Getter 274 takes one more input in front, left unconnected here.
    VariableFlow(u32 set_type, u32 get_type, u32 scope, bool string = false) : out(string ? TB : SB) {
        w.image.resize(INSTANCE_BYTES);
        set_node = w.add_node(set_type, {string ? TC : SA, TA, scope});
        get_node = w.add_node(get_type, get_type == 274 ? std::vector<u32>{NC, TA, scope, out}
                                                        : std::vector<u32>{TA, scope, out});
        f = std::make_unique<FlowInstance>(w.build());
    }
    // A context of this compiled flow over a fresh instance (another instance of the same flow).
    flow::FlowContext context(FlowEnvironment *environment) {
        instances.emplace_back(INSTANCE_BYTES, 0);
        // The context points into a buffer owned by this object, so it must not outlive it. Copies
        // of a context share the same instance.
        return {f->data(), instances.back().data(), environment, nullptr};
    }
    // The whole field is cleared first so that a shorter name keeps no tail of the last one. The
    // name must be shorter than 128 bytes to stay terminated.
    void name(flow::FlowContext &c, const std::string &n) {
        memset(c.instance + TA, 0, 128);
        memcpy(c.instance + TA, n.data(), n.size());
    }
    template <typename T> void set(flow::FlowContext c, const std::string &n, T value, u32 port = 0) {
        name(c, n);
        // String tests fill TC beforehand and pass a dummy 0, which lands in the unused SA.
        memcpy(c.instance + SA, &value, sizeof value);
        flow::trigger_node(&c, flow::node(f->data(), set_node), FlowWriter::entry(set_node, port));
    }
    template <typename T> T get(flow::FlowContext c, const std::string &n) {
        name(c, n);
        // The fill makes an unwritten output visible: an unset variable has to be written as zero,
        // not left out. The getter is entered at port 3, so it must not depend on port 0 as the
        // setter does.
        memset(c.instance + out, 0xCD, sizeof(T));
        flow::trigger_node(&c, flow::node(f->data(), get_node), FlowWriter::entry(get_node, 3));
        T v;
        memcpy(&v, c.instance + out, sizeof v);
        return v;
    }

    FlowWriter w;
    u32 set_node, get_node, out;
    std::unique_ptr<FlowInstance> f;
    std::list<std::vector<u8>> instances;
};

struct FlowVariableNodes : WithGlobalAllocators {
    // Members are destroyed in reverse order, so the environment goes before the application and
    // the allocator it was given.
    TestAllocator a;
    Options o{{"ulmgard2"}};
    Application application{*o.options};
    FlowEnvironment world{a, &application, nullptr, nullptr};
};

TEST_F(FlowVariableNodes, ApplicationScopeReachesEveryOwner) {
    // One environment is made from the world's, the other straight from the application, so the
    // application is what they have in common.
    FlowEnvironment unit(a, world), level(a, &application, nullptr, nullptr);
    VariableFlow unit_flow(214, 269, 1), level_flow(214, 269, 1);
    unit_flow.set(unit_flow.context(&unit), "speed", 2.5f);
    EXPECT_EQ(level_flow.get<float>(level_flow.context(&level), "speed"), 2.5f);
    EXPECT_EQ(level_flow.get<float>(level_flow.context(&level), "other"), 0.0f);
}

TEST_F(FlowVariableNodes, EnvironmentScopeStaysWithinOneUnit) {
    FlowEnvironment unit_a(a, world), unit_b(a, world);
    VariableFlow unit_type(214, 269, SCOPE_ENVIRONMENT), subroutine(214, 269, SCOPE_ENVIRONMENT);
    unit_type.set(unit_type.context(&unit_a), "hp", 5.0f);
    EXPECT_EQ(subroutine.get<float>(subroutine.context(&unit_a), "hp"), 5.0f)
        << "another flow of the same owner";
    EXPECT_EQ(unit_type.get<float>(unit_type.context(&unit_b), "hp"), 0.0f)
        << "another unit of the same type";
}

TEST_F(FlowVariableNodes, FlowScopeIsKeyedByTheCompiledFlowWithinAnEnvironment) {
    FlowEnvironment unit_a(a, world), unit_b(a, world);
    VariableFlow flow(214, 269, 0), other(214, 269, 0);
    flow.set(flow.context(&unit_a), "n", 3.0f);
    EXPECT_EQ(flow.get<float>(flow.context(&unit_a), "n"), 3.0f)
        << "another instance sharing the environment";
    // Both flows have the same content; being separate builds is enough to keep their variables
    // apart.
    EXPECT_EQ(other.get<float>(other.context(&unit_a), "n"), 0.0f) << "another compiled flow";
    EXPECT_EQ(flow.get<float>(flow.context(&unit_b), "n"), 0.0f) << "another environment";
}

TEST_F(FlowVariableNodes, SpawnedEnvironmentsCopyTheirSpawnersValues) {
    VariableFlow v(217, 272, SCOPE_ENVIRONMENT, true);
    FlowEnvironment spawner(a, &application, nullptr, nullptr);
    flow::FlowContext c = v.context(&spawner);
    // The counts 7 and 6 include the terminating zero.
    memcpy(c.instance + TC, "before", 7);
    v.set(c, "s", 0);
    {
        // The values are copied when the environment is made, so "after" written in the unit must
        // not reach the spawner, which is read again once the unit is gone.
        FlowEnvironment unit(a, spawner);
        flow::FlowContext u = v.context(&unit);
        EXPECT_STREQ(v.get<Text>(u, "s").data(), "before");
        memcpy(u.instance + TC, "after", 6);
        v.set(u, "s", 0);
        EXPECT_STREQ(v.get<Text>(u, "s").data(), "after");
    }
    EXPECT_STREQ(v.get<Text>(c, "s").data(), "before");
}

TEST_F(FlowVariableNodes, EveryKindRoundTrips) {
    struct Case {
        u32 set_type, get_type, bytes;
        std::vector<u8> value, read;
    };
    auto bytes_of = [](auto v) {
        std::vector<u8> b(sizeof v);
        memcpy(b.data(), &v, sizeof v);
        return b;
    };
    const Case cases[] = {
        {214, 269, 4, bytes_of(1.5f), bytes_of(1.5f)},
        {218, 273, 4, bytes_of(5u), bytes_of(1u)},
        {215, 270, 12, bytes_of(Vector3{1, 2, 3}), bytes_of(Vector3{1, 2, 3})},
        {216, 271, 16, bytes_of(Quaternion{1, 2, 3, 4}), bytes_of(Quaternion{1, 2, 3, 4})},
        {34, 268, 4, bytes_of(0x12345u), bytes_of(0x12345u)},
        {219, 274, 8, bytes_of(0x1122334455667788ull), bytes_of(0x1122334455667788ull)},
    };
    for (const Case &k : cases) {
        for (u32 scope : {0u, 1u, 2u}) {
            FlowEnvironment e(a, &application, nullptr, nullptr);
            VariableFlow v(k.set_type, k.get_type, scope);
            flow::FlowContext c = v.context(&e);
            // Application values last across the loop, as the application is shared, so this name
            // must not be set anywhere in it.
            EXPECT_EQ(v.get<Bytes>(c, "never set")[0], 0u) << k.set_type;
            memcpy(c.instance + SA, k.value.data(), k.value.size());
            v.name(c, "x");
            flow::trigger_node(&c, flow::node(v.f->data(), v.set_node), v.set_node);
            const auto got = v.get<Bytes>(c, "x");
            // Only the kind's own width is compared; for a float the 12 bytes after it still hold
            // the fill.
            EXPECT_EQ(std::vector<u8>(got.begin(), got.begin() + k.bytes), k.read)
                << k.set_type << " scope " << scope;
        }
    }
}

TEST_F(FlowVariableNodes, SetActsOnlyOnPortZeroWithValueAndName) {
    VariableFlow v(214, 269, 1);
    v.set(v.context(&world), "p", 4.0f, 1);
    for (u32 word : {0u, 1u}) {
        VariableFlow unconnected(214, 269, 1);
        // Word 0 is the value and word 1 the name. The constructor has already built the flow, so
        // the change takes effect only through the rebuild below.
        unconnected.w.nodes[unconnected.set_node].data[word] = NC;
        unconnected.f = std::make_unique<FlowInstance>(unconnected.w.build());
        unconnected.set(unconnected.context(&world), "p", 4.0f);
    }
    // Reading 0 would not tell a missing entry from a stored zero, so the count shows that none of
    // the three attempts created one.
    EXPECT_EQ(application.flow_variables.numbers.count, 0u);
    EXPECT_EQ(v.get<float>(v.context(&world), "p"), 0.0f);
}

TEST_F(FlowVariableNodes, StringsAreBoundedAndNeverSetNamesReadEmpty) {
    VariableFlow v(217, 272, SCOPE_ENVIRONMENT, true);
    flow::FlowContext c = v.context(&world);
    EXPECT_EQ(v.get<char>(c, "missing"), 0);
    // A full field without a terminator is stored as its 128 bytes, read back as 127 and a zero.
    memset(c.instance + TC, 'a', 128);
    v.set(c, "long", 0);
    const auto got = v.get<Text>(c, "long");
    EXPECT_EQ(std::string(got.data()), std::string(127, 'a'));
}

} // namespace
} // namespace tarrowen::test
