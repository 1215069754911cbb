#pragma once

#include "application/world/scatter_system.h"
#include "foundation/collection/array.h"
#include "foundation/collection/hash_map.h"
#include "foundation/memory/child_allocator.h"

namespace tarrowen {

class UnitPool;
class World;

// A sparse grid of square cells (2r wide) shared by brushes whose spawn distance is near r; each
// cell lists the instances whose spawn circle touches it (at most four cells each).
struct ScatterGrid {
    explicit ScatterGrid(Allocator &a) : cells(a) {}
    float cell, r;
    HashMap<u32, Array<u32>> cells;
};

class ScatterSystemImpl : public ScatterSystem {
public:
    enum : u32 { MAX_BRUSHES = 1024 }; // live pools that unit handles can tell apart

    struct Brush {
        BrushSettings settings;
        u32 grid;
        UnitPool *pool; // null while the record is free
        u32 next_free;
    };
    struct Instance {
        u32 brush; // the free-list link while the record is free
        Vector3 position;
        Quaternion rotation;
        float spawn_distance2;
        u32 unit; // the pool's handle of the unit standing on it, NONE when none
        u8 used;
    };
    // Per grid, a round-robin cursor in the list of the observer's cell and the fraction of the
    // list still to examine.
    struct Observer {
        explicit Observer(Allocator &a) : cursors(a), budgets(a) {}
        float travelled; // FLT_MAX: not scanned yet
        Vector3 position;
        Array<u32> cursors;
        Array<float> budgets;
        u8 active;
        u32 next_free;
    };
    struct BrushSet {
        explicit BrushSet(Allocator &a) : brushes(a) {}
        Array<u32> brushes;
        u8 used;
        u32 next_free;
    };

    ScatterSystemImpl(Allocator &parent, World &world);
    ~ScatterSystemImpl() override;

    u32 make_brush(const BrushSettings &settings) override;
    void destroy_brush(u32 brush) override;
    void destroy_all_brushes() override;
    u32 spawn(u32 brush, const Vector3 &position, const Quaternion &rotation) override;
    void unspawn(u32 instance) override;
    void spawn_at_index(u32 brush, const Vector3 &position, const Quaternion &rotation,
                        u32 instance) override;
    u32 make_observer(const Vector3 &position, const Quaternion &rotation) override;
    void destroy_observer(u32 observer) override;
    void move_observer(u32 observer, const Vector3 &position, const Quaternion &rotation) override;
    u32 add_brush_set(const Matrix4x4 &pose, const void *blob, const u32 *excluded, u32 excluded_count,
                      float density) override;
    void remove_brush_set(u32 set) override;
    void update() override;
    bool holds(Element element, u32 index) const override;
    u32 records(Element element) const override;

    ChildAllocator allocator; // "brush_system"
    World *world;
    Array<Instance> instances;
    u32 free_instance;
    Array<Brush> brushes;
    u32 free_brush;
    u32 live_brushes;
    Array<ScatterGrid *> grids;
    Array<Observer> observers;
    u32 free_observer;
    Array<BrushSet> sets;
    u32 free_set;

private:
    bool live_brush(u32 brush, const char *operation) const;
    bool live_instance(u32 instance, const char *operation) const;
    bool live_observer(u32 observer, const char *operation) const;
    u32 grid_for(float spawn_distance);
    u32 take_instance();
    // Fills the record and lists it in its grid's cells; a unit only when `give_unit`.
    void place(u32 instance, u32 brush, const Vector3 &position, const Quaternion &rotation, bool give_unit);
    void unlist(u32 instance);
    void free_instance_record(u32 instance);
    // A unit from the brush's pool unless it is full; false when none came.
    bool give(u32 instance, bool immediate);
};

} // namespace tarrowen
