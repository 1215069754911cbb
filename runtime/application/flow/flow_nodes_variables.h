#pragma once

#include "application/flow/flow_nodes.h"

// Set and get nodes of named values that outlive a trigger: seven value kinds in three scopes (the
// application, the compiled flow within its environment, the whole environment).
namespace tarrowen {
namespace flow_nodes {

enum : u32 { SCOPE_FLOW = 0, SCOPE_APPLICATION = 1 }; // any other scope word: the environment

// The trigger function of a scoped-variable node type; null for other types.
TriggerFunction variable_trigger(u32 type);

} // namespace flow_nodes
} // namespace tarrowen
