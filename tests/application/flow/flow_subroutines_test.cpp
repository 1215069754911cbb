/*
 * Checks how nested flows are placed behind their owner's instance, linked back to it and fed with
 * its values. The path is resolve_subroutines for the extra size, lay_out_subroutines to copy the
 * images and set their offsets, then init_subroutines to complete the parent links, and each step
 * needs the one before. The binding tests then copy inputs down and outputs up between two
 * contexts, either directly or through an external event that takes the parent's inputs first.
 */
#include "application/flow/flow_bindings.h"
#include "application/flow/flow_parents.h"
#include "application/flow/flow_subroutines.h"
#include "application/flow/flow_test_support.h"
#include "application/flow/runtime.h"
#include "foundation/resource/resource_manager.h"
#include "support/crash_capture.h"

#include <gtest/gtest.h>
#include <memory>

using namespace tarrowen;
using namespace tarrowen::test;
using namespace game_data;

namespace {

using W = FlowWriter;

// "flow" resources held by a resource manager, as subroutines find them.
struct FlowResources {
    FlowResources() { resources.register_type("flow"); }
    // The manager's table holds raw pointers to memory owned by `blocks`, which is destroyed
    // before `resources`, so the entries are taken out here first.
    ~FlowResources() {
        ScopedLock l(resources.lock);
        for (const auto &n : names)
            resources.find_type(IdString64("flow").id())->resources.remove(n);
    }
    const flow::FlowData *add(const char *name, const W &w) {
        // FlowInstance serves here for its aligned block. Held by unique_ptr, the block keeps its
        // address when the vector grows, so the manager's entry and the returned pointer stay
        // valid.
        blocks.push_back(std::make_unique<FlowInstance>(w.build()));
        ScopedLock l(resources.lock);
        resources.find_type(IdString64("flow").id())->resources[IdString64(name)] = {blocks.back()->block, 1};
        names.push_back(IdString64(name));
        return blocks.back()->data();
    }
    TestAllocator allocator;
    ResourceManager resources{nullptr, nullptr, allocator};
    std::vector<std::unique_ptr<FlowInstance>> blocks;
    std::vector<IdString64> names;
};

// A flow whose image is `size` bytes of `fill` after the parent link.
W filled(u32 size, u8 fill) {
    W w;
    // `size` must be at least PARENT_LINK_SIZE, or the memset would run past the image. The zeroed
    // link means no parent, and the fill byte shows later whose image landed where.
    w.image.assign(size, fill);
    memset(w.image.data(), 0, flow::PARENT_LINK_SIZE);
    return w;
}

// Expected layout: the owner's image at 0 to 47, s1 at 48 to 87, s1a at 88 to 119, s2 at 120 to
// 155. s1a comes before s2 because a subroutine's own nested flows follow it directly.
TEST(FlowSubroutines, NestedImagesFollowTheirOwnerDepthFirstWithRelativeOffsets) {
    FlowResources r;
    W s1a = filled(32, 0xA1);
    W s1 = filled(40, 0x01);
    const u32 s1a_node = s1.add_subroutine(IdString64("s1a").id());
    W s2 = filled(36, 0x02);
    r.add("s1a", s1a);
    const flow::FlowData *s1_data = r.add("s1", s1);
    r.add("s2", s2);
    W own = filled(48, 0xEE);
    // Moves the first subroutine to node index 1, so a link whose node was left at zero would fail
    // the check against n1.
    own.add_node(6, {0, 0});
    const u32 n1 = own.add_subroutine(IdString64("s1").id());
    const u32 n2 = own.add_subroutine(IdString64("s2").id());
    FlowInstance p(own.build(), 32 + 40 + 36);

    // The result counts nested images at both depths but not the owner's own 48 bytes.
    EXPECT_EQ(flow::resolve_subroutines(p.data(), &r.resources), 40u + 32u + 36u);
    u8 *cursor = p.bytes() + 48;
    flow::lay_out_subroutines(p.data(), cursor, p.bytes());
    EXPECT_EQ(cursor, p.bytes() + 48 + 40 + 32 + 36);
    EXPECT_EQ(flow::subroutine_offset(flow::node(p.data(), n1)), 48u);
    EXPECT_EQ(flow::subroutine_offset(flow::node(p.data(), n2)), 48u + 40 + 32);
    // s1's block can be nested by more than one owner, so the offset stored in it can't depend on
    // where this owner put s1.
    EXPECT_EQ(flow::subroutine_offset(flow::node(s1_data, s1a_node)), 40u) << "relative to its own parent";
    // The last byte of each copied image, at 87, 119 and 155, proves that the whole image was
    // copied and not overwritten by the next.
    EXPECT_EQ(p.bytes()[48 + 39], 0x01);
    EXPECT_EQ(p.bytes()[48 + 40 + 31], 0xA1);
    EXPECT_EQ(p.bytes()[48 + 72 + 35], 0x02);

    // Layout fills in the parent's data and node; the instance address stays zero until
    // init_subroutines.
    const flow::FlowParentLink laid = flow::parent_link(p.bytes() + 48 + 40);
    EXPECT_EQ(laid.parent_data, reinterpret_cast<u64>(s1_data));
    EXPECT_EQ(laid.node, s1a_node);
    EXPECT_EQ(laid.parent_instance, 0u);

    TestAllocator environment_allocator;
    FlowEnvironment environment{environment_allocator};
    flow::init_subroutines(p.data(), p.bytes(), &environment);
    const flow::FlowParentLink first = flow::parent_link(p.bytes() + 48);
    // This link must lead to s1's copy inside the instance, one level up, and not to the outermost
    // flow.
    const flow::FlowParentLink nested = flow::parent_link(p.bytes() + 48 + 40);
    const flow::FlowParentLink second = flow::parent_link(p.bytes() + 48 + 72);
    EXPECT_EQ(first.parent_instance, reinterpret_cast<u64>(p.bytes()));
    EXPECT_EQ(first.node, n1);
    EXPECT_EQ(nested.parent_instance, reinterpret_cast<u64>(p.bytes() + 48));
    EXPECT_EQ(second.parent_environment, reinterpret_cast<u64>(&environment));
    EXPECT_EQ(second.parent_data, reinterpret_cast<u64>(p.data()));
}

// Resolving a flow that names itself would never end, so the depth limit turns it into a fatal
// error.
TEST(FlowSubroutines, AFlowThatContainsItselfIsFatal) {
    FlowResources r;
    W loop = filled(32, 0);
    loop.add_subroutine(IdString64("loop").id());
    const flow::FlowData *data = r.add("loop", loop);
    CrashCapture crash;
    crash.exit_code_of([&] { flow::resolve_subroutines(data, &r.resources); });
    ASSERT_EQ(crash.reports.size(), 1u);
    EXPECT_NE(crash.reports[0].message.find("nested more than 64 deep"), std::string::npos)
        << crash.reports[0].message;
}

// A parent with one subroutine bound by {string in, float in, unconnected in, missing in; float out}.
struct BoundPair {
    // Bindings are triples of variable id, parent offset and size. Input 1 is a text copied from
    // 28 to 40, input 2 a float from 160 to 168, input 3 isn't connected, input 4 names a variable
    // the nested flow lacks, and output 5 goes from 176 back to 200.
    BoundPair() {
        W nested = filled(200, 0);
        nested.variables = {{1, 40, 7}, {2, 168, 5}, {3, 172, 5}, {5, 176, 5}};
        nested.add_node(RECORD_TYPE);
        // The single list entry 0 means port 0 of node 0, the recording node above, so event 77
        // shows up as a hit on node 0.
        const u32 event = nested.add_node(6, {0, 1, 0});
        nested.events = {{77, event}};
        nested_data = r.add("nested", nested);
        // The fill is non-zero so that bytes copied by mistake, such as input 4's at 164 or those
        // after a text's terminator, show up in the zeroed nested image.
        W parent = filled(240, 0xCC);
        node = parent.add_subroutine(IdString64("nested").id(),
                                     {1, 28, 128, 2, 160, 4, 3, 0xFFFFFFFF, 4, 4, 164, 4}, {5, 200, 4});
        p = std::make_unique<FlowInstance>(parent.build(), 200);
        flow::resolve_subroutines(p->data(), &r.resources);
        u8 *cursor = p->bytes() + 240;
        flow::lay_out_subroutines(p->data(), cursor, p->bytes());
        flow::init_subroutines(p->data(), p->bytes(), &environment);
        strcpy(reinterpret_cast<char *>(p->bytes() + 28), "hi");
        const float f = 2.5f;
        memcpy(p->bytes() + 160, &f, 4);
    }
    u8 *sub() const { return p->bytes() + 240; }
    flow::FlowContext parent_context() const {
        return p->context(const_cast<FlowEnvironment *>(&environment));
    }
    flow::FlowContext nested_context() const {
        return {nested_data, sub(), const_cast<FlowEnvironment *>(&environment), nullptr};
    }

