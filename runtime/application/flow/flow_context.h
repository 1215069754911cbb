#pragma once

#include "application/flow/flow_data.h"
#include "application/flow/flow_variable_tables.h"

namespace tarrowen {

class Application;
class Level;
class Unit;
class World;

// The owner record shared by the flows of one owner: the world's, a level's, or a unit's copy of
// its spawner's. Copies copy the scoped variables by value: each record frees its own.
struct FlowEnvironment {
    // The variables' tables are made from `a` as values are set.
    explicit FlowEnvironment(Allocator &a, Application *application = nullptr, World *world = nullptr,
                             Level *level = nullptr)
        : application(application), world(world), level(level), variables(a) {}
    // A spawned unit's copy of its spawner's record, its variables copied into `a`.
    FlowEnvironment(Allocator &a, const FlowEnvironment &spawner)
        : application(spawner.application), world(spawner.world), level(spawner.level),
          script_table(spawner.script_table), variables(a) {
        variables = spawner.variables;
    }

    Application *application;
    World *world;
    Level *level; // a level's own environment names the level; null for a unit no level spawned
    u32 script_table = 0xFFFFFFFE; // registry reference of the script function table; -2: not made yet
    flow::EnvironmentVariables variables;
};

namespace flow {

// What every trigger function gets; callers build it on the stack.
struct FlowContext {
    const FlowData *data;
    u8 *instance;
    FlowEnvironment *environment;
    Unit *unit; // null for a level's flow
};
static_assert(sizeof(FlowContext) == 32);

enum : u32 { PARENT_CHECK_REGISTRY = 0x80000000u, PARENT_NODE_MASK = 0x7FFFFFFF };

// The first 28 bytes of every instance block; read and written with byte copies (instance blocks
// of subroutines are only 4-byte aligned).
struct FlowParentLink {
    u64 parent_data;
    u64 parent_instance;
    u64 parent_environment;
    u32 node; // parent node index in bits 0-30; bit 31: check the parent in the registry first
};

inline FlowParentLink parent_link(const u8 *instance) {
    FlowParentLink link;
    memcpy(&link, instance, PARENT_LINK_SIZE);
    return link;
}
inline void set_parent_link(u8 *instance, const FlowParentLink &link) {
    memcpy(instance, &link, PARENT_LINK_SIZE);
}

} // namespace flow
} // namespace tarrowen
