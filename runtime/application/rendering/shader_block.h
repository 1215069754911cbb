#pragma once

#include "application/rendering/render_device_kind.h"
#include "engine/renderer/device/shader_pass_record.h"
#include "engine/renderer/resources/shader_data.h"
#include "foundation/collection/array.h"

namespace tarrowen {

struct InputArchive;
class LayerManager;
struct ShaderDescription;

// The compiled shader records of shader resources, shader libraries and materials' embedded
// shader blocks. Stage programs stay opaque bytes for the device.

// A render state or sampler state: read as 13 bytes, kept in 16.
struct ShaderStateRecord {
    u32 id;
    u8 kind;
    u32 value, second;
};
struct ShaderSamplerEntry {
    explicit ShaderSamplerEntry(Allocator &a) : name(0), states(a) {}
    u32 name;
    Array<ShaderStateRecord> states;
};
struct ShaderBinding20 {
    u32 words[5];
};
struct ShaderBinding12 {
    u32 words[3];
};
struct ShaderRecord16 {
    u32 words[4];
};

// One pipeline stage of one pass for one backend.
struct ShaderStageProgram {
    explicit ShaderStageProgram(Allocator &a)
        : bytecode(a), render_backend(0), constant_buffers(a), resources(a), unordered_accesses(a),
          samplers(a) {}
    Array<u8> bytecode;
    u32 render_backend;
    Array<ShaderBinding20> constant_buffers;
    Array<ShaderBinding20> resources;
    Array<ShaderBinding20> unordered_accesses;
    Array<ShaderBinding12> samplers;
};

// The compiled pipeline of one pass.
struct ShaderPassProgram {
    enum Stage : u32 {
        STAGE_VERTEX,
        STAGE_DOMAIN,
        STAGE_HULL,
        STAGE_GEOMETRY,
        STAGE_PIXEL,
        STAGE_COMPUTE,
        STAGE_COUNT
    };
    explicit ShaderPassProgram(Allocator &a);
    Array<ShaderStateRecord> states;
    Array<ShaderSamplerEntry *> samplers;
    Array<ShaderStageProgram *> stages[STAGE_COUNT]; // one program per backend
    Array<ShaderRecord16> extra;
    u32 words[4];
    Array<ShaderBinding20> stream_output;
};
using ShaderPassProgramList = Array<ShaderPassProgram *>;

// A constant buffer's variables, its byte size and the offset of its block in the shader's data.
struct ShaderBufferLayout {
    explicit ShaderBufferLayout(Allocator &a) : variables(a), size(0), base_offset(0) {}
    Array<ShaderVariableDeclaration> variables;
    u32 size;
    u32 base_offset;
};

// One named shader with its passes.
struct ShaderTemplate {
    explicit ShaderTemplate(Allocator &a)
        : name(0), data_size(0), declarations(a), layouts(a), passes(a), pass_key_mode(0), render_backend(0),
          programs(nullptr) {}
    u32 name;
    u32 data_size;
    Array<ShaderResourceContext> declarations; // {name, kind, offset}
    Array<ShaderBufferLayout *> layouts;       // one per declaration of kind 0, 1 or 2
    Array<ShaderPassRecord> passes;            // filled by pass resolution
    u32 pass_key_mode;
    u32 render_backend;
    const ShaderPassProgramList *programs; // linked from the program set
};

// The compiled programs of all templates for one backend: per template, its passes' programs.
struct ShaderProgramSet {
    explicit ShaderProgramSet(Allocator &a) : lists(a), render_backend(0) {}
    Array<ShaderPassProgramList *> lists;
    u32 render_backend;
};

namespace shader_block {

enum : u32 { RENDER_BACKEND_D3D11 = 0, RENDER_BACKEND_D3D12 = 1 };

// The backend of the device this executable renders with: both executables link this library,
// so it follows the device kind main() sets, not a compile-time choice.
inline u32 running_backend() {
    return render_device_kind == RENDER_DEVICE_D3D11 ? u32(RENDER_BACKEND_D3D11) : u32(RENDER_BACKEND_D3D12);
}

// Reads a u32 count followed by that many templates or program sets; every count is checked
// against the bytes left (a violation is the archive's fatal error).
void read_templates(InputArchive &in, Allocator &a, Array<ShaderTemplate *> &out);
void read_program_sets(InputArchive &in, Allocator &a, Array<ShaderProgramSet *> &out);
void free_templates(Allocator &a, Array<ShaderTemplate *> &templates);
void free_program_sets(Allocator &a, Array<ShaderProgramSet *> &sets);

// Drops the templates and program sets of other backends (order kept), links template i to list i
// of the first program set left, and resolves every pass against the layer configurations.
void prepare(Allocator &a, Array<ShaderTemplate *> &templates, Array<ShaderProgramSet *> &sets,
             const LayerManager &layers);

// What the shader manager copies of each template: one description per template, in order, made
// from `a` (the passes stay the templates').
ShaderDescription *make_descriptions(Allocator &a, const Array<ShaderTemplate *> &templates);
void free_descriptions(Allocator &a, ShaderDescription *descriptions, u32 count);

} // namespace shader_block

} // namespace tarrowen
