/*
 * Turns a description of layers, states, variables and constraints into the byte stream of a state
 * machine resource. The free functions prepare the parts that are raw words: expression programs,
 * and constraint records that constraint_table_of() joins into the table stored in
 * StateMachineSource. write_state_machine() then runs a StateMachineWriter, which walks the
 * description in a fixed order and appends each field to one buffer. Indexes and parallel lists
 * are copied as given, so the caller has to keep them consistent.
 */
#pragma once

// Writes the serialised form of a "state_machine" resource from a plain description, for tests
// of the resource and of the machines built on it.

#include "engine/animation/animation_state_machine_resource.h"
#include "foundation/utility/expression_language.h"
#include "game_data/engine_names.h"

#include <cstring>
#include <vector>

namespace game_data {

// One state with defaults for every field, so a test sets just what it needs. The declaration
// order is close to the stream's, but state() alone decides the layout.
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

// The whole machine. Names and defaults of variables, like names and positions of targets, are
// separate lists written with separate counts; an entry belongs to its partner by index, so both
// lists of a pair need the same length.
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
    u32 w;
    // Copies the bit pattern instead of converting the number: 1.0f becomes 0x3F800000, and 0.0f
    // becomes the word 0.
    memcpy(&w, &f, 4);
    return w;
}
inline u32 expression_variable(u32 index) {
    // The index shares the word with the tag, so it must stay small enough not to touch the tag's
    // bits. The same holds for an opcode below.
    return expression_language::WORD_VARIABLE | index;
}
inline u32 expression_operator(u32 opcode) {
    return expression_language::WORD_OPERATOR | opcode;
}
const u32 EXPRESSION_END = expression_language::WORD_END;

// A constraint table: the record count, an offset per record, then the records.
inline std::vector<u8> constraint_table_of(const std::vector<std::vector<u8>> &records) {
    // Reserves the count and all offsets up front, so that records can be appended while their
    // offsets are filled in.
    std::vector<u8> out(4 + 4 * records.size());
    u32 n = u32(records.size());
    memcpy(out.data(), &n, 4);
    for (size_t i = 0; i < records.size(); ++i) {
        // The current size is where this record will start, measured from the start of the table,
        // so it must be read before the insert. Records of 12 and 16 bytes give a 12-byte head,
        // offsets 12 and 24, and 40 bytes in all.
        u32 offset = u32(out.size());
        memcpy(out.data() + 4 + 4 * i, &offset, 4);
        out.insert(out.end(), records[i].begin(), records[i].end());
    }
    return out;
}

