#pragma once

#include "application/flow/flow_context.h"
#include "application/world/flow_input_devices.h"
#include "foundation/collection/array.h"

namespace tarrowen {

// One registered input node of a Flow instance. Button records use `index` for the button (0 for
// an any-button node), axis records for the axis, touch records for the touch panel.
struct FlowInputRecord {
    flow::FlowContext context;
    u32 node_index;
    u32 device_type;
    u32 device_index;
    u8 any_button;
    u32 index;
    u32 output_offset; // of the node's output value in the instance data
};

enum FlowInputList : u32 {
    FLOW_BUTTONS = 0,
    FLOW_BUTTONS_HELD = 1, // copies of button records whose "held" output is connected
    FLOW_AXES = 2,
    FLOW_TOUCHES = 3,
    FLOW_TOUCHES_HELD = 4,  // copies whose third output is connected
    FLOW_TOUCHES_MOVED = 5, // unused: touch nodes have no moved output
    FLOW_TOUCHES_STILL = 6, // unused: nor a still one
    FLOW_LEVEL_UPDATES = 7,
    FLOW_INPUT_LIST_COUNT = 8,
};

// The world's input nodes of every unit and level Flow instance, polled once per scene update.
// Records belong to the instances that registered them; the registry only lists them. The devices
// the nodes name are the input manager's (none without one).
class FlowInputNodeRegistry {
public:
    explicit FlowInputNodeRegistry(Allocator &a, const InputManager *input = nullptr);
    // Releases the lists, last first; the records are left to their instances.
    ~FlowInputNodeRegistry();
    FlowInputNodeRegistry(const FlowInputNodeRegistry &) = delete;
    FlowInputNodeRegistry &operator=(const FlowInputNodeRegistry &) = delete;

    // Registers the nodes of the compiled registration lists of the context's Flow and of its
    // direct subroutines; their device and name parameters are read from the instance.
    void register_flow(const flow::FlowContext &context);
    // Frees the records of the context's unit, or for a context without unit, the unit-less records
    // of its owner's level.
    void unregister_flow(const flow::FlowContext &context);

    void poll_buttons();
    void poll_axes();
    void poll_touch();

    Allocator *allocator;
    Array<FlowInputRecord *> lists[FLOW_INPUT_LIST_COUNT];
    FlowInputDevices devices;

private:
    void register_nodes(const flow::FlowContext &context);
    void register_button(const flow::FlowContext &context, u32 node);
    void register_axis(const flow::FlowContext &context, u32 node);
    InputController *node_device(const FlowInputRecord &r) const;
    void register_touch(const flow::FlowContext &context, u32 node);
    void register_level_update(const flow::FlowContext &context, u32 node);
    FlowInputRecord *make_record(const flow::FlowContext &context, u32 node);
    void append_copy(FlowInputList list, const FlowInputRecord &record);
};

} // namespace tarrowen
