// Shader bytecode comes from the game's files: the declaration reader must refuse any damage
// without reading past the bytes it is given, and answer only registers in range.
#include "d3d11/shader_declarations.h"
#include "dxbc/dxbc_container.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // An exact copy, so that a read past the end is caught.
    std::vector<uint8_t> bytes(data, data + size);
    // Most inputs carry a stale checksum; stamping it lets the fuzzer reach the chunk readers.
    if (size >= tarrowen::dxbc::HEADER_SIZE) {
        uint32_t declared;
        memcpy(&declared, bytes.data() + 24, 4);
        if (declared >= tarrowen::dxbc::HEADER_SIZE && declared <= size)
            tarrowen::dxbc::stamp_checksum(bytes.data(), declared);
    }
    tarrowen::d3d11::ShaderDeclarations d;
    const char *error = nullptr;
    if (!tarrowen::d3d11::read_shader_declarations(bytes.data(), bytes.size(), d, &error)) {
        if (!error) abort();
        return 0;
    }
    if (d.input_count > tarrowen::d3d11::MAX_SIGNATURE_ELEMENTS || (d.constant_buffers >> 14)) abort();
    return 0;
}
