/*
 * Gives passes with equal binding counts one shared, reference-counted root signature. Building
 * finds or creates a record in the context's list and stores its index and key in the pass; lookup
 * and release go back through that pair and treat an empty or different entry as nothing there. A
 * released entry becomes null and its place is not reused, so the indices held by other passes
 * stay valid.
 */
#include "d3d12_render_device/shader/d3d12_root_signature.h"

#include "application/rendering/shader_block.h"
#include "d3d12_render_device/device/d3d12_driver_call.h"
#include "d3d12_render_device/device/d3d12_render_device.h"
#include "d3d12_render_device/device/d3d12_resource_context.h"
#include "d3d12_render_device/shader/d3d12_shader_pass.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/log.h"
#include "foundation/utility/murmur_hash.h"
#include "foundation/utility/temp_printf.h"

namespace tarrowen {

namespace {

// Record stage arrays for stage numbers 0-5 (vertex, pixel, hull, domain, geometry, compute).
const u32 RECORD_STAGE[6] = {ShaderPassProgram::STAGE_VERTEX,   ShaderPassProgram::STAGE_PIXEL,
                             ShaderPassProgram::STAGE_HULL,     ShaderPassProgram::STAGE_DOMAIN,
                             ShaderPassProgram::STAGE_GEOMETRY, ShaderPassProgram::STAGE_COMPUTE};
// Indexed by the same stage numbers as RECORD_STAGE. Compute has no visibility of its own in D3D12
// and takes ALL.
const D3D12_SHADER_VISIBILITY VISIBILITY[6] = {
    D3D12_SHADER_VISIBILITY_VERTEX, D3D12_SHADER_VISIBILITY_PIXEL,    D3D12_SHADER_VISIBILITY_HULL,
    D3D12_SHADER_VISIBILITY_DOMAIN, D3D12_SHADER_VISIBILITY_GEOMETRY, D3D12_SHADER_VISIBILITY_ALL};

// The first program of the stage with render_backend 1, or null. The key and the layout both go
// through here, so they count the same programs.
const ShaderStageProgram *selected(const ShaderPassProgram &record, u32 stage) {
    for (const ShaderStageProgram *p : record.stages[RECORD_STAGE[stage]])
        if (p && p->render_backend == 1) return p;
    return nullptr;
}

u32 stage_of(D3D12_SHADER_VISIBILITY v) {
    for (u32 s = 0; s < 6; ++s)
        if (VISIBILITY[s] == v) return s;
    return 5;
}

u32 kind_of(D3D12_DESCRIPTOR_RANGE_TYPE t) {
    switch (t) {
    case D3D12_DESCRIPTOR_RANGE_TYPE_CBV:
        return d3d12_binding_slot::CBV_TABLE;
    case D3D12_DESCRIPTOR_RANGE_TYPE_SRV:
        return d3d12_binding_slot::SRV_TABLE;
    case D3D12_DESCRIPTOR_RANGE_TYPE_UAV:
        return d3d12_binding_slot::UAV_TABLE;
    default:
        return d3d12_binding_slot::SAMPLER_TABLE;
    }
}

// Up to 14 root constant buffers and four tables per stage (pass records are checked first).
enum : u32 { MAX_PARAMETERS = 6 * 14 + 6 * 4 };

// Lays out the root constant buffers of all stages first, then the descriptor tables, and notes
// the index of each parameter in r.slots. The local arrays are fixed, with 6 * 14 + 6 * 4 = 108
// parameters at most.
void build(d3d12_resource_context &c, d3d12_root_signature &r, const ShaderPassProgram &record, u32 shader) {
    D3D12_ROOT_PARAMETER parameters[MAX_PARAMETERS];
    D3D12_DESCRIPTOR_RANGE ranges[6 * 4];
    D3D12_SHADER_VISIBILITY range_visibility[6 * 4];
    u32 p = 0, n = 0;
    for (u32 s = 0; s < 6; ++s) {
        const ShaderStageProgram *stage = selected(record, s);
        if (!stage) continue;
        u32 tabled = 0;
        for (const ShaderBinding20 &b : stage->constant_buffers) {
            const u32 reg = b.words[3];
            // Registers 0 and 1 become root descriptors; the rest are counted into a table that
            // starts at register 2. Registers 0, 1, 2 and 3 give two root parameters and a table
            // of two covering b2 and b3.
            if (reg > 1) {
                ++tabled;
                continue;
            }
            D3D12_ROOT_PARAMETER &q = parameters[p];
            q = {};
            q.ParameterType = D3D12_ROOT_PARAMETER_TYPE_CBV;
            q.Descriptor = {reg, 0};
            q.ShaderVisibility = VISIBILITY[s];
            r.slots.push_back({s, d3d12_binding_slot::ROOT_CBV, p});
            ++p;
        }
        const struct {
            D3D12_DESCRIPTOR_RANGE_TYPE type;
            u32 count, base;
        } wanted[4] = {{D3D12_DESCRIPTOR_RANGE_TYPE_CBV, tabled, 2},
                       {D3D12_DESCRIPTOR_RANGE_TYPE_SRV, stage->resources.size(), 0},
                       {D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER, stage->samplers.size(), 0},
                       {D3D12_DESCRIPTOR_RANGE_TYPE_UAV, stage->unordered_accesses.size(), 0}};
        // Each kind gets its own table, and an empty kind none; D3D12 does not let samplers share
        // a table with the other kinds.
        for (const auto &w : wanted)
            if (w.count) {
                ranges[n] = {w.type, w.count, w.base, 0, 0};
                range_visibility[n++] = VISIBILITY[s];
            }
    }
    for (u32 i = 0; i < n; ++i) {
        D3D12_ROOT_PARAMETER &q = parameters[p];
        q = {};
        q.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
        // Points into ranges, which must stay alive and unchanged until the signature is
        // serialized.
        q.DescriptorTable = {1, &ranges[i]};
        q.ShaderVisibility = range_visibility[i];
        r.slots.push_back({stage_of(range_visibility[i]), kind_of(ranges[i].RangeType), p});
        ++p;
    }
    D3D12_ROOT_SIGNATURE_DESC desc = {};
    desc.NumParameters = p;
    desc.pParameters = p ? parameters : nullptr;
    // A compute pass has no input assembler, so it goes without the flag that an input layout
    // requires.
    desc.Flags = record.stages[ShaderPassProgram::STAGE_COMPUTE].size()
                     ? D3D12_ROOT_SIGNATURE_FLAG_NONE
                     : D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT;

    D3D12DriverCall driver_call;
    ID3DBlob *blob = nullptr, *error = nullptr;
    const HRESULT hr = D3D12SerializeRootSignature(&desc, D3D_ROOT_SIGNATURE_VERSION_1, &blob, &error);
    // An error text alone is logged too; creation below depends on the result code and the blob,
    // and a failed serialization leaves root_signature null.
    if (error || FAILED(hr)) {
        const char *text = error ? static_cast<const char *>(error->GetBufferPointer()) : "";
        logging::log(LOG_ERROR, "d3d12 resource context",
                     temp_printf("Error serializing root signature from shader %s error text: %s",
                                 IdString32(shader).to_string(), text));
    }
    if (blob && SUCCEEDED(hr))
        c.device->device->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(),
                                              IID_ID3D12RootSignature, (void **)&r.root_signature);
    if (blob) blob->Release();
    if (error) error->Release();
}

} // namespace

