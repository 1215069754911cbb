/*
 * Walks a compiled level block once and returns the first thing wrong with it as a message, or
 * null. A Checker holds the block and its size; run tests the size, then takes units, embedded
 * units, Flow data, the remaining tables and the overrides in turn, and the level's own script
 * data last. Counts and offsets go through fits or records before anything is read through them,
 * so a new read belongs after the test that covers it. Records of variable length are walked with
 * a running 64-bit offset.
 */
#include "application/entity/entity_resource.h"
#include "application/flow/flow_data.h"
#include "application/flow/flow_data_check.h"
#include "application/level/level_resource.h"
#include "application/story/story_data.h"
#include "foundation/collection/array.h"

#include <algorithm>
#include <cstring>

namespace tarrowen {
namespace level_resource {

// Returned as this very pointer, so a caller can tell the case by address. The extern declaration
// in the header is what gives the constant external linkage.
const char *const UNKNOWN_SCRIPT_TYPE = "Unknown type";

namespace {

// Every check is against the block's size; offsets and sizes are widened to 64 bits first.
struct Checker {
    const u8 *base;
    u64 size;
    Allocator &scratch;

    // Compares with the bytes that remain instead of adding, so a huge `bytes` cannot wrap the
    // sum. With size 100, offset 96 passes for 4 bytes and fails for 5, and offset 100 passes for
    // 0 bytes only. An empty table tested here still needs its offset within the block.
    bool fits(u64 offset, u64 bytes) const { return offset <= size && bytes <= size - offset; }
    u32 word(u64 offset) const { return level_resource::word(base, offset); }
    const LevelHeader &h() const { return header(base); }

    // A terminated text starting inside [offset, end).
    bool text(u64 offset, u64 end) const {
        if (end > size || offset >= end) return false;
        return memchr(base + offset, 0, end - offset) != nullptr;
    }

    // An array of `count` records of `bytes` each.
    bool records(u32 offset, u32 count, u64 bytes) const { return fits(offset, u64(count) * bytes); }

    // A script-data block: count, then entries of {L, L keys, type, value}; L = 0 is the count alone.
    const char *script_data(u32 offset) const {
        if (!fits(offset, 4)) return "has script data outside the data";
        const u32 count = word(offset);
        u64 at = u64(offset) + 4;
        for (u32 i = 0; i < count; ++i) {
            if (!fits(at, 4)) return "has a script-data entry outside the data";
            const u32 path = word(at);
            at += 4;
            if (path == 0) continue;
            // The extra 4 covers the type word behind the keys, which is read below without a test
            // of its own.
            if (!fits(at, u64(path) * 4 + 4)) return "has a script-data path outside the data";
            at += u64(path) * 4;
            const u32 type = word(at);
            at += 4;
            if (type != SCRIPT_BOOL && type != SCRIPT_NUMBER && type != SCRIPT_STRING)
                return UNKNOWN_SCRIPT_TYPE;
            if (!fits(at, 4)) return "has a script-data value outside the data";
            if (type == SCRIPT_STRING) {
                const u64 n = word(at);
                at += 4;
                // Strings are padded to whole words: 5 characters take 8 bytes. `n` is 64 bits
                // wide, so rounding a length near the u32 limit cannot wrap.
                if (!fits(at, (n + 3) & ~u64(3))) return "has a script-data string outside the data";
                at += (n + 3) & ~u64(3);
            } else {
                at += 4;
            }
        }
        return nullptr;
    }

    // An object-set list table of `count` entries.
    bool object_set_lists(u32 offset, u32 count) const {
        if (count == 0) return true;
        if (!records(offset, count, sizeof(ObjectSetList))) return false;
        for (u32 i = 0; i < count; ++i) {
            const ObjectSetList list = table_entry<ObjectSetList>(base, offset, i);
            // Handed out as u32 arrays: they must be aligned.
            if (list.count && (list.offset % 4 || !records(list.offset, list.count, 4))) return false;
        }
        return true;
    }

    // The node's table slot and record lie inside the level's Flow data.
    bool flow_node(u32 index) const {
        const u32 flow = h().flow_data;
        if (!flow) return false;
        const flow::FlowData *data = at<flow::FlowData>(base, flow);
        // Node offsets count from the start of the Flow data, not of the block. The low 16 bits
        // alone select the slot: 0x30002 reads slot 2, 8 bytes into the node table.
        const u64 slot = u64(flow) + data->node_table + 4ull * (index & 0xFFFF);
        return fits(slot, 4) && fits(u64(flow) + word(slot), sizeof(flow::FlowNode));
    }

