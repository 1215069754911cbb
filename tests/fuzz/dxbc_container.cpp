// DXBC containers come from shader and root-signature files: the reader must refuse any damage
// without reading past the bytes it is given.
#include "dxbc/dxbc_container.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // An exact copy, so that a read past the end is caught.
    std::vector<uint8_t> bytes(data, data + size);
    tarrowen::dxbc::ContainerReader reader;
    if (reader.open(bytes.data(), bytes.size()) != tarrowen::dxbc::ContainerError::NONE) return 0;
    // Touch every chunk byte the reader hands out.
    volatile uint32_t sum = 0;
    for (uint32_t i = 0; i < reader.chunk_count(); ++i) {
        const tarrowen::dxbc::Chunk chunk = reader.chunk(i);
        for (uint32_t b = 0; b < chunk.size; ++b)
            sum = sum + chunk.data[b];
    }
    return 0;
}
