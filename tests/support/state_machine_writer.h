/*
 * Flattens a description held in nested plain structs into one contiguous byte vector. A test
 * fills a StateMachineSource and hands it to write_state_machine, which walks the layers and their
 * states first and the machine-wide tables after them, appending to a single buffer. The order of
 * those calls is the format: there are no tags, padding or alignment, so a field added or moved
 * here shifts everything behind it. The expression helpers and constraint_table_of prepare
 * contents for lists that the writer copies through unchanged.
 */
#pragma once

// Writes the serialised form of a "state_machine" resource from a plain description, for tests
// of the resource and of the machines built on it.

#include "engine/animation/animation_state_machine_resource.h"

#include <cstring>
#include <vector>

namespace tarrowen::test {

struct StateSource {
    struct Selector {
        u32 expression = 0;
        std::vector<StateTransitionRange> ranges;
    };
    u64 name = 0;
    u32 type = STATE_EMPTY;
    std::vector<u64> animations;
    std::vector<float> random_weights;
    u32 random_mode = 0;
    u8 loop = 0;
    u32 blend_mode = 0;
    std::vector<StateEventTransition> event_map;
    std::vector<StateTransition> transitions;
    std::vector<Selector> selectors;
    std::vector<StateTimedEntry> timed_entries;
    u32 exit_event = 0;
    float exit_lead = 0.0f;
    std::vector<u32> program;
    std::vector<u32> weight_expressions;
    u32 speed_expression = 0;
    u32 root_mode = 0;
    u32 bone_mode = 3;
    u32 bone_weight_set = 0xFFFFFFFF;
    std::vector<u32> constraints;
    u32 time_variable = 0;
    u32 layer_mask = 0;
    u32 ragdoll_setup = 0xFFFFFFFF;
};

struct LayerSource {
    std::vector<StateSource> states;
    u32 initial_state = 0xFFFFFFFF;
};

struct RagdollSource {
    std::vector<u32> dynamic_actors, kinematic_actors;
};

struct StateMachineSource {
    std::vector<LayerSource> layers;
    std::vector<u32> events;
    std::vector<u32> variable_names;
    std::vector<float> variable_defaults;
    std::vector<std::vector<float>> bone_weight_sets;
    std::vector<u32> target_names;
    std::vector<Vector3> target_positions;
    std::vector<u8> constraint_table;
    std::vector<RagdollSource> ragdoll_setups;
};

// Expression words.
inline u32 expression_constant(float f) {
    // Copies the bits instead of converting the number: 1.0f becomes 0x3F800000. The tags used
    // below have all exponent bits set, so no finite constant can be mistaken for one.
    u32 w;
    memcpy(&w, &f, 4);
    return w;
}
inline u32 expression_variable(u32 index) {
    // The index must stay below 0x100000 or it would change the tag bits; index 3 gives
    // 0x7F900003.
    return 0x7F900000u | index;
}
inline u32 expression_operator(u32 opcode) {
    return 0x7F800000u | opcode;
}
const u32 EXPRESSION_END = 0x7FA00000u;

// A constraint table: the record count, an offset per record, then the records.
inline std::vector<u8> constraint_table_of(const std::vector<std::vector<u8>> &records) {
    // Count and offset slots are reserved up front and filled in as records are appended. Offsets
    // run from the start of the table: records of 8 and 12 bytes get offsets 12 and 20, in a table
    // of 32 bytes.
    std::vector<u8> out(4 + 4 * records.size());
    u32 n = u32(records.size());
    memcpy(out.data(), &n, 4);
    for (size_t i = 0; i < records.size(); ++i) {
        // Read before the insert, while the end of the buffer is still where this record will
        // begin.
        u32 offset = u32(out.size());
        memcpy(out.data() + 4 + 4 * i, &offset, 4);
        out.insert(out.end(), records[i].begin(), records[i].end());
    }
    return out;
}

class StateMachineWriter {
public:
    std::vector<u8> write(const StateMachineSource &m) {
        // Lets one writer be used again without keeping bytes of the previous machine.
        out.clear();
        word(u32(m.layers.size()));
        for (const LayerSource &layer : m.layers) {
            word(u32(layer.states.size()));
            for (const StateSource &s : layer.states)
                state(s);
            word(layer.initial_state);
        }
        list(m.events);
        list(m.variable_names);
        list(m.variable_defaults);
        // A nested vector can't go through a single list call, so the outer count is written here
        // and each inner list adds its own.
        word(u32(m.bone_weight_sets.size()));
        for (const auto &weights : m.bone_weight_sets)
            list(weights);
        list(m.target_names);
        word(u32(m.target_positions.size()));
        for (const Vector3 &p : m.target_positions) {
            value(p.x);
            value(p.y);
            value(p.z);
        }
        list(m.constraint_table);
        word(u32(m.ragdoll_setups.size()));
        for (const RagdollSource &r : m.ragdoll_setups) {
            list(r.dynamic_actors);
            list(r.kinematic_actors);
        }
        return out;
    }

private:
    template <typename T> void value(const T &v) {
        // Appends the object's bytes in host order, with the width of T. That suits scalars only,
        // which is why structs are taken apart field by field by the callers.
        const u8 *p = reinterpret_cast<const u8 *>(&v);
        out.insert(out.end(), p, p + sizeof v);
    }
    void word(u32 v) { value(v); }
    template <typename T> void list(const std::vector<T> &items) {
        // The count comes first as four bytes, so three u32 items take 16 bytes and an empty list
        // takes four zero bytes.
        word(u32(items.size()));
        for (const T &item : items)
            value(item);
    }

    void state(const StateSource &s) {
        value(s.name);
        word(s.type);
        list(s.animations);
        list(s.random_weights);
        word(s.random_mode);
        // Written as a single byte, so the words after it are no longer aligned to four.
        value(s.loop);
        word(s.blend_mode);
        word(u32(s.event_map.size()));
        for (const StateEventTransition &e : s.event_map) {
            word(e.event);
            word(e.index);
            value(e.selected);
        }
        word(u32(s.transitions.size()));
        for (const StateTransition &t : s.transitions) {
            word(t.target);
            value(t.blend_time);
            // word converts to u32 first, fixing the field at four bytes whatever its declared
            // type; value keeps the declared width.
            word(t.mode);
            word(t.marker);
        }
        word(u32(s.selectors.size()));
        for (const StateSource::Selector &selector : s.selectors) {
            word(selector.expression);
            word(u32(selector.ranges.size()));
            for (const StateTransitionRange &r : selector.ranges) {
                word(r.transition);
                value(r.low);
                value(r.high);
                value(r.low_exclusive);
                value(r.high_exclusive);
            }
        }
        word(u32(s.timed_entries.size()));
        for (const StateTimedEntry &e : s.timed_entries) {
            value(e.time);
            word(e.value);
            word(e.kind);
        }
        word(s.exit_event);
        value(s.exit_lead);
        list(s.program);
        list(s.weight_expressions);
        word(s.speed_expression);
        word(s.root_mode);
        word(s.bone_mode);
        word(s.bone_weight_set);
        list(s.constraints);
        word(s.time_variable);
        word(s.layer_mask);
        word(s.ragdoll_setup);
    }

    std::vector<u8> out;
};

inline std::vector<u8> write_state_machine(const StateMachineSource &m) {
    return StateMachineWriter().write(m);
}

} // namespace tarrowen::test
