#pragma once

#include "application/plugin/plugin_allocator.h"
#include "application/unit/unit_reference.h"
#include "foundation/collection/array.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

struct FlockAgent;
class Unit;
class World;

// How template units are posed: the engine's poser drives the unit's animation state machine and
// blender; tests put their own in.
struct FlockTemplatePoser {
    enum : u32 { NONE = 0xFFFFFFFF };
    // The index of the state machine variable of that name; NONE without one.
    u32 (*find_variable)(Unit &unit, IdString32 name);
    // Sets the variable (unless NONE) and advances the animation by `time` into the unit's nodes.
    void (*pose)(Unit &unit, u32 variable, float value, float time);
};

// Shows flock members first, first + 1 ... with a pool of display units: the nearest members get
// the most detailed units, each member picks one of 15 pre-posed template units by its speed, and
// its display unit copies that template's pose instead of animating itself.
class FlockVisualizer {
public:
    enum : u32 { PHASES = 5, LEVELS = 3, ANIMATION_SLOTS = PHASES * LEVELS, HIDDEN_MEMBER = 5 };

    FlockVisualizer(Allocator &backing, Array<FlockAgent> &members, World &world, i64 first);
    FlockVisualizer(const FlockVisualizer &) = delete;
    FlockVisualizer &operator=(const FlockVisualizer &) = delete;

    // A display slot with a new unit of the resource, in the material.
    void add_unit(IdString64 resource, IdString64 material);
    // Destroys the display units and forgets every slot.
    void clear_units();
    // Hides the units and poses template s at speed level s / 5, phase s % 5.
    void set_templates(Unit *const *units, u32 count);
    void set_camera(const Vector3 &position, const Vector3 &direction) {
        camera_position = position;
        camera_direction = direction;
    }
    // The per-frame update; nothing without display units.
    void visualize();

    // The speed level that follows `level` at this speed (|velocity| x 0.2).
    static u32 next_level(u32 level, float speed);
    // The display unit's uniform scale in slot i: 0.9 to 1.1.
    static float slot_scale(u32 slot);

    static FlockTemplatePoser poser;

    PluginAllocator allocator; // "flock_visualier": every list below
    Array<FlockAgent> *members;
    World *world;
    i64 first;
    // Per display unit, in add order.
    Array<UnitReference> units;
    Array<IdString64> resources;
    Array<u32> materials; // into material_names
    // Per display slot.
    Array<i32> animation_slots; // -1 until chosen
    Array<i32> assigned;        // the display unit shown, -1 when none
    Array<u8> changed;
    Array<u32> order; // slots, nearest member first
    Array<IdString64> material_names;
    Array<UnitReference> templates;
    Vector3 camera_position;
    Vector3 camera_direction;

private:
    UnitReference spawn_display_unit(IdString64 resource, IdString64 material);
    const FlockAgent *member(u32 slot) const;
    float camera_metric(u32 slot) const;
    void sort_order();
    void assign_detail();
    void swap_units(u32 slot, u32 other);
    void respawn(u32 unit);
    void update_slot(u32 slot);
    void pose_unit(Unit &unit, const FlockAgent &m, u32 slot);
};

} // namespace tarrowen
