/*
 * Gives pooled units to instances whose spawn circle an observer has entered and takes them back
 * once the observers are far. Placing an instance lists it in the grid cells its circle touches,
 * so an observer searches only its own cell of each grid. Spawning can give a unit at once;
 * otherwise `update` walks those lists in proportion to the distance moved, then collects far
 * units, then steps the pools' fades. Dropped records are linked into free lists, so other indices
 * stay valid while growing an array may invalidate references into it.
 */
#include "application/world/scatter_system_impl.h"

#include "application/world/brush_set_blob.h"
#include "application/world/unit_pool.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/log.h"
#include "foundation/utility/math_helpers.h"
#include "foundation/utility/temp_printf.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace tarrowen {

namespace {

const char *const CHANNEL = "Scatter";
// A marker compared for equality, not a distance to add to.
const float UNSCANNED = FLT_MAX;
// Replaces the marker in the travel total, where two FLT_MAX values would add up to infinity.
const float FULL_SCAN_TRAVEL = 1000.0f;

// Far-off or invalid positions clamp to the outermost cells instead of overflowing.
i32 cell_index(float v, float cell) {
    // Floors instead of truncating, so -5 with cell 20 lands in -1 and not in 0. NaN ends in cell
    // 0.
    const double c = std::floor(double(v) / double(cell));
    if (!(c > -2147483648.0)) return c == c ? INT32_MIN : 0;
    return c < 2147483647.0 ? i32(c) : INT32_MAX;
}

// Only 16 bits of each index survive: cells 65536 apart on an axis share a key, so a list can hold
// distant instances and readers must still test the distance. Cell (-1, 2) gives 0x0002FFFF.
u32 cell_key(i32 cx, i32 cy) {
    return (u32(cy) << 16) + (u32(cx) & 0xFFFF);
}

// Height is ignored: an observer straight above an instance is at distance 0.
float distance2(const Vector3 &a, const Vector3 &b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Calls f(key) for every cell of the grid that the circle of radius r around p touches.
template <typename F> void for_cells(const ScatterGrid &grid, const Vector3 &p, float r, F f) {
    const float c = grid.cell;
    // With cell 20, a circle of radius 10 at x 25 covers 15 to 34.999, columns 0 and 1. At x 10 it
    // covers 0 to 19.999: taking 0.0001 r off the far edge keeps a circle that just reaches 20 out
    // of column 1.
    const i32 x0 = cell_index(p.x - r, c), y0 = cell_index(p.y - r, c);
    // The circle spans at most two cells per axis; far from the origin rounding may add a third, and
    // the bound keeps clamped extremes from looping long.
    const i32 x1 = std::min(cell_index(p.x + r - 0.0001f * r, c), i32(std::min<i64>(x0 + 2, INT32_MAX)));
    const i32 y1 = std::min(cell_index(p.y + r - 0.0001f * r, c), i32(std::min<i64>(y0 + 2, INT32_MAX)));
    for (i64 cx = x0; cx <= x1; ++cx) {
        for (i64 cy = y0; cy <= y1; ++cy) {
            const float lo_x = float(cx) * c, lo_y = float(cy) * c;
            // The distance from p to the nearest point of the cell, 0 on an axis where p lies
            // within it. This drops corner cells that only the circle's bounding square reaches.
            const float dx = std::max({lo_x - p.x, 0.0f, p.x - (lo_x + c)});
            const float dy = std::max({lo_y - p.y, 0.0f, p.y - (lo_y + c)});
            if (dx * dx + dy * dy < r * r) f(cell_key(i32(cx), i32(cy)));
        }
    }
}

} // namespace

// The allocator is declared first, so it is built before the containers that use it and destroyed
// after them.
ScatterSystemImpl::ScatterSystemImpl(Allocator &parent, World &world)
    : allocator("brush_system", parent), world(&world), instances(allocator), free_instance(NONE),
      brushes(allocator), free_brush(NONE), live_brushes(0), grids(allocator), observers(allocator),
      free_observer(NONE), sets(allocator), free_set(NONE) {}

// Pools and grids are held by raw pointer, so the arrays would not free them.
ScatterSystemImpl::~ScatterSystemImpl() {
    destroy_all_brushes();
}

bool ScatterSystemImpl::holds(Element element, u32 index) const {
    switch (element) {
    case BRUSH:
        return index < brushes.size() && brushes[index].pool;
    case INSTANCE:
        return index < instances.size() && instances[index].used;
    case OBSERVER:
        return index < observers.size() && observers[index].active;
    }
    return false;
}

// Freeing a record does not shrink its array, so a loop up to this count has to ask `holds` for
// each index.
u32 ScatterSystemImpl::records(Element element) const {
    return element == BRUSH ? brushes.size() : element == INSTANCE ? instances.size() : observers.size();
}

bool ScatterSystemImpl::live_brush(u32 brush, const char *operation) const {
    if (holds(BRUSH, brush)) return true;
    logging::log_error(CHANNEL, temp_printf("%s: no brush %u", operation, brush));
    return false;
}

bool ScatterSystemImpl::live_instance(u32 instance, const char *operation) const {
    if (holds(INSTANCE, instance)) return true;
    logging::log_error(CHANNEL, temp_printf("%s: no instance %u", operation, instance));
    return false;
}

bool ScatterSystemImpl::live_observer(u32 observer, const char *operation) const {
    if (holds(OBSERVER, observer)) return true;
    logging::log_error(CHANNEL, temp_printf("%s: no observer %u", operation, observer));
    return false;
}

u32 ScatterSystemImpl::grid_for(float r) {
    u32 lower = NONE, upper = NONE;
    for (u32 i = 0; i < grids.size(); ++i) {
        const float g = grids[i]->r;
        if (g <= r && (lower == NONE || g > grids[lower]->r)) lower = i;
        if (g >= r && (upper == NONE || g < grids[upper]->r)) upper = i;
    }
    if (upper != NONE && r * 1.26f > grids[upper]->r) return upper;
    ScatterGrid *grid = make_new<ScatterGrid>(allocator, allocator);
    grid->r = lower != NONE ? std::max(1.25f * grids[lower]->r, r) : r;
    grid->cell = 2.0f * grid->r;
    grids.push_back(grid);
    return grids.size() - 1;
}

u32 ScatterSystemImpl::make_brush(const BrushSettings &settings) {
    if (live_brushes >= MAX_BRUSHES) {
        logging::log_error(CHANNEL, temp_printf("make_brush: %u brushes already live", live_brushes));
        return NONE;
    }
    // Cells are sized by it: zero or worse would divide by zero.
    if (!(settings.spawn_distance > 0.0f && settings.spawn_distance <= FLT_MAX)) {
        // NaN and infinity end up here too.
        logging::log_error(CHANNEL, temp_printf("make_brush: spawn distance %g is not a positive distance",
                                                double(settings.spawn_distance)));
        return NONE;
    }
    u32 b = free_brush;
    if (b != NONE) {
        free_brush = brushes[b].next_free;
    } else {
        b = brushes.size();
        brushes.push_back({});
    }
    brushes[b] = {settings, grid_for(settings.spawn_distance), nullptr, NONE};
    ++live_brushes;
    brushes[b].pool = make_new<UnitPool>(allocator, allocator, *world, settings, b);
    return b;
}

// Costs a pass over the whole grid and all instance records, however few instances the brush has.
// The grid stays even if no brush uses it, since observers' cursors go by grid index.
void ScatterSystemImpl::destroy_brush(u32 brush) {
    if (!live_brush(brush, "destroy_brush")) return;
    Brush &record = brushes[brush];
    make_delete(allocator, record.pool);
    record.pool = nullptr;
    // The lists are purged before the instances are freed: entries are recognised by their brush
    // field, which freeing overwrites with a link.
    for (auto &cell : grids[record.grid]->cells) {
        Array<u32> &list = cell.value;
        for (u32 i = 0; i < list.size();) {
            if (instances[list[i]].brush != brush) {
                ++i;
                continue;
            }
            // The last entry moves into the gap, so i stays put to test that one too.
            list[i] = list.back();
            list.pop_back();
        }
    }
    for (u32 i = 0; i < instances.size(); ++i)
        if (instances[i].used && instances[i].brush == brush) free_instance_record(i);
    record.next_free = free_brush;
    free_brush = brush;
    --live_brushes;
}

// Brush, instance and grid indices start from 0 again, so the cursors kept per grid go as well.
// Observers and sets stay live; removing such a set later destroys no brush.
void ScatterSystemImpl::destroy_all_brushes() {
    for (Brush &b : brushes)
        make_delete(allocator, b.pool);
    brushes.clear();
    free_brush = NONE;
    live_brushes = 0;
    instances.clear();
    free_instance = NONE;
    for (ScatterGrid *g : grids)
        make_delete(allocator, g);
    grids.clear();
    for (Observer &o : observers) {
        o.cursors.clear();
        o.budgets.clear();
    }
    // The sets' brushes are gone; their indices may come back for other brushes.
    for (BrushSet &s : sets)
        s.brushes.clear();
}

// Takes the most recently freed record, else grows the array. The record counts as free until
// `place` fills it.
u32 ScatterSystemImpl::take_instance() {
    u32 i = free_instance;
    if (i == NONE) {
        instances.push_back({});
        return instances.size() - 1;
    }
    free_instance = instances[i].brush;
    return i;
}

// The brush field becomes the free-list link, so whatever needs the brush, such as `unlist`, must
// run first.
void ScatterSystemImpl::free_instance_record(u32 instance) {
    Instance &record = instances[instance];
    record.used = 0;
    record.unit = NONE;
    record.brush = free_instance;
    free_instance = instance;
}

void ScatterSystemImpl::place(u32 instance, u32 brush, const Vector3 &position, const Quaternion &rotation,
                              bool give_unit) {
    const float r = brushes[brush].settings.spawn_distance;
    instances[instance] = {brush, position, rotation, r * r, NONE, 1};
    ScatterGrid &grid = *grids[brushes[brush].grid];
    // Listed in each touched cell, so an observer within r finds the instance from the cell it
    // stands in.
    for_cells(grid, position, r, [&](u32 key) { grid.cells[key].push_back(instance); });
    if (!give_unit) return;
    // One observer in range is enough. If the pool has no room, the instance waits for a scan in
    // `update` to try again.
    for (const Observer &o : observers) {
        if (!o.active || distance2(o.position, position) >= r * r) continue;
        give(instance, true);
        return;
    }
}

// Visits the same cells as `place` did, which relies on position and spawn distance staying
// unchanged in between. Filling the gap from the back reorders the list, which the scans tolerate.
void ScatterSystemImpl::unlist(u32 instance) {
    const Instance &record = instances[instance];
    const Brush &brush = brushes[record.brush];
    ScatterGrid &grid = *grids[brush.grid];
    for_cells(grid, record.position, brush.settings.spawn_distance, [&](u32 key) {
        const u32 at = grid.cells.find(key);
        if (at == HASH_MAP_END) return;
        Array<u32> &list = grid.cells.entries[at].value;
        for (u32 &entry : list) {
            if (entry != instance) continue;
            entry = list.back();
            list.pop_back();
            return;
        }
    });
}

// Callers make sure the instance has no unit yet, as a second handle would overwrite the first.
bool ScatterSystemImpl::give(u32 instance, bool immediate) {
    Instance &record = instances[instance];
    UnitPool &pool = *brushes[record.brush].pool;
    if (pool.full()) return false;
    const u32 slot = pool.give(instance, record.position, record.rotation, immediate);
    if (slot == UnitPool::NO_SLOT) return false;
    // The slot sits in the handle's low bits, from which `unspawn` and `update` recover it.
    instances[instance].unit = pool.handle(slot);
    return true;
}

// Returns an index even when no unit could be given.
u32 ScatterSystemImpl::spawn(u32 brush, const Vector3 &position, const Quaternion &rotation) {
    if (!live_brush(brush, "spawn")) return NONE;
    const u32 i = take_instance();
    place(i, brush, position, rotation, true);
    return i;
}

void ScatterSystemImpl::spawn_at_index(u32 brush, const Vector3 &position, const Quaternion &rotation,
                                       u32 instance) {
    if (!live_brush(brush, "spawn_at_index")) return;
    // Free records return last in, first out: after unspawning 2 and then 4, only 4 is accepted,
    // and 2 after it.
    const u32 next = free_instance != NONE ? free_instance : instances.size();
    if (instance != next) {
        logging::log_error(CHANNEL, temp_printf("spawn_at_index: instance %u is not the next free one (%u)",
                                                instance, next));
        return;
    }
    place(take_instance(), brush, position, rotation, true);
}

void ScatterSystemImpl::unspawn(u32 instance) {
    if (!live_instance(instance, "unspawn")) return;
    const Instance &record = instances[instance];
    if (record.unit != NONE)
        brushes[record.brush].pool->take_back(record.unit & (UnitPool::SLOT_LIMIT - 1), true);
    // Needs the brush and position still in the record, so freeing comes last.
    unlist(instance);
    free_instance_record(instance);
}

u32 ScatterSystemImpl::make_observer(const Vector3 &position, const Quaternion &) {
    u32 o = free_observer;
    if (o != NONE) {
        free_observer = observers[o].next_free;
    } else {
        o = observers.size();
        observers.push_back(Observer(allocator));
    }
    // Even a reused record starts unscanned, so that its first update looks at everything near.
    Observer &record = observers[o];
    record.travelled = UNSCANNED;
    record.position = position;
    record.cursors.clear();
    record.budgets.clear();
    record.active = 1;
    record.next_free = NONE;
    return o;
}

void ScatterSystemImpl::destroy_observer(u32 observer) {
    if (!live_observer(observer, "destroy_observer")) return;
    // Units near it are left standing; later updates just stop passing its position to the pools.
    observers[observer].active = 0;
    observers[observer].next_free = free_observer;
    free_observer = observer;
}

void ScatterSystemImpl::move_observer(u32 observer, const Vector3 &position, const Quaternion &) {
    if (!live_observer(observer, "move_observer")) return;
    Observer &o = observers[observer];
    // Adds up the path, not the net shift: 3 units out and 3 back count as 6. The marker is left
    // alone so that a pending full scan survives moves.
    if (o.travelled != UNSCANNED) o.travelled += std::sqrt(distance2(o.position, position));
    o.position = position;
}

// A brush that cannot be made is skipped with its placements, and the set keeps the others. No
// unit is given here: observers are marked for a full scan, so the next `update` fills what is
// near.
u32 ScatterSystemImpl::add_brush_set(const Matrix4x4 &pose, const void *blob, const u32 *excluded,
                                     u32 excluded_count, float density) {
    u32 s = free_set;
    if (s != NONE) {
        free_set = sets[s].next_free;
    } else {
        s = sets.size();
        sets.push_back(BrushSet(allocator));
    }
    sets[s].used = 1;
    sets[s].next_free = NONE;
    u32 random = 0;
    const u32 brush_count = brush_set_blob::brush_count(blob);
    for (u32 k = 0; k < brush_count; ++k) {
        const BrushSettings settings = brush_set_blob::settings(blob, k);
        const u32 brush = make_brush(settings);
        if (brush == NONE) continue;
        sets[s].brushes.push_back(brush);
        const u32 n = brush_set_blob::placement_count(blob, k);
        for (u32 i = 0; i < n; ++i) {
            const brush_set_blob::Placement p = brush_set_blob::placement(blob, k, i);
            if (std::binary_search(excluded, excluded + excluded_count, p.id)) continue;
            if (settings.user_setting_density) {
                // The sequence restarts from 0 on each call, so equal input is thinned alike. The
                // first draw, 1013904223, is about 0.236: kept at density 0.5, dropped at 0.2.
                // Density 1 keeps them all, 0 none.
                random = random * 1664525u + 1013904223u;
                if (double(random) * 2.3283064e-10 >= double(density)) continue;
            }
            Matrix3x3 r;
            math::matrix3x3_from_quaternion(&r, p.rotation);
            Matrix4x4 local = {{{r.m[0][0], r.m[0][1], r.m[0][2], 0},
                                {r.m[1][0], r.m[1][1], r.m[1][2], 0},
                                {r.m[2][0], r.m[2][1], r.m[2][2], 0},
                                {p.position.x, p.position.y, p.position.z, 1}}};
            // An instance stores only position and rotation, so a scale in the pose is not kept
            // for its unit.
            const Matrix4x4 placed = math::multiply(local, pose);
            const Vector3 at = {placed.m[3][0], placed.m[3][1], placed.m[3][2]};
            place(take_instance(), brush, at, math::quaternion_from_scaled_matrix4x4(placed), false);
        }
    }
    for (Observer &o : observers)
        if (o.active) o.travelled = UNSCANNED;
    return s;
}

void ScatterSystemImpl::remove_brush_set(u32 set) {
    if (set >= sets.size() || !sets[set].used) {
        logging::log_error(CHANNEL, temp_printf("remove_brush_set: no brush set %u", set));
        return;
    }
    BrushSet &record = sets[set];
    for (u32 brush : record.brushes)
        destroy_brush(brush);
    record.brushes.clear();
    record.brushes.set_capacity(0);
    record.used = 0;
    record.next_free = free_set;
    free_set = set;
}

void ScatterSystemImpl::update() {
    float travelled = 0.0f;
    for (Observer &o : observers) {
        if (!o.active) continue;
        const bool full_scan = o.travelled == UNSCANNED;
        const float d = full_scan ? FULL_SCAN_TRAVEL : o.travelled;
        travelled += d;
        // Grids added since the last update start with cursor 0 and no budget; the others keep
        // theirs.
        if (o.cursors.size() < grids.size()) {
            const u32 from = o.cursors.size();
            o.cursors.resize(grids.size());
            o.budgets.resize(grids.size());
            std::fill(o.cursors.begin() + from, o.cursors.end(), 0u);
            std::fill(o.budgets.begin() + from, o.budgets.end(), 0.0f);
        }
        for (u32 g = 0; g < grids.size(); ++g) {
            const ScatterGrid &grid = *grids[g];
            const u32 at = grid.cells.find(
                cell_key(cell_index(o.position.x, grid.cell), cell_index(o.position.y, grid.cell)));
            if (at == HASH_MAP_END) continue;
            const Array<u32> &list = grid.cells.entries[at].value;
            const u32 length = list.size();
            if (length == 0) continue;
            // Travelling a quarter of the grid's r pays for the whole list: at r 20, moving 1 with
            // 100 entries buys 4 / 20 * 1 * 100 = 20. Standing still buys nothing, and the cap
            // limits an update to one lap.
            float &budget = o.budgets[g];
            // A full scan examines the whole list, also in grids too coarse for 1000 units of travel.
            budget = full_scan ? float(length)
                               : std::min(budget + 4.0f / grid.r * d * float(length), float(length));
            const u32 n = u32(budget);
            // The fraction carries over, so steps too short to buy an entry add up.
            budget -= float(n);
            u32 &cursor = o.cursors[g];
            for (u32 k = 0; k < n; ++k) {
                // The cursor is kept per grid, not per cell, so it may lie beyond a shorter list;
                // the modulo brings it back: 7 in a list of 5 moves to 3.
                cursor = (cursor + 1) % length;
                const u32 i = list[cursor];
                const Instance &record = instances[i];
                if (record.unit == NONE && distance2(o.position, record.position) < record.spawn_distance2)
                    give(i, full_scan);
            }
        }
        // Clears the marker too, so a full scan is not repeated.
        o.travelled = 0.0f;
    }

    TempAllocator scratch;
    Array<Vector3> positions(scratch);
    for (const Observer &o : observers)
        if (o.active) positions.push_back(o.position);
    Array<u32> far(scratch);
    // Runs after the giving above, so room made in a full pool helps the next update at the
    // earliest.
    for (Brush &b : brushes) {
        if (!b.pool) continue;
        far.clear();
        b.pool->unspawn_scan(positions.data(), positions.size(), far);
        for (u32 handle : far) {
            const u32 slot = handle & (UnitPool::SLOT_LIMIT - 1);
            instances[b.pool->slots[slot].instance].unit = NONE;
            b.pool->take_back(slot, false);
        }
    }

    // Passes the summed travel of the active observers, not a time: moves of 2 and 3 give 5, a
    // full scan counts as 1000, and with nobody moving it is 0.
    for (Brush &b : brushes)
        if (b.pool) b.pool->fade_step(travelled);
}

} // namespace tarrowen
