#pragma once

#include "application/world/brush_settings.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

// Places many units of a few kinds around observers without keeping them all alive: brushes name a
// unit resource and the distances at which an instance gets a unit and gives it back; only
// instances near an observer have one. Indices count from 0; an operation given an index that
// names nothing logs an error and changes nothing, and one that refuses returns NONE.
class ScatterSystem {
public:
    enum : u32 { NONE = 0xFFFFFFFF };

    virtual ~ScatterSystem() = default;
    virtual u32 make_brush(const BrushSettings &settings) = 0;
    virtual void destroy_brush(u32 brush) = 0;
    virtual void destroy_all_brushes() = 0;
    virtual u32 spawn(u32 brush, const Vector3 &position, const Quaternion &rotation) = 0;
    virtual void unspawn(u32 instance) = 0;
    // Recreates an instance under a known index: only the one `spawn` would take next.
    virtual void spawn_at_index(u32 brush, const Vector3 &position, const Quaternion &rotation,
                                u32 instance) = 0;
    // The rotations are ignored: only positions matter.
    virtual u32 make_observer(const Vector3 &position, const Quaternion &rotation) = 0;
    virtual void destroy_observer(u32 observer) = 0;
    virtual void move_observer(u32 observer, const Vector3 &position, const Quaternion &rotation) = 0;
    // The brushes and placements of a brush-set blob, placed by the pose; `excluded` holds placement
    // ids to skip, sorted ascending. Returns the set's index.
    virtual u32 add_brush_set(const Matrix4x4 &pose, const void *blob, const u32 *excluded,
                              u32 excluded_count, float density) = 0;
    virtual void remove_brush_set(u32 set) = 0;
    virtual void update() = 0;

    enum Element : u32 { BRUSH, INSTANCE, OBSERVER };
    // Whether the index names a live brush, placed instance or observer; logs nothing.
    virtual bool holds(Element element, u32 index) const = 0;
    // How many records of that kind exist, live or free: indices from 0 below it.
    virtual u32 records(Element element) const = 0;
};

} // namespace tarrowen
