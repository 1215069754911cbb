/*
 * Keeps one pointer to a set of parent flow data that it does not own, drops registrations while
 * that pointer is null, and cuts spawned flows' parent links by zeroing them.
 */
#include "application/flow/flow_parents.h"

#include "application/unit/unit.h"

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

void clear_links_into(const u8 *instance, u64 size, const Array<Unit *> &units) {
    if (!instance) return;
    // The end is exclusive: with begin 1000 and size 64, a parent at 1063 is cut and one at 1064
    // is kept.
    const u64 begin = reinterpret_cast<u64>(instance), end = begin + size;
    for (Unit *u : units) {
        if (!u || !u->flow.data) continue;
        const u64 parent = parent_link(u->flow.instance).parent_instance;
        if (parent >= begin && parent < end) clear_parent_link(u->flow.instance);
    }
}

} // namespace flow
} // namespace tarrowen
