// Checks arbitrary bytes as a compiled Flow block. Whatever the check accepts must be read in
// place without leaving the bytes: its tables looked up and its events run through the dispatcher
// over a copy of the image.
#include "application/flow/flow_data.h"
#include "application/flow/flow_data_check.h"
#include "application/flow/flow_nodes.h"
#include "application/flow/flow_slots.h"
#include "application/flow/runtime.h"
#include "application/unit/unit_reference.h"
#include "foundation/memory/memory_globals.h"
#include "support/bounded_allocator.h"
#include "support/fuzz_fatal_error.h"

#include <cstdlib>
#include <cstring>

using namespace tarrowen;

namespace {

// Nodes may fire lists that reach themselves many times over (the runtime bounds only the depth):
// every trigger goes through a budget per input, so that such an input ends in time. A loop costs
// as much as its most rounds.
flow_nodes::TriggerFunction originals[flow::NODE_TYPE_COUNT];
u32 calls;
enum : u32 { CALL_BUDGET = 50000, LOOP_COST = 16384 };

// Camera, light, mesh and material handles are pointers that nodes put into the instance; the
// check bounds their slots but cannot tell a pointer from other bytes. The nodes that follow them
// are checked and reached, but not run.
bool reads_handles(u32 type) {
    return (type >= 110 && type <= 116) || type == 255 || type == 256 || type == 257 || type == 266 ||
           (type >= 191 && type <= 213) || (type >= 243 && type <= 245);
}

void budgeted(flow::FlowContext *context, const u32 *node_data, u32 entry) {
    const u32 type = flow::record_of(node_data)->type;
    if (reads_handles(type)) return;
    calls += type == 56 || type == 169 ? u32(LOOP_COST) : 1u;
    if (calls > CALL_BUDGET) return;
    originals[type](context, node_data, entry);
}

} // namespace

// Unknown event types are fatal by design; the exit hook turns that into an exception here.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    test::throw_fatal_errors();
    // Unit nodes look their unit slots up in the table (no unit ever resolves here).
    memory_globals::init();
    unit_reference::create_table(memory_globals::default_allocator());
    for (u32 i = 0; i < flow::NODE_TYPE_COUNT; ++i) {
        originals[i] = flow_nodes::NodeTriggerTable[i].trigger;
        if (originals[i]) flow_nodes::NodeTriggerTable[i].trigger = budgeted;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > (1u << 20)) return 0;
    // A block of exactly the input's size, so that any read past the end is seen.
    void *block = nullptr;
    if (posix_memalign(&block, 16, size ? size : 1) != 0) abort();
    memcpy(block, data, size);
    test::BoundedAllocator a(1u << 20);
    if (!flow::check_flow_data(block, size, a)) {
        const flow::FlowData *flow_data = static_cast<const flow::FlowData *>(block);
        for (u32 i = 0; i < flow_data->variable_count; ++i) {
            const flow::FlowVariable &v = flow::at<flow::FlowVariable>(flow_data, flow_data->variables)[i];
            if (!flow::find_variable(flow_data, v.name)) __builtin_trap();
        }
        for (u32 i = 0; i < flow_data->external_event_count; ++i) {
            const flow::FlowExternalEvent &e = flow::external_events(flow_data)[i];
            if (flow::lower_bound_event(flow_data, e.id) > i) __builtin_trap();
            const flow::FlowNode *n = flow::node(flow_data, e.entry & 0xFFFF);
            if (const flow::FlowPortList *nested = flow::nested_list(flow_data, n))
                for (u32 k = 0; k < nested->count; ++k)
                    (void)flow::node(flow_data, nested->entries()[k] & 0xFFFF)->type;
        }
        // Every event over a fresh instance of exactly the image's size. Subroutine nodes need their
        // flows resolved through a resource manager, which this target has not got.
        calls = 0;
        u8 *instance = static_cast<u8 *>(malloc(flow_data->instance_size));
        memcpy(instance, flow::image(flow_data), flow_data->instance_size);
        FlowEnvironment environment(memory_globals::default_allocator());
        flow::FlowContext context = {flow_data, instance, &environment, nullptr};
        for (u32 i = 0; i < flow_data->external_event_count && !flow_data->subroutine_count; ++i) {
            try {
                flow::trigger_unit_external_event(&context, flow::external_events(flow_data)[i].id);
            } catch (const test::FatalError &) {
            }
        }
        free(instance);
    }
    free(block);
    return 0;
}
