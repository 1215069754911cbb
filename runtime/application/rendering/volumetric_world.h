#pragma once

#include "application/rendering/callback_object.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

class RenderWorldProxy;
class Unit;

// The units of a world whose volumes volumetrics renders. Their volumes reach the render side as
// records to one callback object, which uploads the visible ones for every view.
class VolumetricWorld {
public:
    enum Record : u32 { ADD_VOLUME = 0, REMOVE_VOLUME = 1 };
    enum : u32 { ADD_VOLUME_SIZE = 88, REMOVE_VOLUME_SIZE = 16 };

    // The owner's side of the callback object: the proxy it was registered with and its block.
    struct CallbackRecord {
        RenderWorldProxy *proxy;
        CallbackBlock block;
    };

    VolumetricWorld(Allocator &a, RenderWorldProxy *proxy);
    ~VolumetricWorld();
    VolumetricWorld(const VolumetricWorld &) = delete;
    VolumetricWorld &operator=(const VolumetricWorld &) = delete;

    // Lists the unit (again, when it is listed) and adds each of its volumes with the arguments.
    void register_volume(Unit &unit, const Vector3 &a, float b, float c, const Vector3 &d);
    // Removes the unit's first entry and one of each of its volumes; nothing when it is not listed.
    void unregister_volume(Unit &unit);
    // Removes every entry of a unit that goes away, before its scene graph's twin does.
    void unit_destroyed(Unit &unit);

    static void make_callback_record(CallbackRecord &record, RenderWorldProxy *proxy);

    CallbackRecord record;
    Array<Unit *> units;
};

} // namespace tarrowen
