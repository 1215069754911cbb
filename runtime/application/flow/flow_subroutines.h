#pragma once

#include "application/flow/flow_context.h"

// Subroutines: nodes whose body is another "flow" resource, instantiated inside the instance block
// of the flow that holds them, each followed directly by its own subroutines.
namespace tarrowen {

class ResourceManager;

namespace flow {

enum : u32 { MAX_SUBROUTINE_NESTING = 64 };

// Resolves every subroutine node (recursively) through the manager, storing each resource's data
// in its node, and returns the bytes of nested instance data below this flow. A chain nested
// deeper than MAX_SUBROUTINE_NESTING (a flow that contains itself) is fatal.
u32 resolve_subroutines(const FlowData *data, ResourceManager *manager);
// Writes the resolved subroutines' images at the cursor (advancing it), their offsets relative to
// `base`, the instance block of the flow that holds the list, and their parent links.
void lay_out_subroutines(const FlowData *data, u8 *&cursor, u8 *base);
// Completes every subroutine instance of a new instance block, in list order.
void init_subroutines(const FlowData *data, u8 *instance, FlowEnvironment *environment);

// The resolved fields of a subroutine node's data.
const FlowData *subroutine_data(const FlowNode *node);
u32 subroutine_offset(const FlowNode *node);

} // namespace flow

struct FlowSubroutineNode {
    // Points the subroutine instance of `node` at its parent's instance and environment, then
    // completes its own subroutines.
    static void setup(const flow::FlowNode *node, u8 *parent_instance, FlowEnvironment *environment);
};

} // namespace tarrowen
