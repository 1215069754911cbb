#pragma once

#include "application/application/live_flow_set.h"
#include "application/flow/flow_context.h"
#include "foundation/collection/array.h"

// The registry of parent flows: the flow data of unit flows that spawned units. A spawned unit's
// link to its parent is followed only while the parent's flow data is in it.
namespace tarrowen {
namespace flow {

// The set the registry reads (the application's live Flow data); null: nothing is registered.
void set_parent_registry(LiveFlowSet *set);
LiveFlowSet *parent_registry();

void register_parent(const FlowData *data);
bool is_parent_registered(const FlowData *data);

// Cuts a spawned flow's link to its parent, so that its events no longer reach the parent. For
// spawners that die before what they spawned.
void clear_parent_link(u8 *instance);
// Cuts the links of every unit flow whose parent instance lies in [instance, instance + size).
void clear_links_into(const u8 *instance, u64 size, const Array<Unit *> &units);

} // namespace flow
} // namespace tarrowen
