/*
 * Extracts from a shader container the registers its program declares and the inputs its signature
 * lists. read_shader_declarations opens the container, then read_program walks the token stream
 * instruction by instruction, and read_signature runs last if there is an input signature. Each
 * step returns false with a text in *error at the first check that fails, and out may then be
 * partly filled. Offsets, counts and register numbers come from the input, so they are checked
 * before they index or shift anything.
 */
#include "d3d11/shader_declarations.h"

#include "dxbc/dxbc_container.h"

#include <cstring>

namespace tarrowen::d3d11 {
namespace {

// The declarations whose registers are recorded, plus custom data, which stores its length
// differently. Other opcodes are stepped over by their length.
enum : u32 {
    OP_CUSTOMDATA = 0x35,
    OP_DCL_RESOURCE = 0x58,
    OP_DCL_CONSTANT_BUFFER = 0x59,
    OP_DCL_SAMPLER = 0x5a,
    OP_DCL_UAV_TYPED = 0x9c,
    OP_DCL_UAV_RAW = 0x9d,
    OP_DCL_UAV_STRUCTURED = 0x9e,
    OP_DCL_RESOURCE_RAW = 0xa1,
    OP_DCL_RESOURCE_STRUCTURED = 0xa2,
};

// memcpy allows any alignment, which a pointer cast would not.
u32 read_u32(const u8 *p) {
    u32 v;
    memcpy(&v, p, 4);
    return v;
}

bool read_signature(const dxbc::Chunk &chunk, ShaderDeclarations &out, const char **error) {
    if (chunk.size < 8) {
        *error = "input signature: shorter than its header";
        return false;
    }
    const u32 count = read_u32(chunk.data);
    if (count > MAX_SIGNATURE_ELEMENTS) {
        *error = "input signature: too many elements";
        return false;
    }
    // The chunk is an 8-byte header followed by 24-byte records, so 2 elements need 56 bytes. The
    // 64-bit product cannot wrap.
    if (u64(count) * 24 + 8 > chunk.size) {
        *error = "input signature: elements run past the chunk";
        return false;
    }
    for (u32 i = 0; i < count; ++i) {
        const u8 *e = chunk.data + 8 + i * 24;
        SignatureElement &element = out.inputs[i];
        // The name is an offset from the start of the chunk's data, not from the record.
        const u32 name = read_u32(e);
        if (name >= chunk.size) {
            *error = "input signature: semantic name outside the chunk";
            return false;
        }
        const u8 *text = chunk.data + name;
        const size_t room = chunk.size - name;
        // The search stops at the chunk's end or after 64 bytes, whichever is nearer. A terminator
        // found there means the name fits element.name, with at most 63 characters.
        const void *end =
            memchr(text, 0, room < size_t(MAX_SEMANTIC_NAME) ? room : size_t(MAX_SEMANTIC_NAME));
        if (!end) {
            *error = "input signature: semantic name unterminated or too long";
            return false;
        }
        memcpy(element.name, text, size_t(static_cast<const u8 *>(end) - text) + 1);
        element.index = read_u32(e + 4);
        element.system_value = read_u32(e + 8);
        element.component_type = read_u32(e + 12);
        element.reg = read_u32(e + 16);
        element.mask = e[20];
    }
    // Set only once every element has been read, so a refused signature leaves the count at 0.
    out.input_count = count;
    return true;
}

// The register of a declaration's first operand: after the opcode token (and its extended
// tokens) comes the operand token (and its extended token), then the first index.
bool declared_register(const u32 *ins, u32 length, u32 &reg) {
    // Bit 31 of a token says that an extended token follows. The loop passes the extended tokens
    // that announce another, and the increment after it passes the last one. For the tokens
    // 0x04000059, 0x00208E46, 2, 16 there are none: the operand is word 1, has 2 indices in
    // immediate form, and the register is word 2, which is 2.
    u32 at = 1;
    if (ins[0] & 0x80000000u) {
        while (at < length && (ins[at] & 0x80000000u))
            ++at;
        ++at;
    }
    if (at >= length) return false;
    const u32 operand = ins[at++];
    if (operand & 0x80000000u) ++at;
    const u32 index_dimension = operand >> 20 & 3;
    const u32 representation = operand >> 22 & 7;
    // An operand without an index, or whose first index is not a plain immediate, names no fixed
    // register. The length is tested again because at has moved past the operand.
    if (index_dimension == 0 || representation != 0 || at >= length) return false;
    reg = ins[at];
    return true;
}

bool read_program(const dxbc::Chunk &chunk, ShaderDeclarations &out, const char **error) {
    if (chunk.size < 8 || chunk.size % 4) {
        *error = "program: cut chunk";
        return false;
    }
    const u32 words = chunk.size / 4;
    u32 version, length;
    memcpy(&version, chunk.data, 4);
    memcpy(&length, chunk.data + 4, 4);
    // The type is in the upper 16 bits and the version in the low byte: 0x00010050 is a vertex
    // shader of model 5.0. The range check below must pass before the type is relied on.
    out.type = ProgramType(version >> 16);
    out.major = version >> 4 & 0xF;
    out.minor = version & 0xF;
    if (u32(out.type) > u32(ProgramType::COMPUTE) || out.major < 4 || out.major > 5) {
        *error = "program: not shader model 4 or 5";
        return false;
    }
    // The length counts 32-bit words and includes the version and length words themselves, hence
    // the minimum of 2 and the walk starting at word 2.
    if (length < 2 || length > words) {
        *error = "program: length past the chunk";
        return false;
    }
    u32 at = 2;
    while (at < length) {
        u32 token;
        memcpy(&token, chunk.data + at * 4, 4);
        const u32 opcode = token & 0x7FF;
        u32 size = token >> 24 & 0x7F;
        if (opcode == OP_CUSTOMDATA) {
            if (at + 1 >= length) {
                *error = "program: instruction runs past the chunk";
                return false;
            }
            // Custom data has its full size in the second word, as it can exceed the 7 bits other
            // instructions use.
            memcpy(&size, chunk.data + (at + 1) * 4, 4);
        }
        // A size of 0 would keep the loop on the same instruction forever. Comparing with length -
        // at cannot wrap, since at is below length, whereas at + size could.
        if (size == 0 || size > length - at) {
            *error = "program: instruction runs past the chunk";
            return false;
        }
        // The first 16 words are enough to find a register; n keeps declared_register within the
        // words actually copied.
        u32 ins[16] = {};
        memcpy(ins, chunk.data + at * 4, (size < 16 ? size : 16) * 4);
        const u32 n = size < 16 ? size : 16;
        u32 reg = 0;
        const bool declaration = opcode == OP_DCL_RESOURCE || opcode == OP_DCL_CONSTANT_BUFFER ||
                                 opcode == OP_DCL_SAMPLER || opcode == OP_DCL_UAV_TYPED ||
                                 opcode == OP_DCL_UAV_RAW || opcode == OP_DCL_UAV_STRUCTURED ||
                                 opcode == OP_DCL_RESOURCE_RAW || opcode == OP_DCL_RESOURCE_STRUCTURED;
        if (declaration && !declared_register(ins, n, reg)) {
            *error = "program: declaration without a register";
            return false;
        }
        switch (opcode) {
        case OP_DCL_CONSTANT_BUFFER:
            if (reg >= MAX_CONSTANT_BUFFERS) {
                *error = "program: constant buffer register out of range";
                return false;
            }
            // One bit per register, b3 being 0x0008. The range check above keeps the bit inside
            // the 16-bit mask.
            out.constant_buffers |= u16(1u << reg);
            break;
        case OP_DCL_SAMPLER:
            if (reg >= MAX_SAMPLERS) {
                *error = "program: sampler register out of range";
                return false;
            }
            out.samplers |= u16(1u << reg);
            break;
        case OP_DCL_RESOURCE:
        case OP_DCL_RESOURCE_RAW:
        case OP_DCL_RESOURCE_STRUCTURED:
            if (reg >= MAX_RESOURCES) {
                *error = "program: resource register out of range";
                return false;
            }
            // Register t70 is bit 6 of resources[1].
            out.resources[reg / 64] |= u64(1) << (reg % 64);
            // Raw and structured declarations get their dimension from the opcode, typed ones from
            // bits 11 to 15 of the token: 0x04001858 gives 3, DIMENSION_TEXTURE2D.
            out.resource_dimensions[reg] = opcode == OP_DCL_RESOURCE_RAW ? u8(DIMENSION_RAW_BUFFER)
                                           : opcode == OP_DCL_RESOURCE_STRUCTURED
                                               ? u8(DIMENSION_STRUCTURED_BUFFER)
                                               : u8(token >> 11 & 0x1F);
            break;
        case OP_DCL_UAV_TYPED:
        case OP_DCL_UAV_RAW:
        case OP_DCL_UAV_STRUCTURED:
            if (reg >= MAX_UAVS) {
                *error = "program: unordered-access register out of range";
                return false;
            }
            out.uavs |= u8(1u << reg);
            out.uav_dimensions[reg] = opcode == OP_DCL_UAV_RAW          ? u8(DIMENSION_RAW_BUFFER)
                                      : opcode == OP_DCL_UAV_STRUCTURED ? u8(DIMENSION_STRUCTURED_BUFFER)
                                                                        : u8(token >> 11 & 0x1F);
            break;
        default:
            break;
        }
        at += size;
    }
    return true;
}

} // namespace

bool read_shader_declarations(const void *bytecode, size_t size, ShaderDeclarations &out,
                              const char **error) {
    // Zero means absent throughout: no register bits, DIMENSION_UNKNOWN and no inputs. The readers
    // only add to this, so it must come first.
    memset(&out, 0, sizeof(out));
    if (!bytecode) {
        *error = "no bytecode";
        return false;
    }
    dxbc::ContainerReader reader;
    const dxbc::ContainerError e = reader.open(bytecode, size);
    if (e != dxbc::ContainerError::NONE) {
        *error = dxbc::error_text(e);
        return false;
    }
    dxbc::Chunk program = reader.find(dxbc::fourcc('S', 'H', 'E', 'X'));
    // SHDR is looked for only when the container has no SHEX chunk.
    if (!program.data) program = reader.find(dxbc::fourcc('S', 'H', 'D', 'R'));
    if (!program.data) {
        *error = "no program chunk (SHEX or SHDR)";
        return false;
    }
    if (!read_program(program, out, error)) return false;
    const dxbc::Chunk signature = reader.find(dxbc::fourcc('I', 'S', 'G', 'N'));
    // A container without an input signature is accepted and reports no inputs.
    return !signature.data || read_signature(signature, out, error);
}

} // namespace tarrowen::d3d11
