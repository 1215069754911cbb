// Compiled vector programs and their named-constant tables: whatever passes validation must run
// within its registers and streams. Input: register count, stream count, item count, named
// constant count, the constants ({u32 name, u32 offset} each), then the program's words.
// The same bytes are also a vector field's effect block: a field takes it only when it is sound,
// refusing it leaves the field as it was, and whatever it took evaluates within its block.
#include "engine/physics/vector_field.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/vector_language.h"

#include <cstring>
#include <vector>

using namespace tarrowen;
using namespace tarrowen::vector_language;

namespace {

// Adds the constant (1, 2, 3, 4) to every result; the constant is the "time" parameter.
std::vector<u32> sound_block() {
    const float c[4] = {1, 2, 3, 4};
    std::vector<u32> words = {0, 2, 32, 1, 1, 1, 1};
    for (float f : c) {
        u32 w;
        memcpy(&w, &f, 4);
        words.push_back(w);
    }
    words.push_back(OPCODE_END);
    words.push_back(IdString32("time").id());
    words.push_back(12);
    return words;
}

void fuzz_field(const uint8_t *data, size_t size) {
    VectorField field(memory_globals::default_allocator());
    const std::vector<u8> block(data, data + size); // exactly sized, so a read past the end is seen
    const VectorFieldEffectDesc desc = {block.data(), u32(size), {-1, -1, -1}, {1, 1, 1}, 1};
    const u32 id = field.add(desc);
    if ((id == VectorField::NO_EFFECT) != field.effects.empty()) __builtin_trap();
    static const std::vector<u32> sound = sound_block();
    const VectorFieldEffectDesc sound_desc = {
        sound.data(), u32(sound.size() * 4), {-2, -2, -2}, {2, 2, 2}, 1};
    const u32 sound_id = field.add(sound_desc);
    const u8 *before = field.effects.back().data;
    field.change(sound_id, desc);
    const VectorFieldEffect &changed = field.effects[field.find(sound_id)];
    if (id == VectorField::NO_EFFECT &&
        (changed.data != before || changed.center[0] != 0 || changed.size != sound_desc.size))
        __builtin_trap();
    struct alignas(16) Item {
        float v[4];
    };
    std::vector<Item> positions(5, Item{{0.5f, -1, 2, 0}}), results(5);
    const Vector4 min = {-1, -1, -1, 0}, max = {1, 1, 1, 0};
    field.update(0.5f);
    field.evaluate(min, max, u32(positions.size()), reinterpret_cast<const Vector4 *>(positions.data()),
                   reinterpret_cast<Vector4 *>(results.data()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    memory_globals::init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 16)) return 0;
    fuzz_field(data, size);
    if (size < 4) return 0;
    u32 registers = data[0] % 70;
    u32 streams = data[1] % 70;
    u32 items = data[2] * 3u;
    u32 constant_count = data[3] % 4;
    data += 4;
    size -= 4;
    if (size < constant_count * 8) return 0;
    std::vector<NamedConstant> constants(constant_count);
    if (constant_count) memcpy(constants.data(), data, constant_count * 8);
    data += constant_count * 8;
    size -= constant_count * 8;
    std::vector<u32> code(size / 4);
    if (!code.empty()) memcpy(code.data(), data, code.size() * 4);

    if (!validate(code.data(), u32(code.size()), registers, streams, constants.data(), constant_count))
        return 0;
    const float value[4] = {1, 2, 3, 4};
    for (const NamedConstant &c : constants)
        set_named_constant(code.data(), constants.data(), constant_count, IdString32(c.name), value);

    struct alignas(16) Item {
        float v[4];
    };
    std::vector<std::vector<Item>> memory(streams, std::vector<Item>(items, Item{{0.5f, -1, 2, 0}}));
    std::vector<u64> bases;
    std::vector<u32> strides(streams, 16);
    for (auto &m : memory)
        bases.push_back(u64(reinterpret_cast<uintptr_t>(m.data())));
    std::vector<Item> scratch_block(16384 / 16);
    Streams s = {streams, bases.data(), strides.data()};
    Scratch scratch = {16384, scratch_block.data()};
    run(code.data(), registers, items, &s, &scratch);
    return 0;
}