    FlowResources r;
    TestAllocator environment_allocator;
    FlowEnvironment environment{environment_allocator};
    const flow::FlowData *nested_data;
    std::unique_ptr<FlowInstance> p;
    u32 node;
};

TEST(FlowBindings, InputsCopyTextAndTerminatorOnlyAndSkipUnconnectedOrMissingVariables) {
    BoundPair b;
    const flow::FlowContext parent = b.parent_context(), nested = b.nested_context();
    // Writes "hi" and its terminator to 40, 41 and 42. Byte 43 stays zero although the parent has
    // 0xCC at the matching place.
    set_nested(&parent, &nested, flow::node(b.p->data(), b.node));
    EXPECT_STREQ(reinterpret_cast<const char *>(b.sub() + 40), "hi");
    EXPECT_EQ(b.sub()[43], 0) << "bytes after the terminator stay as they were";
    float f;
    memcpy(&f, b.sub() + 168, 4);
    EXPECT_EQ(f, 2.5f);
    // Covers variable 3 at 172, which has no connection, and output 5 at 176, which copying inputs
    // must not touch.
    for (u32 i = 172; i < 180; ++i)
        EXPECT_EQ(b.sub()[i], 0) << i;

    const float out = 7.0f;
    memcpy(b.sub() + 176, &out, 4);
    flow::copy_outputs_from_nested(&parent, &nested, flow::binding_of(flow::node(b.p->data(), b.node)));
    memcpy(&f, b.p->bytes() + 200, 4);
    EXPECT_EQ(f, 7.0f);

    // Any other parent type is fatal, naming both contexts.
    W other;
    const u32 bad = other.add_node(6, {0, 0});
    FlowInstance o(other.build());
    CrashCapture crash;
    crash.exit_code_of([&] { set_nested(&parent, &nested, flow::node(o.data(), bad)); });
    ASSERT_EQ(crash.reports.size(), 1u);
    EXPECT_NE((crash.reports[0].message + crash.reports[0].details).find("Unknown node type: 6"),
              std::string::npos);
}

TEST(FlowBindings, EventsInANestedFlowTakeTheParentsInputsFirstUnlessTheParentIsGone) {
    RecordedTriggers triggers;
    BoundPair b;
    // Borrows the allocator of `triggers`, which therefore has to be declared first. The set
    // starts empty: the parent isn't registered yet.
    LiveFlowSet live(triggers.allocator);
    flow::set_parent_registry(&live);
    flow::FlowContext nested = b.nested_context();

    // The link made by init_subroutines has no check flag, so the parent's inputs are taken
    // although the registry is empty.
    flow::trigger_unit_external_event(&nested, 77);
    EXPECT_EQ(triggers.nodes(), std::vector<u32>{0});
    EXPECT_STREQ(reinterpret_cast<const char *>(b.sub() + 40), "hi");

    // A link that must be checked, to a parent no longer registered: the event runs alone.
    strcpy(reinterpret_cast<char *>(b.p->bytes() + 28), "new");
    flow::FlowParentLink link = flow::parent_link(b.sub());
    link.node |= flow::PARENT_CHECK_REGISTRY;
    flow::set_parent_link(b.sub(), link);
    flow::trigger_unit_external_event(&nested, 77);
    EXPECT_STREQ(reinterpret_cast<const char *>(b.sub() + 40), "hi");
    // Registration goes by the parent's data block; after it the checked link is followed again.
    flow::register_parent(b.p->data());
    flow::trigger_unit_external_event(&nested, 77);
    EXPECT_STREQ(reinterpret_cast<const char *>(b.sub() + 40), "new");

    strcpy(reinterpret_cast<char *>(b.p->bytes() + 28), "cut");
    flow::clear_parent_link(b.sub());
    flow::trigger_unit_external_event(&nested, 77);
    EXPECT_STREQ(reinterpret_cast<const char *>(b.sub() + 40), "new");
    // Four events gave four hits: a parent that can't be reached costs the inputs, not the event.
    EXPECT_EQ(triggers.hits().size(), 4u);
    flow::set_parent_registry(nullptr);
}

} // namespace
