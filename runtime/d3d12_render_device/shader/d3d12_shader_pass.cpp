/*
 * Turns a compiled pass record into what a pipeline is built from: sampler states, programs with
 * interned bytecode, binding lists merged over the stages, fixed-function descriptions and their
 * hashes. The steps of init build on one another: bindings look up sampler states by name, and the
 * hashes come last. The pass keeps pointers to the record's stage programs, so the record must
 * outlive their use. Data that breaks a checked limit is reported as a fatal error, not repaired.
 */
#include "d3d12_render_device/shader/d3d12_shader_pass.h"

#include "application/rendering/render_state_values.h"
#include "application/rendering/shader_block.h"
#include "d3d12_render_device/device/d3d12_resource_context.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/murmur_hash.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>
#include <initializer_list>

namespace tarrowen {

namespace {

const char *const SOURCE = "runtime/d3d12_render_device/shader/d3d12_shader_pass";
const char *const INIT = "tarrowen::D3D12ShaderPass::init";

// Register files and slot counts of a stage; a pass record beyond them is damaged data.
enum : u32 { CB_SLOTS = 14, SRV_SLOTS = 128, UAV_SLOTS = 64, SAMPLER_SLOTS = 16 };

[[noreturn]] void damaged_pass(u32 shader, const char *what, u32 value) {
    error_handler::error(CRASH_KIND_FATAL, SOURCE, __LINE__, INIT, "Shader %#x has a damaged pass: %s (%u)",
                         shader, what, value);
    // Keeps the noreturn promise even if the error handler comes back.
    for (;;) {
    }
}

// The compiled record's stage arrays are vertex, domain, hull, geometry, pixel, compute.
const u32 PASS_RECORD_STAGE[D3D12ShaderPass::STAGES] = {
    ShaderPassProgram::STAGE_VERTEX, ShaderPassProgram::STAGE_PIXEL,    ShaderPassProgram::STAGE_HULL,
    ShaderPassProgram::STAGE_DOMAIN, ShaderPassProgram::STAGE_GEOMETRY, ShaderPassProgram::STAGE_COMPUTE};

// Takes the record's own stage number, not the pass order; null if no program has render_backend
// 1.
const ShaderStageProgram *selected_in_record(const ShaderPassProgram &record, u32 record_stage) {
    for (const ShaderStageProgram *p : record.stages[record_stage])
        if (p && p->render_backend == 1) return p;
    return nullptr;
}

// Bounds counts and registers before anything relies on them. The root-signature builder sizes its
// arrays for 14 constant buffers per stage, so a larger count must stop here. For a constant
// buffer, register 13 passes and 14 does not.
void check_stage(const ShaderStageProgram &p, u32 shader) {
    if (p.constant_buffers.size() > CB_SLOTS)
        damaged_pass(shader, "constant buffers", p.constant_buffers.size());
    if (p.resources.size() > SRV_SLOTS) damaged_pass(shader, "shader resources", p.resources.size());
    if (p.unordered_accesses.size() > UAV_SLOTS)
        damaged_pass(shader, "unordered accesses", p.unordered_accesses.size());
    if (p.samplers.size() > SAMPLER_SLOTS) damaged_pass(shader, "samplers", p.samplers.size());
    for (const ShaderBinding20 &b : p.constant_buffers)
        if (b.words[3] >= CB_SLOTS) damaged_pass(shader, "constant-buffer register", b.words[3]);
    for (const ShaderBinding20 &b : p.resources)
        if (b.words[2] >= SRV_SLOTS) damaged_pass(shader, "shader-resource register", b.words[2]);
    for (const ShaderBinding20 &b : p.unordered_accesses)
        if (b.words[2] >= UAV_SLOTS) damaged_pass(shader, "unordered-access register", b.words[2]);
}

} // namespace

D3D12ShaderPass::D3D12ShaderPass(d3d12_resource_context &c, Allocator &a)
    : allocator(&a), context(&c), constant_buffers(a), resources(a),
      unordered_accesses(a), stages{}, sampler_sets{}, resource_hash(0), bytecode{}, sampler_states(a),
      bytecode_hash(0), state_hash(0), root_signature(0), root_signature_key(0), usable(1),
      no_vertex_program(0) {
    // Records override single fields, so the descriptions need their defaults before init runs.
    default_render_states(rasterizer, depth_stencil, blend);
}

D3D12ShaderPass::~D3D12ShaderPass() {
    // Balances the intern_bytecode calls of init; stages that took no code have no data to give
    // back.
    for (const Bytecode &b : bytecode)
        if (b.data) context->release_bytecode(b.data, b.size);
}

void D3D12ShaderPass::init(const ShaderPassProgram &record, u32 shader) {
    // 1. Sampler states by name.
    for (const ShaderSamplerEntry *s : record.samplers) {
        D3D12SamplerRecord r = {s->name, default_sampler_state()};
        for (const ShaderStateRecord &st : s->states) {
            // The value is cast first and checked next; a failure of either does not return, so a
            // bad value is not used further.
            if (!apply_sampler_state(r.state, st.id, st.kind, st.value))
                damaged_pass(shader, "sampler state id", st.id);
            if (!sampler_state_value_valid(st.id, st.value))
                damaged_pass(shader, temp_printf("the value of sampler state %u", st.id), st.value);
        }
        sampler_states.push_back(r);
    }

    // 2-4. Binding sources and bytecode.
    auto take = [&](u32 stage, const ShaderStageProgram *p, bool code) {
        // Stored even when null, which is how the later loop recognises an absent stage. With code
        // false the stage supplies bindings but no bytecode.
        stages[stage] = p;
        if (!p) return;
        check_stage(*p, shader);
        if (code)
            bytecode[stage] = {context->intern_bytecode(p->bytecode.data(), p->bytecode.size()),
                               p->bytecode.size()};
    };
    for (u32 stage : {VERTEX, PIXEL, HULL, DOMAIN, COMPUTE})
        take(stage, selected_in_record(record, PASS_RECORD_STAGE[stage]), true);
    if (record.stream_output.size() == 0) {
        take(GEOMETRY, selected_in_record(record, ShaderPassProgram::STAGE_GEOMETRY), true);
    } else {
        // With stream output the geometry slot takes the bindings of the geometry program, or of
        // the vertex program if the record lists no geometry stage, and its bytecode stays empty.
        const ShaderStageProgram *source = record.stages[ShaderPassProgram::STAGE_GEOMETRY].size()
                                               ? selected_in_record(record, ShaderPassProgram::STAGE_GEOMETRY)
                                               : selected_in_record(record, ShaderPassProgram::STAGE_VERTEX);
        take(GEOMETRY, source, false);
        for (const ShaderBinding20 &so : record.stream_output)
            if (so.words[0] > 2) {
                // The report names the line the engine's crash reports have always given for it.
                error_handler::error(CRASH_KIND_ASSERTION, SOURCE, 101, INIT, "Unknown semantic name");
                for (;;) {
                }
            }
    }

    // 5. Bindings merged over the stages, in pass order.
    for (u32 stage = 0; stage < STAGES; ++stage) {
        const ShaderStageProgram *p = stages[stage];
        if (!p) continue;
        // A binding used by stages 0 and 1 ends with the mask 1 | 2 = 3.
        const u32 bit = 1u << stage;
        TempAllocator temp;
        Array<D3D12_SAMPLER_DESC> set(temp);
        for (const ShaderBinding12 &s : p->samplers)
            for (const D3D12SamplerRecord &r : sampler_states)
                if (r.name == s.words[0]) {
                    set.push_back(r.state.desc);
                    break;
                }
        sampler_sets[stage] = sampler_set(context->sampler_sets, set.data(), set.size());

        for (const ShaderBinding20 &b : p->resources) {
            const u32 *w = b.words;
            // Stages share an entry only if name, variable and register agree: the same resource
            // at register 3 in one stage and 4 in another yields two entries.
            bool joined = false;
            for (D3D12ResourceBinding &r : resources)
                if (r.name == w[0] && r.variable == w[1] && r.reg == w[2]) {
                    r.stage_mask |= bit;
                    joined = true;
                    break;
                }
            if (joined) continue;
            const D3D12SamplerRecord *options = nullptr;
            for (const D3D12SamplerRecord &r : sampler_states)
                if (r.name == w[0]) {
                    // Points into sampler_states, which is complete by now. Adding to that array
                    // later could move its elements and leave the pointer dangling.
                    options = &r;
                    break;
                }
            resources.push_back({w[0], options, bit, w[1], w[2], w[4]});
        }
        for (const ShaderBinding20 &b : p->unordered_accesses) {
            const u32 *w = b.words;
            bool joined = false;
            for (D3D12UnorderedBinding &r : unordered_accesses)
                if (r.name == w[0] && r.variable == w[1] && r.reg == w[2]) {
                    r.stage_mask |= bit;
                    joined = true;
                    break;
                }
            if (!joined) unordered_accesses.push_back({w[0], bit, w[1], w[2], w[4]});
        }
        for (const ShaderBinding20 &b : p->constant_buffers) {
            const u32 *w = b.words; // name, variable, size, register
            // The variable is not compared here, so a joined buffer keeps the variable and size of
            // the first stage that listed it.
            bool joined = false;
            for (D3D12ConstantBufferBinding &r : constant_buffers)
                if (r.name == w[0] && r.reg == w[3]) {
                    r.stage_mask |= bit;
                    joined = true;
                    break;
                }
            if (!joined) constant_buffers.push_back({w[0], bit, w[3], w[2], w[1]});
        }
    }
    // The records hold a pointer: hashed field by field so that the hash does not vary by address.
    resource_hash = 0;
    for (const D3D12ResourceBinding &r : resources) {
        const u32 words[6] = {r.name, r.options ? r.options->name : 0, r.stage_mask, r.variable, r.reg,
                              r.last};
        // The previous result seeds the next, so the order of the bindings counts too.
        resource_hash = murmur_hash_32(words, sizeof words, resource_hash);
    }

    // 6-7. Fixed-function descriptions.
    u8 separate_alpha[8] = {};
    for (const ShaderStateRecord &s : record.states) {
        // Checked before it is applied, because apply_render_state casts values to enums
        // unchecked.
        if (!render_state_value_valid(s.id, s.value))
            damaged_pass(shader, temp_printf("the value of render state %u", s.id), s.value);
        if (!apply_render_state(rasterizer, depth_stencil, blend, separate_alpha, s.id, s.kind, s.value,
                                s.second))
            damaged_pass(shader, "render state id", s.id);
    }
    complete_blend_alpha(blend, separate_alpha);

    compute_hashes();
}

// Chains one running hash through bytecode, rasterizer, depth-stencil and blend, so state_hash
// covers the programs as well, while bytecode_hash is the value after the bytecode alone. Scissor,
// sample mask, stencil reference, blend factors and dynamic marks lie outside the hashed
// descriptions.
void D3D12ShaderPass::compute_hashes() {
    u32 h = 0;
    for (const Bytecode &b : bytecode)
        if (b.data) h = murmur_hash_32(b.data, u32(b.size), h);
    bytecode_hash = h;
    // The descriptions are hashed with their padding, 2 bytes after the stencil masks and 3 after
    // each target's write mask, which default_render_states zeroes. A changed size stops the
    // build, so that new members or padding do not slip into the hash unnoticed.
    static_assert(sizeof(D3D12_RASTERIZER_DESC) == 44 && sizeof(D3D12_DEPTH_STENCIL_DESC) == 52 &&
                  sizeof(D3D12_BLEND_DESC) == 328);
    h = murmur_hash_32(&rasterizer.desc, sizeof rasterizer.desc, h);
    h = murmur_hash_32(&depth_stencil.desc, sizeof depth_stencil.desc, h);
    state_hash = murmur_hash_32(&blend.desc, sizeof blend.desc, h);
}

} // namespace tarrowen
