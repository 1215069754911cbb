// An external event whose port list names 1000 nodes of the shared empty type, beside a plain loop
// of 1000 indirect calls to an empty function: the dispatcher's cost per node.
#include "application/flow/flow_nodes.h"
#include "application/flow/runtime.h"
#include "engine_memory_main.h"

#include <cstring>
#include <vector>

using namespace tarrowen;

namespace {

enum : u32 { NODES = 1000 };

// Header, node table, one type-6 event node holding the list, 1000 type-278 nodes, one event
// record, and a 64-byte image.
std::vector<u32> make_block() {
    std::vector<u32> w(21, 0);
    const u32 table = u32(w.size()) * 4;
    w.resize(w.size() + NODES + 1);
    w[table / 4] = u32(w.size()) * 4;
    w.insert(w.end(), {6, 0, 0, NODES});
    for (u32 i = 1; i <= NODES; ++i)
        w.push_back(i);
    for (u32 i = 1; i <= NODES; ++i) {
        w[table / 4 + i] = u32(w.size()) * 4;
        w.insert(w.end(), {278, 0});
    }
    const u32 events = u32(w.size()) * 4;
    w.insert(w.end(), {0x1234, 0});
    const u32 image = u32(w.size()) * 4;
    w.resize(w.size() + 16, 0);
    const u32 header[21] = {0, table, 1, events, 0,      events, 0,      0,      0,     0, events,
                            0, 0,     0, 0,      events, events, events, events, image, 64};
    memcpy(w.data(), header, sizeof header);
    return w;
}

void dispatch_ours(benchmark::State &state) {
    std::vector<u32> block = make_block();
    const flow::FlowData *data = reinterpret_cast<const flow::FlowData *>(block.data());
    std::vector<u8> instance(flow::image(data), flow::image(data) + 64);
    FlowEnvironment environment(memory_globals::default_allocator());
    flow::FlowContext context = {data, instance.data(), &environment, nullptr};
    for (auto _ : state)
        flow::trigger_unit_external_event(&context, 0x1234);
    state.SetItemsProcessed(state.iterations() * NODES);
}

__attribute__((noinline)) void empty_function(flow::FlowContext *, const u32 *, u32) {
    benchmark::ClobberMemory();
}

void indirect_calls(benchmark::State &state) {
    flow_nodes::TriggerFunction volatile function = empty_function;
    for (auto _ : state) {
        for (u32 i = 0; i < NODES; ++i)
            function(nullptr, nullptr, i);
    }
    state.SetItemsProcessed(state.iterations() * NODES);
}

} // namespace

BENCHMARK(dispatch_ours)->Name("flow_1000_nodes/ours");
BENCHMARK(indirect_calls)->Name("flow_1000_nodes/indirect_calls");

int main(int argc, char **argv) {
    return run_with_engine_memory(argc, argv);
}