// Constraint records, built from u32 words: the fixed part of the kind, then `program`, the
// record's expression area (every expression field is a word offset into it).
inline std::vector<u8> constraint_record(const std::vector<u32> &words, const std::vector<u32> &program) {
    std::vector<u8> out((words.size() + program.size()) * 4);
    // An empty vector may hand out a null pointer, which memcpy must not receive even for zero
    // bytes.
    if (!words.empty()) memcpy(out.data(), words.data(), words.size() * 4);
    if (!program.empty()) memcpy(out.data() + words.size() * 4, program.data(), program.size() * 4);
    return out;
}
// Like the builders after it, starts with the word that tells the kinds apart, here 0. It has no
// expressions, so the record is three words, 12 bytes.
inline std::vector<u8> position_constraint_record(u32 weight_set, u32 target) {
    return constraint_record({0, weight_set, target}, {});
}
inline std::vector<u8> aim_constraint_record(u32 weight_set, u32 target, u32 reference_bone) {
    return constraint_record({1, weight_set, target, reference_bone}, {});
}
// Every expression at offset 0 unless `expressions` says otherwise.
inline std::vector<u8> pendulum_constraint_record(u32 bone,
                                                  const std::vector<u32> &program = {0, EXPRESSION_END},
                                                  std::vector<u32> expressions = std::vector<u32>(9, 0)) {
    // Six fixed words and nine expression offsets put the program at word 15. The default program
    // is the constant 0.0f followed by the end word, so offset 0 is a valid expression for all
    // nine. Passing another number of offsets would move the program.
    std::vector<u32> w = {2, 1, 0, bone, 0, 0};
    w.insert(w.end(), expressions.begin(), expressions.end());
    return constraint_record(w, program);
}
// One particle per bone plus the tip; no collision shape.
inline std::vector<u8> chain_constraint_record(const std::vector<u32> &bones,
                                               const std::vector<u32> &program = {0, EXPRESSION_END}) {
    // The fixed part is 27 words, zero unless set below; the particles follow it, ten words each,
    // and then the program.
    std::vector<u32> w(27, 0);
    w[0] = 3;
    w[9] = 1;                      // active
    w[11] = u32(bones.size() + 1); // particles
    w[16] = 0xFFFFFFFF;            // shape bone: particle 0's
    // The loop runs once more than there are bones, to add the tip, whose bone word is 0. Three
    // bones give four particles, matching w[11], and 27 + 40 = 67 words before the program.
    for (size_t k = 0; k <= bones.size(); ++k) {
        std::vector<u32> particle(10, 0);
        particle[0] = k < bones.size() ? bones[k] : 0;
        w.insert(w.end(), particle.begin(), particle.end());
    }
    return constraint_record(w, program);
}
inline std::vector<u8> spring_constraint_record(u32 bone,
                                                const std::vector<u32> &program = {0, EXPRESSION_END}) {
    // All words except the kind and the bone stay zero, so every expression offset among them
    // refers to the start of the program.
    std::vector<u32> w(16, 0);
    w[0] = 4;
    w[4] = bone;
    return constraint_record(w, program);
}
// Expressions: offsets X, Y, Z, then scales X, Y, Z.
inline std::vector<u8> rotation_constraint_record(u32 source, u32 destination,
                                                  const std::vector<u32> &expressions,
                                                  const std::vector<u32> &program) {
    // The program starts right after the offsets, so `expressions` needs all six of them even
    // where several point at the same expression.
    std::vector<u32> w = {5, source, destination};
    w.insert(w.end(), expressions.begin(), expressions.end());
    return constraint_record(w, program);
}
inline std::vector<u8> ik_constraint_record(u32 root_bone, u32 end_bone, u32 target) {
    return constraint_record({6, root_bone, end_bone, target}, {});
}

class StateMachineWriter {
public:
    std::vector<u8> write(const StateMachineSource &m) {
        // Clearing first lets one writer serialise several machines in turn without mixing their
        // bytes.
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
        // The elements are bytes, so the count stored before the table is its size in bytes.
        list(m.constraint_table);
        word(u32(m.ragdoll_setups.size()));
        for (const RagdollSource &r : m.ragdoll_setups) {
            list(r.dynamic_actors);
            list(r.kinematic_actors);
        }
        return out;
    }

private:
    // Appends the object's bytes at their own size, without padding. A u8 such as `loop` takes one
    // byte and leaves later words unaligned, so the stream has to be read field by field.
    template <typename T> void value(const T &v) {
        const u8 *p = reinterpret_cast<const u8 *>(&v);
        out.insert(out.end(), p, p + sizeof v);
    }
    void word(u32 v) { value(v); }
    // Fits element types without padding, such as numbers. Structs are written member by member
    // instead, which keeps their padding bytes out of the stream.
    template <typename T> void list(const std::vector<T> &items) {
        word(u32(items.size()));
        for (const T &item : items)
            value(item);
    }

    // The order here is the format: moving, adding or dropping a line shifts everything after it,
    // in this state and in the rest of the machine.
    void state(const StateSource &s) {
        value(s.name);
        word(s.type);
        list(s.animations);
        list(s.random_weights);
        word(s.random_mode);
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
            word(t.mode);
            word(t.marker);
        }
        word(u32(s.selectors.size()));
        for (const StateSource::Selector &selector : s.selectors) {
            // This is an offset into the state's program, which is written further down, after the
            // timed entries.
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

} // namespace game_data