    // The child lists below the bound nodes, which binding walks children first: every child inside
    // the Flow data and no node below itself. One walk over all bindings; 0 unseen, 1 on the
    // path, 2 done.
    const char *bound_children() const {
        const u64 flow = h().flow_data;
        const flow::FlowData *data = at<flow::FlowData>(base, h().flow_data);
        // A depth-first walk with its own stack, so deep nesting uses scratch memory and not the
        // call stack. `path` holds the nodes from the root to the current one and `cursor` the
        // next child of each; the two must be pushed and popped together. `state` has a slot for
        // every 16-bit node index.
        Array<u8> state(scratch);
        Array<u32> path(scratch), cursor(scratch);
        state.resize(0x10000);
        memset(state.data(), 0, state.size());
        for (u32 k = 0; k < h().flow_binding_count; ++k) {
            const u32 root = table_entry<FlowBinding>(base, h().flow_bindings, k).node & 0xFFFF;
            if (state[root]) continue;
            state[root] = 1;
            path.push_back(root);
            cursor.push_back(0);
            while (!path.empty()) {
                // Read without a test here: flow() passes the binding nodes through flow_node
                // before this walk, and children pass it before they are pushed.
                const u64 record = flow + word(flow + data->node_table + 4ull * path.back());
                const u64 list = word(record + 4);
                u32 count = 0;
                if (list) {
                    if (list % 4 || !fits(flow + list, 4)) return "has a Flow child list outside the data";
                    count = word(flow + list);
                    if (!fits(flow + list + 4, u64(count) * 4))
                        return "has a Flow child list outside the data";
                }
                // All children are done, or there are none. If node 1 has children 2 and 3, then 2
                // finishes, then 3, and 1 once its cursor reaches 2.
                if (cursor.back() == count) {
                    state[path.back()] = 2;
                    path.pop_back();
                    cursor.pop_back();
                    continue;
                }
                // The cursor moves on before the child is pushed, so popping back to this node
                // resumes with the next child.
                const u32 child = word(flow + list + 4 + 4ull * cursor.back()++) & 0xFFFF;
                if (!flow_node(child)) return "has a Flow child naming a node outside the data";
                // A child still on the path closes a loop, which a children-first walk would never
                // leave. A child in state 2 is merely shared by several parents and passes.
                if (state[child] == 1) return "has a Flow node below itself";
                if (state[child] == 0) {
                    state[child] = 1;
                    path.push_back(child);
                    cursor.push_back(0);
                }
            }
        }
        return nullptr;
    }

    const char *units() const {
        const u32 n = h().unit_count;
        if (!records(HEADER_SIZE, n, UNIT_RECORD_SIZE)) return "has more unit records than bytes";
        if (h().background_unit_count > n) return "has more background units than units";
        for (u32 i = 0; i < n; ++i) {
            const UnitRecord *u = unit_record(base, i);
            // Handed to the unit as records: they must be aligned.
            if (u->node_override_count &&
                (u->node_overrides % 4 ||
                 !records(u->node_overrides, u->node_override_count, NODE_OVERRIDE_SIZE)))
                return "has node overrides outside the data";
        }
        if (n && !records(h().unit_script_data, n, 4))
            return "has its unit script-data table outside the data";
        for (u32 i = 0; i < n; ++i)
            if (const u32 data = word(u64(h().unit_script_data) + 4ull * i))
                if (const char *f = script_data(data)) return f;
        if (!object_set_lists(h().unit_object_sets, n)) return "has a unit object-set list outside the data";
        return nullptr;
    }

    const char *embedded_units() const {
        if (h().prototype_size && !fits(h().prototype_offset, h().prototype_size))
            return "has its prototype unit outside the data";
        const u32 v = h().volume_unit_count;
        if (!records(h().volume_units, v, sizeof(VolumeUnitEntry)))
            return "has its volume unit table outside the data";
        for (u32 i = 0; i < v; ++i) {
            const VolumeUnitEntry entry = table_entry<VolumeUnitEntry>(base, h().volume_units, i);
            if (!fits(entry.offset, entry.size)) return "has a volume unit outside the data";
        }
        return nullptr;
    }

