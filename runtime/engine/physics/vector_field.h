#pragma once

#include "foundation/collection/array.h"
#include "foundation/utility/math_types.h"

// A field of four-float vectors over space (wind, pushes): a sum of timed effects, each a compiled
// vector-language program acting inside a box.
namespace tarrowen {

// What an effect is made from: a data block as vector_field_block.h lays it out.
struct VectorFieldEffectDesc {
    const void *data;
    u32 size;
    float min[3];
    float max[3];
    float duration;
};

struct VectorFieldEffect {
    u32 id;
    float center[3];
    float half_extents[3];
    u8 *data; // owned copy of the block, through the field's allocator
    u32 size;
    double start; // the field's clock when added
    float duration;
};

struct VectorField {
    enum : u32 { TAG = 0x8A933B4E, NO_EFFECT = 0xFFFFFFFF, SCRATCH_SIZE = 16384 };

    explicit VectorField(Allocator &a);
    ~VectorField();
    VectorField(const VectorField &) = delete;
    VectorField &operator=(const VectorField &) = delete;

    // The new effect's id; NO_EFFECT, with an error naming the fault, when the block is malformed.
    u32 add(const VectorFieldEffectDesc &desc);
    // The first effect with the id takes the new block, box and duration and keeps its start. An
    // unknown id or a malformed block (with an error) changes nothing.
    void change(u32 id, const VectorFieldEffectDesc &desc);
    // Frees the effect's block; the last effect takes its place.
    void remove(u32 index);
    // The index of the first effect with the id, NO_EFFECT when none has it.
    u32 find(u32 id) const;
    // Sets the n results to the sum of every effect whose box overlaps (or touches) the box
    // [min, max] of the positions. Positions and results are 16-byte aligned. Safe on several threads
    // at once: the effects' blocks are only read.
    void evaluate(const Vector4 &min, const Vector4 &max, u32 n, const Vector4 *positions,
                  Vector4 *results) const;
    // Advances the clock and drops the effects whose time is over.
    void update(float dt);
    // Frees every effect, from the last to the first.
    void clear();

    u32 tag;
    Allocator *allocator;
    u32 next_id;
    double clock; // seconds
    Array<VectorFieldEffect> effects;
};

// The box around n >= 1 positions, as `VectorField::evaluate` takes it.
void bounding_box(const Vector4 *positions, u32 n, Vector4 &min, Vector4 &max);

} // namespace tarrowen
