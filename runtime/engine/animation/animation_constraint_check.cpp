#include "engine/animation/animation_constraint_kinds.h"
#include "foundation/utility/expression_language.h"

namespace tarrowen::animation_constraint {

namespace {

enum : u32 { MIN_PARTICLES = 2, MAX_PARTICLES = 1364 }; // the chain block's u16 offsets fit below this

// Per kind: bytes of the fixed part, where the expression area starts (0: none) and the byte
// offsets of the expression fields.
struct Layout {
    u32 fixed;
    u32 first_expression, expressions;
};
const Layout LAYOUTS[CONSTRAINT_TYPE_COUNT] = {
    {12, 0, 0},   // position
    {16, 0, 0},   // aim
    {60, 24, 9},  // pendulum: area at 60
    {108, 48, 3}, // chain: area after the particles
    {64, 24, 4},  // spring: area at 64
    {36, 12, 6},  // rotation: area at 36
    {16, 0, 0},   // ik
};
enum : u32 {
    CHAIN_COUNT = 44,
    CHAIN_PARTICLE_BYTES = 40,
    PARTICLE_FIRST_EXPRESSION = 12,
    PARTICLE_EXPRESSIONS = 7,
};

// Calls f(start) with the byte offset from the record of each expression of a record of a known
// kind whose fixed part and particles lie inside; stops at the first false.
template <typename F> bool each_expression(const u8 *record, F &&f) {
    const u32 type = word(record, 0);
    const Layout &layout = LAYOUTS[type];
    u32 area = layout.fixed;
    const u32 particles = type == CHAIN_CONSTRAINT ? word(record, CHAIN_COUNT) : 0;
    area += particles * CHAIN_PARTICLE_BYTES;
    const auto field = [&](u32 at) { return f(u64(area) + u64(word(record, at)) * 4); };
    for (u32 k = 0; k < particles; ++k)
        for (u32 i = 0; i < PARTICLE_EXPRESSIONS; ++i)
            if (!field(layout.fixed + k * CHAIN_PARTICLE_BYTES + PARTICLE_FIRST_EXPRESSION + 4 * i))
                return false;
    for (u32 i = 0; i < layout.expressions; ++i)
        if (!field(layout.first_expression + 4 * i)) return false;
    return true;
}

} // namespace

const char *check_record(const u8 *table, u32 size, u32 offset, u32 weight_sets, u32 targets, u32 variables) {
    if (offset % 4) return "a constraint record is not on a 4-byte boundary";
    const u8 *record = table + offset;
    const u32 type = word(record, 0);
    if (type >= CONSTRAINT_TYPE_COUNT) return nullptr;
    const u64 room = u64(size) - offset;
    if (LAYOUTS[type].fixed > room) return "a constraint record runs past the constraint table";
    if (type == CHAIN_CONSTRAINT) {
        const u32 n = word(record, CHAIN_COUNT);
        if (n < MIN_PARTICLES || n > MAX_PARTICLES)
            return "a chain constraint's particle count is out of range";
        if (LAYOUTS[type].fixed + u64(n) * CHAIN_PARTICLE_BYTES > room)
            return "a constraint record runs past the constraint table";
    }
    const bool sound = each_expression(record, [&](u64 start) {
        if (start + 4 > room) return false;
        u32 depth = 0;
        return expression_language::validate(reinterpret_cast<const u32 *>(record + start),
                                             u32((room - start) / 4), variables, depth);
    });
    if (!sound) return "a constraint expression is damaged";
    if ((type == POSITION_CONSTRAINT || type == AIM_CONSTRAINT) && word(record, 4) >= weight_sets)
        return "a constraint's bone weight set does not exist";
    const u32 target_field = type == IK_CONSTRAINT ? 12 : 8;
    if ((type == POSITION_CONSTRAINT || type == AIM_CONSTRAINT || type == IK_CONSTRAINT) &&
        word(record, target_field) >= targets)
        return "a constraint's target does not exist";
    return nullptr;
}

void visit_expressions(const u8 *record, void (*visit)(const u32 *program, void *context), void *context) {
    if (word(record, 0) >= CONSTRAINT_TYPE_COUNT) return;
    each_expression(record, [&](u64 start) {
        visit(reinterpret_cast<const u32 *>(record + start), context);
        return true;
    });
}

bool bones_fit(const u8 *record, u32 bone_count, u32 &bad) {
    // Byte offsets of the bone fields per kind (0 ends the list).
    static const u32 FIELDS[CONSTRAINT_TYPE_COUNT][2] = {{0, 0},  {12, 0}, {12, 0}, {0, 0},
                                                         {16, 0}, {4, 8},  {4, 8}};
    const u32 type = word(record, 0);
    if (type >= CONSTRAINT_TYPE_COUNT) return true;
    for (u32 field : FIELDS[type])
        if (field && (bad = word(record, field)) >= bone_count) return false;
    if (type == CHAIN_CONSTRAINT) {
        // The tip particle's bone is not used; the shape's bone may be NONE for particle 0's.
        const u32 n = word(record, CHAIN_COUNT);
        for (u32 k = 0; k + 1 < n; ++k)
            if ((bad = word(record, 108 + k * CHAIN_PARTICLE_BYTES)) >= bone_count) return false;
        bad = word(record, 64);
        if (bad != ConstraintSkeleton::NONE && bad >= bone_count) return false;
    }
    return true;
}

} // namespace tarrowen::animation_constraint
