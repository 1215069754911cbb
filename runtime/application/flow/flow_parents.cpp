#include "application/flow/flow_parents.h"

namespace tarrowen {
namespace flow {

namespace {
LiveFlowSet *registry = nullptr;
}

void set_parent_registry(LiveFlowSet *set) {
    registry = set;
}
LiveFlowSet *parent_registry() {
    return registry;
}

void register_parent(const FlowData *data) {
    if (registry) registry->find_or_insert(static_cast<const void *>(data));
}

bool is_parent_registered(const FlowData *data) {
    return registry && registry->find(static_cast<const void *>(data)) != registry->end();
}

void clear_parent_link(u8 *instance) {
    FlowParentLink link = parent_link(instance);
    link.parent_data = link.parent_instance = link.parent_environment = 0;
    link.node = 0;
    set_parent_link(instance, link);
}

} // namespace flow
} // namespace tarrowen
