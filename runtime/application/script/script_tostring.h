#pragma once

#include "foundation/types.h"

struct lua_State;

namespace tarrowen {

class Actor;
class Unit;

// What the text forms of units, entities and actors need of the systems that own them; each owner
// sets its entries. Unset, a live unit reads as one made without a resource, entities have no
// debug name and are never counted deleted, and actors are named by id 0.
struct ScriptTextSources {
    // The 64-bit name of the unit's resource; false for a unit made without one.
    bool (*unit_resource_name)(const Unit *unit, u64 *name);
    // The entity's debug name, or null.
    const char *(*entity_debug_name)(u32 handle);
    // The entity system's current generation of an entity index.
    u8 (*entity_generation)(u32 index);
    // The actor's 32-bit name id.
    u32 (*actor_name)(const Actor *actor);
};
extern ScriptTextSources script_text_sources;

// The engine's `tostring`, installed as the global one: numbers with 17 significant digits, the
// engine's value kinds by kind and contents, units and entities by name, and what is gone as
// "(deleted)". A table's `__tostring` runs protected, so a failing one gives a text too.
int engine_tostring(lua_State *L);

} // namespace tarrowen