    const char *flow() const {
        if (!h().flow_data) return nullptr;
        const u32 offset = h().flow_data;
        if (offset % 4 || !fits(offset, sizeof(flow::FlowData))) return "has its Flow data outside the data";
        // The header holds no size for the Flow data, so the check gets everything from its start
        // to the block's end.
        if (const char *f = flow::check_flow_data(base + offset, size - offset, scratch)) return f;
        const flow::FlowData *data = at<flow::FlowData>(base, offset);
        if (!fits(h().flow_instance_data, data->instance_size))
            return "has its Flow instance data outside the data";
        const u32 actors = h().trigger_actor_count;
        if (!records(h().trigger_actors, actors, TRIGGER_ACTOR_SIZE))
            return "has more trigger actors than bytes";
        for (u32 i = 0; i < actors; ++i)
            if (!flow_node(word(u64(h().trigger_actors) + TRIGGER_ACTOR_SIZE * u64(i) + 76)))
                return "has a trigger actor naming a Flow node outside the data";
        if (!object_set_lists(h().trigger_actor_object_sets, actors))
            return "has a trigger actor object-set list outside the data";
        const u32 bindings = h().flow_binding_count;
        if (!records(h().flow_bindings, bindings, sizeof(FlowBinding)))
            return "has more Flow bindings than bytes";
        for (u32 i = 0; i < bindings; ++i) {
            const FlowBinding b = table_entry<FlowBinding>(base, h().flow_bindings, i);
            if (b.unit_index >= h().unit_count) return "has a Flow binding naming a unit outside the level";
            if (!flow_node(b.node)) return "has a Flow binding naming a node outside the data";
        }
        return bound_children();
    }

    const char *items() const {
        // flow() returns early without Flow data and leaves these two tables unchecked, so their
        // counts have to be zero then.
        if (!h().flow_data && (h().trigger_actor_count || h().flow_binding_count))
            return "has trigger actors or Flow bindings without Flow data";
        const u32 e = h().effect_count;
        if (!records(h().effects, e, EFFECT_SIZE)) return "has more particle effects than bytes";
        if (!object_set_lists(h().effect_object_sets, e))
            return "has an effect object-set list outside the data";
        // Splines lie back to back: 8 bytes, the second word being a count, then 12 bytes per
        // item, so 3 items make 44 bytes. The cast to u32 loses nothing, since the first test
        // keeps at + 8 within a size that run() limits to 32 bits.
        u64 at = h().splines;
        for (u32 i = 0; i < h().spline_count; ++i) {
            if (!fits(at, 8) || !records(u32(at + 8), word(at + 4), 12))
                return "has a spline outside the data";
            at += 8 + 12ull * word(at + 4);
        }
        at = h().volumes;
        for (u32 i = 0; i < h().volume_count; ++i) {
            if (!fits(at, VOLUME_RECORD_SIZE)) return "has a volume outside the data";
            const u64 triangles = word(at + 160), points = word(at + 168);
            // The length follows from both counts, at 8 bytes a point and 16 a triangle: 4 points
            // and 2 triangles give 172 + (4 + 4) * 8 = 236.
            const u64 record = VOLUME_RECORD_SIZE + (points + 2 * triangles) * 8;
            if (!fits(at, record)) return "has a volume outside the data";
            // Counted from the volume's own start. Testing it against `record` first keeps the
            // subtraction from wrapping.
            const u64 first = word(at + 164);
            if (first > record || triangles * 16 > record - first)
                return "has volume triangles outside the volume";
            // Words 1 to 3 of each 16-byte triangle are point indices, so `k` starts at 1. With 4
            // points the largest index allowed is 3.
            for (u64 t = 0; t < triangles; ++t)
                for (u64 k = 1; k < 4; ++k)
                    if (word(at + first + 16 * t + 4 * k) >= points)
                        return "has a volume triangle naming a point outside the outline";
            at += record;
        }
        if (!records(h().object_set_names, h().object_set_count, 4))
            return "has its object-set names outside the data";
        for (u32 i = 0; i < h().object_set_count; ++i)
            if (!text(word(u64(h().object_set_names) + 4ull * i), size))
                return "has an object-set name outside the data";
        at = h().nested_levels;
        for (u32 i = 0; i < h().nested_level_count; ++i) {
            if (!fits(at, NESTED_RECORD_MIN_SIZE)) return "has a nested level outside the data";
            // Each record states its own length, which leads to the next one. The name starts at
            // byte 64, so a record of exactly 64 bytes passes the size test but fails the name
            // test, having no room for the terminator.
            const u32 record = word(at + 56);
            if (record < NESTED_RECORD_MIN_SIZE || !fits(at, record))
                return "has a nested level of a wrong size";
            if (!text(at + 64, at + record)) return "has a nested level name without its end";
            at += record;
        }
        // The clamp hands validate zero bytes when the offset lies past the end, where a plain
        // subtraction would wrap to a huge length. A true result means failure, the reverse of
        // fits.
        if (h().entities &&
            entity_resource::validate(base + h().entities, size - std::min<u64>(size, h().entities)))
            return "has its entity data outside the data";
        if ((h().scatter && !fits(h().scatter, 4)) || (h().navigation_mesh && !fits(h().navigation_mesh, 4)))
            return "has a data block outside the data";
        return story_data::check_table(base, size, h().stories);
    }

