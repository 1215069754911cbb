// Compiled vector programs and their named-constant tables: whatever passes validation must run
// within its registers and streams. Input: register count, stream count, item count, named
// constant count, the constants ({u32 name, u32 offset} each), then the program's words.
#include "foundation/utility/vector_language.h"

#include <cstring>
#include <vector>

using namespace tarrowen;
using namespace tarrowen::vector_language;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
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
