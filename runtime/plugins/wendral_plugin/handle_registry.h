// The type and liveness of every object the C API hands out, by address. Scripts hold these
// objects as light userdata with the address as the value; a foreign value (an engine world, a
// unit handle) or an object already destroyed must be refused before it is used, and only a
// lookup by value, never a read through the pointer, can tell them apart.
#pragma once

#include <cstdint>

namespace Ostra {
class GameTraverseLogicUserData;
class NavTagLayerCostTable;
} // namespace Ostra

namespace wendral_plugin {

enum class HandleType : uint8_t {
    None,
    World,
    Bot,
    NavData, // nav data and nav graphs
    TagVolume,
    BoxObstacle,
    CylinderObstacle,
    SmartObjectInterval,
    TraverseLogicData,
    TagLayerCostTable,
    CostMap,
    CostMapVolume,
    TagCostTable, // the cost map's tag traversal cost table
    AStarQuery,
    QueryDynamicOutput,
    Generation, // development build with the generator
    Count
};

// The name scripts see in type errors, e.g. "WendralBot".
const char *handle_type_name(HandleType type);

// The object is live under the type. A handle released before, or one the allocator gave the
// address of a dead object, is made live; a live one keeps its owner. With an owner, releasing
// the owner releases the object too (it dies with it).
void register_handle(const void *object, HandleType type, const void *owner = nullptr);
// The object is gone or no longer the caller's: the handle, and every handle it owns, is released.
void release_handle(const void *object);
// A layer cost table that the traverse logic lets go for another: released when nobody else holds
// it (it dies with the change).
void release_replaced_layer_table(Ostra::GameTraverseLogicUserData *game,
                                  const Ostra::NavTagLayerCostTable *next);

enum class HandleState { Unknown, Live, Released };
// What is known of the address; type is the live or released handle's type, None when unknown.
HandleState handle_state(const void *object, HandleType &type);

// Forgets every handle; at the navigation system's shutdown, before its heap goes.
void clear_handles();

} // namespace wendral_plugin