    const char *overrides() const {
        const u32 lights = h().light_overrides;
        if (!fits(lights, 4) || !records(lights + 4, word(lights), LIGHT_OVERRIDE_SIZE))
            return "has its light overrides outside the data";
        // The count word must be there even with no overrides; offset 0 does not mean none here.
        // Each entry is 8 bytes, the second word its pair count, and then 12 bytes a pair: 2 pairs
        // make 32 bytes.
        u64 at = h().material_overrides;
        if (!fits(at, 4)) return "has its material overrides outside the data";
        const u32 materials = word(at);
        at += 4;
        for (u32 i = 0; i < materials; ++i) {
            if (!fits(at, 8) || !fits(at + 8, u64(word(at + 4)) * MATERIAL_PAIR_SIZE))
                return "has a material override outside the data";
            at += 8 + u64(word(at + 4)) * MATERIAL_PAIR_SIZE;
        }
        if (!h().nested_overrides) return nullptr;
        if (!fits(h().nested_overrides, 4)) return "has its nested-level overrides outside the data";
        const u32 count = word(h().nested_overrides);
        // The chain may loop back: its count is what bounds the walk.
        if (u64(count) * OVERRIDE_ENTRY_SIZE > size) return "has more nested-level overrides than bytes";
        at = u64(h().nested_overrides) + 4;
        for (u32 i = 0; i < count; ++i) {
            if (!fits(at, OVERRIDE_ENTRY_SIZE)) return "has a nested-level override outside the data";
            const u32 kind = word(at), path = word(at + 4);
            if (path == 0 || !records(word(at + 8), path, 8))
                return "has a nested-level override path outside the data";
            // Indexed by kind, so the range test has to come before the lookup. A rotation, kind
            // 3, needs 16 bytes.
            static const u32 value_size[] = {0, MATERIAL_PAIR_SIZE, 12, 16, 12};
            if (kind >= 1 && kind <= 4 && !fits(word(at + 12), value_size[kind]))
                return "has a nested-level override value outside the data";
            // The link counts from the block's start and is tested at the top of the next round,
            // so the last entry's link is never followed. A block of 1000 bytes allows at most 50
            // entries, which ends even a looping chain.
            at = word(at + 16);
        }
        return nullptr;
    }

    const char *run() const {
        // Has to come first, because the steps below read the header.
        if (size < HEADER_SIZE) return "is shorter than its header";
        // Offsets in the block are u32, and the narrowing in the spline and light checks relies on
        // this limit.
        if (size > ~u32(0)) return "is too large";
        for (auto step : {&Checker::units, &Checker::embedded_units, &Checker::flow, &Checker::items,
                          &Checker::overrides})
            if (const char *f = (this->*step)()) return f;
        // Not optional: Level::spawn unpacks this block without testing its offset for 0.
        return script_data(h().script_data);
    }
};

} // namespace

const char *check(const void *block, u64 size, Allocator &scratch) {
    return Checker{static_cast<const u8 *>(block), size, scratch}.run();
}

} // namespace level_resource
} // namespace tarrowen
