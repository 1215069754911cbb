/*
 * Gives flow tests a built block with a writable instance, and swaps recording functions into the
 * global NodeTriggerTable for two node types. A test wraps FlowWriter's bytes in a FlowInstance,
 * triggers nodes through its context and reads the recorded hits. The table and the hit list are
 * shared by the whole process, so the lifetimes of two RecordedTriggers must not overlap.
 */
#pragma once

#include "application/flow/flow_nodes.h"
#include "application/flow/runtime.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/log.h"
#include "game_data/flow_writer.h"
#include "support/test_allocator.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace tarrowen::test {

// A built block and its instance, aligned as the loader's and the owners' allocations.
struct FlowInstance {
    // Fills the instance with the flow's own image; the `extra_instance` bytes behind it stay
    // uninitialised until nested flows are laid out there. The object owns both allocations
    // through raw pointers, so it must not be copied.
    explicit FlowInstance(const std::vector<u8> &bytes, u32 extra_instance = 0) : size(bytes.size()) {
        if (posix_memalign(&block, 16, size)) abort();
        memcpy(block, bytes.data(), size);
        if (posix_memalign(&instance, 16, data()->instance_size + extra_instance + 8)) abort();
        memcpy(instance, flow::image(data()), data()->instance_size);
    }
    ~FlowInstance() {
        free(block);
        free(instance);
    }
    const flow::FlowData *data() const { return static_cast<const flow::FlowData *>(block); }
    u8 *bytes() const { return static_cast<u8 *>(instance); }
    flow::FlowContext context(FlowEnvironment *environment = nullptr, Unit *unit = nullptr) const {
        return {data(), bytes(), environment, unit};
    }
    void *block = nullptr;
    void *instance = nullptr;
    size_t size;
};

// Node types the tests give functions: RECORD notes (node, port) and the error contexts' text;
// FIRE dispatches the port list in its data.
enum : u32 { RECORD_TYPE = 221, FIRE_TYPE = 5 };

struct RecordedTriggers {
    struct Hit {
        u32 node, port;
    };
    // Static because the table holds plain function pointers, which carry no object to record
    // into.
    static std::vector<Hit> &hits() {
        static std::vector<Hit> h;
        return h;
    }
    static inline bool log_each = false; // an error logged per hit prints the error contexts
    static void record(flow::FlowContext *, const u32 *, u32 entry) {
        // Entry 0x00020003 is node 3, port 2.
        hits().push_back({entry & 0xFFFF, entry >> 16});
        if (log_each) logging::log_error("Test", "record");
    }
    static void fire(flow::FlowContext *context, const u32 *data, u32) {
        flow::dispatch(context, reinterpret_cast<const flow::FlowPortList *>(data));
    }

    // The old table entries are saved in the initialiser list, before the body replaces them, so
    // the destructor can put them back.
    RecordedTriggers()
        : saved_record(flow_nodes::NodeTriggerTable[RECORD_TYPE]),
          saved_fire(flow_nodes::NodeTriggerTable[FIRE_TYPE]) {
        hits().clear();
        log_each = false;
        flow_nodes::NodeTriggerTable[RECORD_TYPE].trigger = record;
        flow_nodes::NodeTriggerTable[FIRE_TYPE].trigger = fire;
        error_context::make_thread_error_context(allocator);
    }
    ~RecordedTriggers() {
        flow_nodes::NodeTriggerTable[RECORD_TYPE] = saved_record;
        flow_nodes::NodeTriggerTable[FIRE_TYPE] = saved_fire;
        error_context::shutdown_thread(allocator);
    }
    std::vector<u32> nodes() const {
        std::vector<u32> out;
        for (const Hit &h : hits())
            out.push_back(h.node);
        return out;
    }

    TestAllocator allocator;
    flow_nodes::NodeTrigger saved_record, saved_fire;
};

} // namespace tarrowen::test
