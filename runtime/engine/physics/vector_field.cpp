/*
 * Keeps a list of timed vector-language programs and runs those near a set of points to get the
 * field there. A block is copied and checked once, when `add` or `change` takes it in, and
 * `evaluate` then reads its header and offsets without further checks. Evaluation joins the
 * programs of the overlapping effects into one temporary program and runs it over all the points.
 * `update` moves the clock that gives each effect its age and its end. Methods that change the
 * list free blocks, so none may run during an evaluation.
 */
#include "engine/physics/vector_field.h"

#include "engine/physics/vector_field_block.h"

#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"
#include "foundation/utility/vector_language.h"

#include <math.h>
#include <string.h>

namespace tarrowen {

namespace {

const char *const CHANNEL = "VectorField";

// Stream 0 is the positions and stream 1 the results; validation and the run must agree on this
// count.
enum : u32 { STREAMS = 2 };

using BlockHeader = VectorFieldBlockHeader;

BlockHeader header_of(const u8 *block) {
    BlockHeader h;
    memcpy(&h, block, sizeof h);
    return h;
}

const u32 *code_of(const u8 *block) {
    return reinterpret_cast<const u32 *>(block + sizeof(BlockHeader));
}

// The parameters follow the code directly. The code size is a multiple of 4, which keeps them
// aligned for the cast.
const vector_language::NamedConstant *parameters_of(const u8 *block, const BlockHeader &h) {
    return reinterpret_cast<const vector_language::NamedConstant *>(block + sizeof(BlockHeader) +
                                                                    h.code_size);
}

// What is wrong with a block of `size` bytes (16-byte aligned), or null. Blocks come from
// resources and scripts, and a bad one would run past its code or registers.
const char *block_problem(const u8 *block, u32 size) {
    // Each check makes the next one's reads valid: the size before the header, the code size
    // before the last word, the total before the parameters.
    if (size < sizeof(BlockHeader)) return "the block is shorter than its 16-byte header";
    const BlockHeader h = header_of(block);
    if (h.code_size < 4 || h.code_size % 4) return "the code size is not a positive multiple of 4";
    // The sum is 64-bit, as a count of 0x20000000 parameters of 8 bytes would wrap to 0 in 32
    // bits. A 32-byte code with one parameter needs 16 + 32 + 8 = 56 bytes.
    if (sizeof(BlockHeader) + h.code_size + u64(h.parameter_count) * sizeof(vector_language::NamedConstant) >
        size)
        return "the code and parameters run past the end of the block";
    const u32 words = h.code_size / 4;
    if (code_of(block)[words - 1] != vector_language::OPCODE_END)
        return "the code does not end with the end instruction";
    const vector_language::NamedConstant *parameters = parameters_of(block, h);
    // All four floats must fit: a 32-byte code admits offset 16 but not 20.
    for (u32 i = 0; i < h.parameter_count; ++i)
        if (parameters[i].offset % 4 || u64(parameters[i].offset) + 16 > h.code_size)
            return "a parameter lies outside the code";
    if (h.registers > vector_language::MAX_REGISTERS) return "the program needs more than 64 registers";
    if (h.registers < STREAMS) return "the program has fewer registers than its two streams";
    if (!vector_language::validate(code_of(block), words, h.registers, STREAMS, parameters,
                                   h.parameter_count))
        return "the program does not validate";
    return nullptr;
}

// A checked copy of the description's block in the field's memory, or null after logging why not.
u8 *copy_block(Allocator &a, const VectorFieldEffectDesc &desc, const char *operation) {
    const char *problem = "the block is missing";
    if (desc.data && desc.size) {
        // The check runs on the copy, which has the 16-byte alignment that the casts need,
        // whatever the source's alignment. The caller owns the copy that is returned; a refused
        // one is freed here.
        u8 *copy = static_cast<u8 *>(a.allocate(desc.size, 16).pointer);
        memcpy(copy, desc.data, desc.size);
        problem = block_problem(copy, desc.size);
        if (!problem) return copy;
        a.deallocate(copy);
    }
    logging::log_error(CHANNEL, temp_printf("Vector field %s refused: %s.", operation, problem));
    return nullptr;
}

void set_box(VectorFieldEffect &e, const VectorFieldEffectDesc &desc) {
    for (int k = 0; k < 3; ++k) {
        e.center[k] = (desc.min[k] + desc.max[k]) * 0.5f;
        e.half_extents[k] = (desc.max[k] - desc.min[k]) * 0.5f;
    }
}

// Boxes that only touch overlap.
bool overlaps(const VectorFieldEffect &e, const float center[3], const float half[3]) {
    // One separated axis is enough to part the boxes. Spans [0, 2] and [2, 6] have centres 1 and 4
    // and halves 1 and 2: 3 > 3 fails, so they overlap.
    for (int k = 0; k < 3; ++k)
        if (fabsf(center[k] - e.center[k]) > half[k] + e.half_extents[k]) return false;
    return true;
}

} // namespace

VectorField::VectorField(Allocator &a) : tag(TAG), allocator(&a), next_id(0), clock(0.0), effects(a) {}

VectorField::~VectorField() {
    // The array holds plain pointers, so the blocks must be freed before it goes.
    clear();
    tag = 0;
}

// The block is checked before anything changes, so a refused effect uses up no id.
u32 VectorField::add(const VectorFieldEffectDesc &desc) {
    u8 *data = copy_block(*allocator, desc, "effect");
    if (!data) return NO_EFFECT;
    VectorFieldEffect e;
    e.id = next_id++;
    set_box(e, desc);
    e.data = data;
    e.size = desc.size;
    e.start = clock;
    e.duration = desc.duration;
    effects.push_back(e);
    return e.id;
}

void VectorField::change(u32 id, const VectorFieldEffectDesc &desc) {
    const u32 i = find(id);
    if (i == NO_EFFECT) return;
    // The new copy is made before the old block is freed: a refusal leaves the effect whole, and
    // the description may even point at the effect's present block.
    u8 *data = copy_block(*allocator, desc, "effect change");
    if (!data) return;
    VectorFieldEffect &e = effects[i];
    allocator->deallocate(e.data);
    e.data = data;
    e.size = desc.size;
    set_box(e, desc);
    // The duration still counts from the old start: an effect begun at 10 and changed at 14 to
    // last 5 ends at 15, not 19.
    e.duration = desc.duration;
}

// The index must be below the effect count. Indices from `find` may be stale afterwards, since the
// last effect moves.
void VectorField::remove(u32 index) {
    allocator->deallocate(effects[index].data);
    effects[index] = effects.back();
    effects.pop_back();
}

u32 VectorField::find(u32 id) const {
    for (u32 i = 0; i < effects.size(); ++i)
        if (effects[i].id == id) return i;
    return NO_EFFECT;
}

void VectorField::evaluate(const Vector4 &min, const Vector4 &max, u32 n, const Vector4 *positions,
                           Vector4 *results) const {
    if (n == 0) return;
    // Results must start at zero because the effects are summed into them, and zero is also the
    // answer when no box overlaps.
    memset(static_cast<void *>(results), 0, u64(n) * sizeof(Vector4));
    const float center[3] = {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, (min.z + max.z) * 0.5f};
    const float half[3] = {(max.x - min.x) * 0.5f, (max.y - min.y) * 0.5f, (max.z - min.z) * 0.5f};
    // Counts the code words without each end instruction. Programs of 8 and 5 words give 7 + 4,
    // plus one shared end word in the allocation. The copying loop must use the same overlap test,
    // or the size would be wrong.
    u32 words = 0;
    for (const VectorFieldEffect &e : effects)
        if (overlaps(e, center, half)) words += header_of(e.data).code_size / 4 - 1;
    if (words == 0) return;

    // All overlapping effects run as one program, each without its end instruction. "time" goes
    // into this copy, never into the effect's own block, so that jobs may evaluate one field at once.
    TempAllocator scratch;
    u32 *program = static_cast<u32 *>(scratch.allocate(u64(words + 1) * 4, 16).pointer);
    const u32 time_name = IdString32("time").id();
    u32 at = 0, registers = 0;
    for (const VectorFieldEffect &e : effects) {
        if (!overlaps(e, center, half)) continue;
        const BlockHeader h = header_of(e.data);
        const u32 code_words = h.code_size / 4 - 1;
        memcpy(program + at, code_of(e.data), u64(code_words) * 4);
        // The subtraction is done in double and only the small age is narrowed; near 100000
        // seconds a float clock would step by about 0.008.
        const float t = float(clock - e.start);
        const float time[4] = {t, t, t, t};
        const vector_language::NamedConstant *parameters = parameters_of(e.data, h);
        // Parameters with other names keep the values stored in the block. A patch can reach at
        // most one word past the copied code, and the next program or the final end instruction
        // overwrites that word.
        for (u32 p = 0; p < h.parameter_count; ++p)
            if (parameters[p].name == time_name)
                memcpy(reinterpret_cast<u8 *>(program + at) + parameters[p].offset, time, sizeof time);
        at += code_words;
        // The programs run one after another and share registers, so the largest need is enough,
        // not the sum.
        if (h.registers > registers) registers = h.registers;
    }
    program[at] = vector_language::OPCODE_END;

    const u64 bases[STREAMS] = {u64(reinterpret_cast<uintptr_t>(positions)),
                                u64(reinterpret_cast<uintptr_t>(results))};
    const u32 strides[STREAMS] = {16, 16};
    const vector_language::Streams streams = {STREAMS, bases, strides};
    const vector_language::Scratch block = {SCRATCH_SIZE, scratch.allocate(SCRATCH_SIZE, 16).pointer};
    vector_language::run(program, registers, n, &streams, &block);
}

void VectorField::update(float dt) {
    clock += double(dt);
    // The index stays put after a removal because the last effect now sits there. The test is
    // strict: an effect with start 1 and duration 2 survives at clock 3 and goes at 3.5.
    for (u32 i = 0; i < effects.size();) {
        if (effects[i].start + double(effects[i].duration) < clock)
            remove(i);
        else
            ++i;
    }
}

namespace {

// fminf and fmaxf as the C library gives them (the second of two equal values, the other of a NaN),
// inline: the library calls were most of the box's time.
float lower(float x, float y) {
    // Only a NaN differs from itself, so a NaN y yields x; with a NaN x both tests fail and y is
    // returned.
    return x < y || y != y ? x : y;
}
float higher(float x, float y) {
    return x > y || y != y ? x : y;
}

} // namespace

void bounding_box(const Vector4 *positions, u32 n, Vector4 &min, Vector4 &max) {
    min = max = positions[0];
    for (u32 i = 1; i < n; ++i) {
        const Vector4 &p = positions[i];
        min = {lower(min.x, p.x), lower(min.y, p.y), lower(min.z, p.z), lower(min.w, p.w)};
        max = {higher(max.x, p.x), higher(max.y, p.y), higher(max.z, p.z), higher(max.w, p.w)};
    }
}

// The clock and `next_id` carry on, so effects added later don't reuse the ids of those freed
// here.
void VectorField::clear() {
    while (!effects.empty()) {
        allocator->deallocate(effects.back().data);
        effects.pop_back();
    }
}

} // namespace tarrowen