u32 root_signature_key(const ShaderPassProgram &record) {
    // Six counts per kind, zero for an absent stage. A pixel stage (1) with 3 resources sets
    // counts[7] to 3.
    u32 counts[24] = {};
    for (u32 s = 0; s < 6; ++s)
        if (const ShaderStageProgram *p = selected(record, s)) {
            counts[s] = p->constant_buffers.size();
            counts[6 + s] = p->resources.size();
            counts[12 + s] = p->samplers.size();
            counts[18 + s] = p->unordered_accesses.size();
        }
    return murmur_hash_32(counts, sizeof counts, 0);
}

void build_root_signatures(d3d12_resource_context &c, D3D12ShaderPass *const *passes,
                           const ShaderPassProgram *const *records, u32 count, u32 shader) {
    Array<d3d12_root_signature *> &list = c.root_signatures;
    for (u32 i = 0; i < count; ++i) {
        const u32 key = root_signature_key(*records[i]);
        // The list size means not found, and is also the index that push_back gives a new record.
        u32 found = list.size();
        for (u32 j = 0; j < list.size(); ++j)
            if (list[j] && list[j]->key == key) {
                found = j;
                break;
            }
        passes[i]->root_signature = found;
        passes[i]->root_signature_key = key;
        if (found < list.size()) {
            ++list[found]->references;
        } else {
            d3d12_root_signature *r = make_new<d3d12_root_signature>(*c.allocator, *c.allocator);
            r->key = key;
            r->references = 1;
            build(c, *r, *records[i], shader);
            // A record that failed to serialize is listed as well, so later passes with its key
            // find it and are marked unusable without another attempt or message.
            list.push_back(r);
        }
        // A layout that could not be made leaves its passes without a pipeline.
        passes[i]->usable = list[found]->root_signature != nullptr;
    }
}

void release_root_signature(d3d12_resource_context &c, const D3D12ShaderPass &pass) {
    Array<d3d12_root_signature *> &list = c.root_signatures;
    if (pass.root_signature >= list.size()) return;
    d3d12_root_signature *r = list[pass.root_signature];
    // An index alone proves nothing: a pass that got no signature starts with index 0 and key 0,
    // and must not drop the reference of an unrelated entry 0.
    if (!r || r->key != pass.root_signature_key) return;
    if (--r->references) return;
    // Null for a layout that failed to serialize.
    if (r->root_signature) {
        D3D12DriverCall driver_call;
        r->root_signature->Release();
    }
    make_delete(*c.allocator, r);
    // Cleared, not erased: erasing would shift the indices stored in other passes.
    list[pass.root_signature] = nullptr;
}

ID3D12RootSignature *root_signature_of(const d3d12_resource_context &c, const D3D12ShaderPass &pass) {
    if (pass.root_signature >= c.root_signatures.size()) return nullptr;
    const d3d12_root_signature *r = c.root_signatures[pass.root_signature];
    return r && r->key == pass.root_signature_key ? r->root_signature : nullptr;
}

} // namespace tarrowen
