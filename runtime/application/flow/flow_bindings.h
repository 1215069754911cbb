#pragma once

#include "application/flow/flow_context.h"
#include "application/flow/flow_node_kinds.h"

// Values passed between a node that owns a nested flow and that flow, through the node's binding.
namespace tarrowen {

namespace flow {

void copy_inputs_to_nested(const FlowContext *parent, const FlowContext *nested,
                           const SubFlowBinding *binding);
void copy_outputs_from_nested(const FlowContext *parent, const FlowContext *nested,
                              const SubFlowBinding *binding);

// The binding inside a parent node's data by its type (2, 10, 28, 39); null for other types.
const SubFlowBinding *binding_of(const FlowNode *parent_node);

} // namespace flow

// Copies the parent node's bound inputs into the nested flow; a parent type without a binding is
// fatal.
void set_nested(const flow::FlowContext *parent, const flow::FlowContext *nested,
                const flow::FlowNode *parent_node);

} // namespace tarrowen
