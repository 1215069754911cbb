/*
 * Turns constraint records into pose callbacks and gives the constraint kinds their shared
 * helpers. make_constraint_callback finds a record, allocates zeroed state for the kinds that keep
 * some, and packs four pointers into the callback, so record, skeleton and machine must outlive
 * it. When called, a constraint goes through these helpers to evaluate its fields and to ask
 * whether it may step. The switches for chains and collisions are global atomics.
 */
#include "engine/animation/animation_constraint.h"
#include "engine/animation/animation_constraint_kinds.h"
#include "engine/animation/animation_constraint_simulation.h"
#include "engine/animation/animation_state_machine.h"
#include "engine/animation/bones_resource.h"
#include "engine/physics/vector_field_table.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/expression_language.h"

#include <atomic>

namespace tarrowen {

using namespace animation_constraint;

// Matches bones to nodes by name in both directions. A bone without a node and a node without a
// bone keep NONE, which users of the maps must test for; the first node of a name wins.
ConstraintSkeleton::ConstraintSkeleton(Allocator &a, const SceneGraph &graph, const void *bones)
    : allocator(&a), working(a, graph.node_count), modified(a), bone_count(bones_resource::bone_count(bones)),
      bone_to_node(nullptr), node_to_bone(nullptr) {
    const u32 nodes = graph.node_count;
    // Sized here once: the constraints run on workers, where nothing should allocate.
    modified.grow(nodes);
    working.external_parent_poses = graph.external_parent_poses;
    bone_to_node = static_cast<u32 *>(a.allocate(u64(bone_count) * 4 + 4, 4).pointer);
    node_to_bone = static_cast<u32 *>(a.allocate(u64(nodes) * 4 + 4, 4).pointer);
    for (u32 k = 0; k < nodes; ++k)
        node_to_bone[k] = NONE;
    const u32 *names = bones_resource::bone_names(bones);
    for (u32 b = 0; b < bone_count; ++b) {
        bone_to_node[b] = NONE;
        for (u32 k = 0; k < nodes; ++k) {
            if (graph.names[k] != names[b]) continue;
            bone_to_node[b] = k;
            node_to_bone[k] = b;
            break;
        }
    }
}

ConstraintSkeleton::~ConstraintSkeleton() {
    allocator->deallocate(bone_to_node);
    allocator->deallocate(node_to_bone);
}

namespace {

// Indexed by a record's type word, so the order here must follow the type values.
const PoseCallbackFunction CALLBACKS[CONSTRAINT_TYPE_COUNT] = {
    position_constraint, aim_constraint,      pendulum_constraint, chain_constraint,
    spring_constraint,   rotation_constraint, ik_constraint,
};

enum : u32 { CHAIN_HEADER = 16, CHAIN_PARTICLE_BYTES = 80, CHAIN_COUNT_OFFSET = 44 };

std::atomic<bool> chains_on{true};
std::atomic<bool> collisions_on{true};

} // namespace

// Zero means the kind gets no state block. A chain of 4 needs 80 * 4 + 16 = 336 bytes.
u32 animation_constraint::state_block_bytes(const u8 *record) {
    switch (word(record, 0)) {
    case PENDULUM_CONSTRAINT:
        return 40;
    case CHAIN_CONSTRAINT:
        return CHAIN_PARTICLE_BYTES * word(record, CHAIN_COUNT_OFFSET) + CHAIN_HEADER;
    case SPRING_CONSTRAINT:
        return 28;
    default:
        return 0;
    }
}

PoseCallback make_constraint_callback(const u8 *table, u32 index, ConstraintSkeleton &skeleton,
                                      AnimationStateMachine &machine) {
    // Record offsets start at byte 4 and count from the start of the table: the one for index 2 is
    // read at byte 12.
    const u8 *record = table + word(table, 4 + 4 * index);
    const u32 type = word(record, 0);
    if (type >= CONSTRAINT_TYPE_COUNT) {
        error_handler::error(CRASH_KIND_FATAL, "runtime/engine/animation/animation_constraint", __LINE__,
                             "tarrowen::make_constraint_callback", "Unknown constraint type");
        return {};
    }
    void *block = nullptr;
    if (const u32 bytes = state_block_bytes(record)) {
        block =
            memory_globals::default_allocator().allocate(bytes, type == CHAIN_CONSTRAINT ? 16 : 4).pointer;
        // Zeroed state reads as not initialised, so a chain takes its first positions from the
        // pose.
        memset(block, 0, bytes);
        if (type == CHAIN_CONSTRAINT) {
            // u16 initialized, u16 20, u16 offsets of the four vector arrays, u32 offset of the floats.
            const u32 n = word(record, CHAIN_COUNT_OFFSET);
            // For two particles the vectors start at 16, 48, 80 and 112 and the floats at 144.
            // Starting at 16 in a block aligned to 16 keeps every vector aligned.
            const u16 header[6] = {0,
                                   20,
                                   u16(CHAIN_HEADER),
                                   u16(CHAIN_HEADER + 16 * n),
                                   u16(CHAIN_HEADER + 32 * n),
                                   u16(CHAIN_HEADER + 48 * n)};
            const u32 floats = CHAIN_HEADER + 64 * n;
            memcpy(block, header, sizeof header);
            memcpy(static_cast<u8 *>(block) + sizeof header, &floats, 4);
        }
    }
    PoseCallback callback = {};
    callback.function = CALLBACKS[type];
    const ConstraintData data = {record, &skeleton, &machine, block};
    // The state pointer is word 3, the one PoseCallback marks as owned; reordering ConstraintData
    // would put another pointer there.
    static_assert(sizeof data == 4 * 8 && PoseCallback::OWNED_WORD == 3);
    memcpy(callback.data, &data, sizeof data);
    return callback;
}

// Without a unit or a hook every kind counts as switched on.
bool animation_constraint::enabled(const AnimationStateMachine &machine, void *unit, u32 type) {
    if (!unit || !machine.hooks.constraint_switches) return true;
    return machine.hooks.constraint_switches(unit)[type] != 0;
}

// area is in bytes but offset in words: 228 and 3 lead to byte 240 of the record.
float animation_constraint::evaluate(AnimationStateMachine &machine, const u8 *record, u32 area, u32 offset,
                                     u32 &seed) {
    // The load check placed records on 4-byte boundaries and every expression inside the table.
    const u32 *program = reinterpret_cast<const u32 *>(record + area) + offset;
    // Most fields are a lone constant: the simulated kinds read dozens a call.
    using namespace expression_language;
    // A first word of none of these three kinds is the float itself, provided END follows. It is
    // tested before the second word is read, so a bare END is not read past.
    const u32 kind = program[0] & WORD_KIND_MASK;
    if (kind != WORD_OPERATOR && kind != WORD_VARIABLE && kind != WORD_END &&
        (program[1] & WORD_KIND_MASK) == WORD_END) {
        float value;
        memcpy(&value, program, 4);
        return value;
    }
    return machine.evaluate_expression(program, seed);
}

const VectorField *animation_constraint::wind_field(void *vector_fields) {
    // The name is hashed once, on the first call.
    static const u32 WIND = IdString32("wind").id();
    return vector_fields ? static_cast<const VectorFieldTable *>(vector_fields)->find(WIND) : nullptr;
}

// False for a dt of zero, by which a step may divide, and for one above the limit. The chain then
// drops its state and starts from the pose again.
bool animation_constraint::steps(const ConstraintData &d, void *unit, u32 type, float dt) {
    return enabled(*d.machine, unit, type) && dt != 0.0f && !(dt > MAX_SIMULATION_STEP);
}

void animation_constraint::set_chain_constraints_enabled(bool on) {
    // Relaxed order is enough because the flag publishes no other data.
    chains_on.store(on, std::memory_order_relaxed);
}
bool animation_constraint::chain_constraints_enabled() {
    return chains_on.load(std::memory_order_relaxed);
}
void animation_constraint::set_constraint_collisions_enabled(bool on) {
    collisions_on.store(on, std::memory_order_relaxed);
}
bool animation_constraint::constraint_collisions_enabled() {
    return collisions_on.load(std::memory_order_relaxed);
}

} // namespace tarrowen
