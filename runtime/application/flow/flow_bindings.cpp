/*
 * Moves values between the instance block of a flow and that of a flow nested in one of its nodes.
 * The node's data holds a binding with separate input and output records; each pairs an offset in
 * the parent's instance with the name of a variable in the nested flow. Inputs and outputs share
 * one copy routine that differs only in direction, and set_nested finds the binding by node type
 * before it copies the inputs.
 */
#include "application/flow/flow_bindings.h"

#include "application/flow/flow_node_kinds.h"
#include "application/flow/runtime.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/error_handler.h"

#include <cstring>

namespace tarrowen {
namespace flow {

namespace {

// Read in place from the compiled block, so field order and the 12-byte size are part of the data
// format.
struct BindingRecord {
    u32 variable;
    u32 offset; // in the parent instance
    u32 size;
};

// Bytes to copy for one record. A string copies its text and terminator; other values at most
// the variable's own size, so a record larger than the slot cannot spill into its neighbours.
u32 copy_length(const BindingRecord &r, const FlowVariable &v, const u8 *source) {
    if (v.type == VALUE_TYPE_STRING) {
        const u32 limit = r.size < STRING_FIELD_SIZE ? r.size : STRING_FIELD_SIZE;
        const u32 length = u32(strnlen(reinterpret_cast<const char *>(source), limit));
        // "abc" copies 4 bytes. Text that fills the limit without a terminator copies just the
        // limit.
        return length < limit ? length + 1 : limit;
    }
    bool known;
    const u32 slot = size_of_known_type(v.type, known);
    // An unknown type code has size 0, so nothing is copied for it.
    return r.size < slot ? r.size : slot;
}

template <bool INPUTS>
void copy(const FlowContext *parent, const FlowContext *nested, u32 count, u32 records_offset) {
    const BindingRecord *records = at<BindingRecord>(parent->data, records_offset);
    for (u32 i = 0; i < count; ++i) {
        const BindingRecord r = records[i];
        // Must be checked before the offset is added to the instance pointer below.
        if (r.offset == NOT_CONNECTED) continue;
        const FlowVariable *v = find_variable(nested->data, r.variable);
        // A nested flow without a variable of that name is passed over; the other records are
        // still copied.
        if (!v) continue;
        u8 *parent_slot = parent->instance + r.offset, *nested_slot = nested->instance + v->offset;
        if (INPUTS)
            memmove(nested_slot, parent_slot, copy_length(r, *v, parent_slot));
        else
            memmove(parent_slot, nested_slot, copy_length(r, *v, nested_slot));
    }
}

} // namespace

void copy_inputs_to_nested(const FlowContext *parent, const FlowContext *nested,
                           const SubFlowBinding *binding) {
    copy<true>(parent, nested, binding->input_count, binding->inputs);
}

void copy_outputs_from_nested(const FlowContext *parent, const FlowContext *nested,
                              const SubFlowBinding *binding) {
    copy<false>(parent, nested, binding->output_count, binding->outputs);
}

// The binding sits at a different word in each node type's data, so every type that owns a nested
// flow needs its own case here.
const SubFlowBinding *binding_of(const FlowNode *parent_node) {
    const u32 *data = parent_node->data();
    switch (parent_node->type) {
    case kinds::SPAWN_UNIT.type:
        return reinterpret_cast<const SubFlowBinding *>(data + word(kinds::SPAWN_UNIT, "&"));
    case kinds::UNIT_FLOW.type:
        return reinterpret_cast<const SubFlowBinding *>(data + word(kinds::UNIT_FLOW, "&"));
    case kinds::SPAWN_UNIT_AT.type:
        return reinterpret_cast<const SubFlowBinding *>(data + word(kinds::SPAWN_UNIT_AT, "&"));
    case kinds::SUBROUTINE.type:
        return reinterpret_cast<const SubFlowBinding *>(data + word(kinds::SUBROUTINE, "&"));
    default:
        return nullptr;
    }
}

} // namespace flow

void set_nested(const flow::FlowContext *parent, const flow::FlowContext *nested,
                const flow::FlowNode *parent_node) {
    const flow::SubFlowBinding *binding = flow::binding_of(parent_node);
    if (!binding) {
        const u64 unknown = IdString64("Unknown").id();
        // A level's flow has no unit, so its resource name cannot be looked up and the placeholder
        // is reported.
        const u64 parent_name = parent->unit ? flow::unit_resource_name(parent) : unknown;
        const u64 nested_name = nested->unit ? flow::unit_resource_name(nested) : unknown;
        error_context::push("Parent Context Unit Resource", IdString64(parent_name));
        error_context::push("Sub Context Unit Resource", IdString64(nested_name));
        // Has to end the run: the copy below would read through the null binding.
        error_handler::error(CRASH_KIND_ASSERTION, "runtime/application/flow/flow_nodes", __LINE__,
                             "tarrowen::set_nested", "Unknown node type: %d", int(parent_node->type));
    }
    flow::copy_inputs_to_nested(parent, nested, binding);
}

} // namespace tarrowen
