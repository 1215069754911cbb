#pragma once

#include "foundation/types.h"

#include <cstddef>

namespace tarrowen::d3d11 {

// Program types of a token stream's version token.
enum class ProgramType : u32 { PIXEL = 0, VERTEX = 1, GEOMETRY = 2, HULL = 3, DOMAIN = 4, COMPUTE = 5 };

// Resource dimensions as the declarations code them (dcl_resource, dcl_uav_typed), plus raw and
// structured buffers.
enum : u8 {
    DIMENSION_UNKNOWN = 0,
    DIMENSION_BUFFER = 1,
    DIMENSION_TEXTURE1D = 2,
    DIMENSION_TEXTURE2D = 3,
    DIMENSION_TEXTURE2DMS = 4,
    DIMENSION_TEXTURE3D = 5,
    DIMENSION_TEXTURECUBE = 6,
    DIMENSION_TEXTURE1DARRAY = 7,
    DIMENSION_TEXTURE2DARRAY = 8,
    DIMENSION_TEXTURE2DMSARRAY = 9,
    DIMENSION_TEXTURECUBEARRAY = 10,
    DIMENSION_RAW_BUFFER = 11,
    DIMENSION_STRUCTURED_BUFFER = 12,
};

enum : u32 {
    MAX_SIGNATURE_ELEMENTS = 32,
    MAX_SEMANTIC_NAME = 64,
    MAX_CONSTANT_BUFFERS = 14,
    MAX_RESOURCES = 128,
    MAX_SAMPLERS = 16,
    MAX_UAVS = 8,
};

struct SignatureElement {
    char name[MAX_SEMANTIC_NAME];
    u32 index;
    u32 system_value; // 0: none (an input the layout must give)
    u32 component_type;
    u32 reg;
    u8 mask;
};

// The registers a shader declares (b, t with its dimension, s, u) and its input signature.
struct ShaderDeclarations {
    ProgramType type;
    u32 major;
    u32 minor;
    u16 constant_buffers;
    u64 resources[2];
    u8 resource_dimensions[MAX_RESOURCES];
    u16 samplers;
    u8 uavs;
    u8 uav_dimensions[MAX_UAVS];
    u32 input_count;
    SignatureElement inputs[MAX_SIGNATURE_ELEMENTS];
};

// Reads a container of outside origin: the container check, then ISGN and the SHEX/SHDR
// declarations, every token bounded by its instruction and the chunk. On failure the text names
// the check ("container checksum mismatch", "program: instruction runs past the chunk" ...).
bool read_shader_declarations(const void *bytecode, size_t size, ShaderDeclarations &out, const char **error);

} // namespace tarrowen::d3d11
