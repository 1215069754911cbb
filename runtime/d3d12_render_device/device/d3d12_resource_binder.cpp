/*
 * Turns a shader pass's binding lists, and the block of variable data they point into, into root
 * arguments on a command list. bind_graphics covers the vertex to geometry stages and bind_compute
 * the compute stage; both hand a stage range to the same helpers. Shader-resource handles are
 * gathered as CPU descriptors in a StageTables, then write_resource_table copies them into the
 * thread's descriptor ring and sets the table. Render targets get their state transitions during
 * that gathering, through the state tracker or, for async compute, a caller's barrier list. A
 * false result means a table or data could not be placed, with some root arguments possibly
 * already set.
 */
#include "d3d12_render_device/device/d3d12_resource_binder.h"

#include "application/rendering/shader_block.h"
#include "d3d12_render_device/device/d3d12_buffer_storage.h"
#include "d3d12_render_device/device/d3d12_intermediate_target.h"
#include "d3d12_render_device/device/d3d12_memory_services.h"
#include "d3d12_render_device/device/d3d12_recording_state.h"
#include "d3d12_render_device/device/d3d12_render_device.h"
#include "d3d12_render_device/device/d3d12_render_target.h"
#include "d3d12_render_device/device/d3d12_state_tracker.h"
#include "d3d12_render_device/shader/d3d12_root_signature.h"
#include "d3d12_render_device/shader/d3d12_shader_pass.h"
#include "engine/renderer/resources/shader_data.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

namespace tarrowen {

namespace {

using Stage = D3D12ShaderPass::Stage;
const char *const CHANNEL = "Resource Binder";

// The longest table a stage has (its shader-resource registers); the copy's source ranges are
// one descriptor each.
enum : u32 { CB_SLOTS = 14, MAX_TABLE = 128, NONE = 0xFFFFFFFFu };
// Source range sizes for CopyDescriptors, where scattered descriptors are gathered as ranges of
// one. The array has MAX_TABLE entries, so a copy of more descriptors than that would read past
// its end.
struct Ones {
    UINT sizes[MAX_TABLE];
    Ones() {
        for (UINT &s : sizes)
            s = 1;
    }
};
const Ones ONES;

// Parameters used when no root signature description is given: the row is the stage, the column
// the binding slot kind. Stage 1 with kind 1 gives 5. The three NONE rows leave their stages
// without any parameter, so set_table does nothing for them.
const u32 DEFAULT_PARAMETERS[6][5] = {{0, 4, 6, 6, 8},
                                      {2, 5, 7, 7, 9},
                                      {NONE, NONE, NONE, NONE, NONE},
                                      {NONE, NONE, NONE, NONE, NONE},
                                      {NONE, NONE, NONE, NONE, NONE},
                                      {0, 2, 3, 4, 5}};

const u32 READ_NON_PIXEL = D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE;
const u32 READ_PIXEL = D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;

// A root of NONE is no error: the root signature has no place for the table, and the bind goes on
// without it.
void set_table(ID3D12GraphicsCommandList *list, bool compute, u32 root, u64 gpu) {
    if (root == NONE) return;
    if (compute)
        list->SetComputeRootDescriptorTable(root, {gpu});
    else
        list->SetGraphicsRootDescriptorTable(root, {gpu});
}

// Only logs; the caller has to return false itself for the draw to be skipped.
void ring_full(u32 count) {
    logging::log(
        LOG_ERROR, CHANNEL,
        temp_printf("Descriptor ring has no room for a table of %u descriptors: the draw is skipped", count));
}

// `kind` is this function's own numbering: 0 constant buffers, 1 shader resources, 2 unordered
// accesses. A stage without a program counts 0. The result serves as table length, so a register
// at or above it gets no descriptor.
u32 stage_count(const D3D12ShaderPass &pass, u32 stage, u32 kind) {
    const ShaderStageProgram *p = pass.stages[stage];
    if (!p) return 0;
    if (kind == 0) return p->constant_buffers.size();
    if (kind == 1) return p->resources.size();
    return p->unordered_accesses.size();
}

// The bits of stages [first, last].
u32 stage_bits(u32 first, u32 last) {
    // For stages 1 to 3: (2 << 3) - 1 = 15, less the low bit, gives 14, bits 1, 2 and 3. Starting
    // from 2u rather than 1u includes `last` itself.
    return ((2u << last) - 1) & ~((1u << first) - 1);
}

// Steps through consecutive descriptors of the CPU view heap, so `base` must come from that heap.
// The index is widened before the multiplication, which keeps the product from wrapping at 32
// bits.
D3D12_CPU_DESCRIPTOR_HANDLE offset(D3D12_CPU_DESCRIPTOR_HANDLE base, u32 index) {
    return {base.ptr + SIZE_T(index) * memory_services()->cpu_view_heap->increment};
}

// Binds the constant buffers of stages [first, last].
bool bind_constant_buffers(ID3D12GraphicsCommandList *list, const D3D12ShaderPass &pass,
                           RecordingState &state, const ShaderResourceContext *variables, const u8 *block,
                           const d3d12_root_signature *rs, u32 first, u32 last) {
    // A range is either all graphics or compute alone, so its first stage decides which kind of
    // root argument is set.
    const bool compute = first == Stage::COMPUTE;
    const u32 mask = stage_bits(first, last);
    // A variable's slot in the block holds the buffer handle at byte 4 and, for inline data, a
    // 64-bit offset from the block's start at byte 8. A handle of NONE marks inline data.
    auto handle_of = [&](const D3D12ConstantBufferBinding &b) {
        u32 h;
        memcpy(&h, block + variables[b.variable].offset + 4, 4);
        return h;
    };
    // The draw's inline data takes one reservation of the constant ring, each buffer 256-aligned.
    u32 inline_bytes = 0;
    // The conditions here must match those of the filling loop below, which advances through this
    // one reservation without checking its end. A buffer of 300 bytes counts as 512.
    for (const D3D12ConstantBufferBinding &b : pass.constant_buffers)
        if ((b.stage_mask & mask) && b.reg < CB_SLOTS && handle_of(b) == NONE)
            inline_bytes += (b.size + 255) & ~255u;
    buffer_storage::ConstantSpace space = {};
    if (inline_bytes) {
        space = buffer_storage::reserve_constant_bytes(inline_bytes, 256, thread_constant_ring());
        if (!space.gpu) {
            logging::log(LOG_ERROR, CHANNEL,
                         "No ring has room for inline constant data: the draw is skipped");
            return false;
        }
    }
    // Left uninitialized: an entry may be read only when its register's bit in `present` is set.
    D3D12_CONSTANT_BUFFER_VIEW_DESC views[Stage::STAGES][CB_SLOTS];
    u32 present[Stage::STAGES] = {};
    d3d12_resource_context &c = *state.resources;
    for (const D3D12ConstantBufferBinding &b : pass.constant_buffers) {
        const u32 stages = b.stage_mask & mask;
        if (!stages || b.reg >= CB_SLOTS) continue;
        const u8 *at = block + variables[b.variable].offset;
        const u32 handle = handle_of(b);
        // Address 0 with 256 bytes is the null view, kept when the handle's entry lies outside the
        // constant buffer records.
        D3D12_CONSTANT_BUFFER_VIEW_DESC view = {0, 256};
        if (handle != NONE) {
            const u32 e = c.entry(handle);
            if (e < c.constant_buffers.records.size())
                view = {c.constant_buffers.records[e].gpu_address, c.constant_buffers.records[e].size};
        } else {
            u64 inline_offset;
            memcpy(&inline_offset, at + 8, 8);
            // Only b.size bytes are copied, while both pointers advance by the aligned size, so
            // the next buffer starts on a 256-byte boundary as D3D12 requires of constant buffer
            // addresses.
            memcpy(space.cpu, block + inline_offset, b.size);
            view = {space.gpu, b.size};
            const u32 aligned = (b.size + 255) & ~255u;
            space.cpu += aligned;
            space.gpu += aligned;
        }
        // D3D12 takes view sizes only in multiples of 256. The views in the table below use this
        // size; root views pass just the address.
        view.SizeInBytes = (view.SizeInBytes + 255) & ~255u;
        for (u32 s = first; s <= last; ++s)
            if (stages & (1u << s)) {
                views[s][b.reg] = view;
                present[s] |= 1u << b.reg;
            }
    }
    for (u32 s = first; s <= last; ++s) {
        if (!present[s]) continue;
        const u32 root = root_parameter(rs, s, d3d12_binding_slot::ROOT_CBV);
        // Registers 0 and 1 go straight into two consecutive root parameters, root and root + 1,
        // and need no descriptor. A register that is not present leaves its parameter as it was.
        for (u32 r = 0; r < 2; ++r)
            if ((present[s] & (1u << r)) && root != NONE) {
                if (compute)
                    list->SetComputeRootConstantBufferView(root + r, views[s][r].BufferLocation);
                else
                    list->SetGraphicsRootConstantBufferView(root + r, views[s][r].BufferLocation);
            }
        const u32 count = stage_count(pass, s, 0);
        // The table starts at register 2, so a stage needs none if it has at most two buffers or
        // nothing present from register 2 up.
        if (count <= 2 || !(present[s] >> 2)) continue;
        D3D12DescriptorRing &ring = *thread_descriptor_ring();
        const u32 at = ring.allocate(count - 2);
        if (at == D3D12RingBuffer::FAILED) {
            ring_full(count - 2);
            return false;
        }
        // With a count of 5, three descriptors are allocated and register 4 lands at at + 2.
        // Registers without a buffer get a null view, so no stale ring descriptor shows through
        // the gaps.
        for (u32 r = 2; r < count && r < CB_SLOTS; ++r) {
            const D3D12_CONSTANT_BUFFER_VIEW_DESC null_view = {0, 256};
            state.device->device->CreateConstantBufferView(
                (present[s] & (1u << r)) ? &views[s][r] : &null_view, ring.cpu_handle(at + r - 2));
        }
        set_table(list, compute, root_parameter(rs, s, d3d12_binding_slot::CBV_TABLE),
                  ring.gpu_handle(at).ptr);
    }
    return true;
}

// The descriptor of a render target read by a shader: its intermediate copy while it is bound at
// the same layer and mip, its per-mip view while bound at another mip, else the whole resource;
// the states it is read in are requested on the way.
D3D12_CPU_DESCRIPTOR_HANDLE target_view(RecordingState &state, d3d12_gpu_record &r,
                                        const D3D12SamplerState *o, u32 requested, bool compute,
                                        Array<D3D12_RESOURCE_BARRIER> *barriers) {
    // The record's views are consecutive: one whole-resource view per set, then n views by layer
    // and mip per set, then any unordered-access view. With two sets the second is the sRGB one,
    // so sRGB is ignored on a target with a single set.
    const u32 n = r.view_layout & 0xFF;
    const bool two = (r.view_layout & render_target::TWO_SETS) != 0;
    const bool srgb = o && o->srgb && two;
    const u32 layer = o ? o->view_layer : 0, mip = o ? o->view_mip : 0;
    d3d12_state_tracker &tracker = *state.tracker;
    // Compute skips the check against bound targets and reads the resource itself.
    if (!compute) {
        // A bound depth target counts as the same whatever layer and mip is asked for. For color
        // targets the slots are compared one by one, and a slot with the same layer and mip takes
        // precedence over one at another mip.
        bool same = r.depth && state.depth_stencil.record == &r, other_mip = false;
        for (const RecordingState::TargetSlot &s : state.slots)
            if (s.record == &r && !r.depth) {
                if (s.layer == layer && s.mip == mip) same = true;
                if (s.mip != mip) other_mip = true;
            }
        if (same) {
            // A subresource can't be render target and shader input at once, so the shader reads a
            // copy. If the copy has no resource, the null texture stands in and the bind still
            // succeeds.
            const RenderTargetDescription d = intermediate_description(r);
            d3d12_gpu_record *copy = copy_to_intermediate(state.list, *state.resources, tracker,
                                                          state.render_target_copy_count, d, r);
            if (!copy->resource) return state.resources->null_views[d3d12_resource_context::NULL_TEXTURE_2D];
            tracker.transition(copy->resource, requested);
            return copy->view_handles[0];
        }
        if (other_mip) {
            // With 4 mips, layer 1 and mip 2 give k = 6. On a target with two sets and n = 8 its
            // view is at 2 + 6 = 8, or at 2 + 8 + 6 = 16 for sRGB. A k outside the n views would
            // reach into the next set, hence the null view.
            const u32 k = r.mips * layer + mip;
            if (k >= n) return state.resources->null_views[d3d12_resource_context::NULL_TEXTURE_2D];
            if (r.resource->subresource_count)
                tracker.transition_subresource(r.resource, mip, requested, 0);
            else
                tracker.transition(r.resource, requested);
            return offset(r.view_handles[0], (two ? 2 : 1) + (srgb ? n : 0) + k);
        }
    }
    // With a barrier list the transition is added there and the tracker is left alone; a resource
    // whose tracked state is 0, the common state, gets no barrier.
    if (barriers) {
        if (r.resource->state != 0) add_transition(*barriers, r.resource->resource, 0, requested, nullptr);
    } else {
        tracker.transition(r.resource, requested);
    }
    return offset(r.view_handles[0], srgb ? 1 : 0);
}

// What a stage's tables are gathered into.
struct StageTables {
    D3D12_CPU_DESCRIPTOR_HANDLE handles[Stage::STAGES][MAX_TABLE];
    DynamicView dynamic[2][MAX_TABLE]; // vertex and pixel, or compute in the first
    u32 counts[Stage::STAGES];
};

// Gathers the shader resources of stages [first, last] and writes their tables. Types other than
// `valid_types` (a mask) fail the bind.
bool bind_shader_resources(ID3D12GraphicsCommandList *list, const D3D12ShaderPass &pass,
                           RecordingState &state, const ShaderResourceContext *variables, const u8 *block,
                           const d3d12_root_signature *rs, u32 first, u32 last, u32 valid_types,
                           Array<D3D12_RESOURCE_BARRIER> *barriers, StageTables &t) {
    const bool compute = first == Stage::COMPUTE;
    d3d12_resource_context &c = *state.resources;
    const D3D12_CPU_DESCRIPTOR_HANDLE null_2d = c.null_views[d3d12_resource_context::NULL_TEXTURE_2D];
    const D3D12_CPU_DESCRIPTOR_HANDLE null_raw = c.null_views[d3d12_resource_context::NULL_RAW_BUFFER];
    for (u32 s = first; s <= last; ++s) {
        // Each register starts as the null texture, so one that no binding fills still has a valid
        // descriptor to copy.
        t.counts[s] = stage_count(pass, s, 1);
        for (u32 i = 0; i < t.counts[s]; ++i)
            t.handles[s][i] = null_2d;
        if (s <= Stage::PIXEL || compute)
            for (u32 i = 0; i < t.counts[s]; ++i)
                t.dynamic[compute ? 0 : s][i].handle = DynamicView::NONE;
    }
    const u32 mask = stage_bits(first, last);
    for (const D3D12ResourceBinding &b : pass.resources) {
        const u32 stages = b.stage_mask & mask;
        if (!stages) continue;
        const ShaderResourceContext &v = variables[b.variable];
        // The range test comes first because shifting a 32-bit value by 32 or more is undefined.
        if (v.kind >= 32 || !(valid_types & (1u << v.kind))) {
            logging::log(LOG_INFO, CHANNEL,
                         temp_printf("can't determine resource to bind: ShaderResourceType: %u", v.kind));
            return false;
        }
        u32 h;
        memcpy(&h, block + v.offset, 4);
        const D3D12SamplerState *o = b.options ? &b.options->state : nullptr;
        // Bits 26 to 29 of a handle hold its resource type: 0x08000005 >> 26 gives type 2. The two
        // highest handle values are tested before the type and keep the null texture.
        const u32 type = (h >> 26) & 0xF;
        D3D12_CPU_DESCRIPTOR_HANDLE cpu = null_2d;
        DynamicView dynamic = {DynamicView::NONE, nullptr, {}};
        if (h == 0xFFFFFFFFu || h == 0xFFFFFFFEu) {
        } else if (type == RenderResource::TEXTURE) {
            if (const d3d12_gpu_record *r = c.gpu_record(h)) cpu = r->view_handles[o && o->srgb ? 1 : 0];
        } else if (type <= RenderResource::BACK_BUFFER) {
            if (d3d12_gpu_record *r = state.resolve_target(h)) {
                // A target read by both vertex and pixel stages asks for both read states
                // combined, so one transition serves the whole draw.
                const u32 requested = compute ? READ_NON_PIXEL
                                              : ((stages & ~(1u << Stage::PIXEL)) ? READ_NON_PIXEL : 0) |
                                                    ((stages & (1u << Stage::PIXEL)) ? READ_PIXEL : 0);
                cpu = target_view(state, *r, o, requested, compute, barriers);
            }
        } else {
            // From here the handle is a buffer's, so the fallback changes from the null texture to
            // the null raw buffer.
            cpu = null_raw;
            const u32 e = c.entry(h);
            // NO_SLOT has to be ruled out before the VIRTUAL bit is tested. A virtual entry
            // indexes the dynamic resource table instead of the GPU records.
            if (e != d3d12_resource_context::NO_SLOT && (e & d3d12_resource_context::VIRTUAL)) {
                const u32 slot = e & ~d3d12_resource_context::VIRTUAL;
                DynamicResourceTable *table = state.dynamic_table;
                if (table && slot < table->entries.size()) {
                    DynamicBuffer &d = table->entries[slot];
                    // Setting the handle alone, without a buffer, tells write_resource_table to
                    // reuse the view remembered from an earlier upload.
                    dynamic.handle = h;
                    // Data is uploaded only when it changed. If the upload fails the slot stays
                    // dirty, so the next bind tries again, and this one falls back to the
                    // remembered view.
                    if (table->is_dirty(slot)) {
                        if (upload_dynamic_data(d)) {
                            table->clear_dirty(slot);
                            dynamic.buffer = d.upload_buffer;
                            dynamic.view = d.raw_view;
                            const u32 stride = d.raw_view.Buffer.StructureByteStride;
                            // FirstElement counts elements, not bytes: an upload offset of 1024
                            // with a stride of 16 gives 64.
                            dynamic.view.Buffer.FirstElement = stride ? d.upload_offset / stride : 0;
                        } else {
                            logging::log(LOG_ERROR, CHANNEL,
                                         "No ring has room for a dynamic raw buffer's data");
                        }
                    }
                }
            } else if (const d3d12_gpu_record *r = c.gpu_record(h)) {
                if (!r->views[0].empty()) cpu = r->view_handles[0];
            }
        }
        for (u32 s = first; s <= last; ++s) {
            // One binding can serve several stages; each gets the same descriptor at the same
            // register.
            if (!(stages & (1u << s)) || b.reg >= t.counts[s]) continue;
            t.handles[s][b.reg] = cpu;
            if (s <= Stage::PIXEL || compute) t.dynamic[compute ? 0 : s][b.reg] = dynamic;
        }
    }
    for (u32 s = first; s <= last; ++s) {
        if (!t.counts[s]) continue;
        // Hull, domain and geometry stages have no row of dynamic views, so their tables hold the
        // gathered handles only.
        const DynamicView *dynamic = compute ? t.dynamic[0] : (s <= Stage::PIXEL ? t.dynamic[s] : nullptr);
        if (!write_resource_table(list, state, t.counts[s], t.handles[s], dynamic,
                                  root_parameter(rs, s, d3d12_binding_slot::SRV_TABLE), compute))
            return false;
    }
    return true;
}

// Stages without samplers are passed over. A table address of 0 means none could be made, and the
// bind fails.
bool bind_samplers(ID3D12GraphicsCommandList *list, const D3D12ShaderPass &pass, RecordingState &state,
                   const d3d12_root_signature *rs, u32 first, u32 last) {
    for (u32 s = first; s <= last; ++s) {
        if (!pass.sampler_sets[s].count) continue;
        const u64 table =
            sampler_table(*state.resources->thread_caches, state.device->device, pass.sampler_sets[s]);
        if (!table) return false;
        set_table(list, s == Stage::COMPUTE, root_parameter(rs, s, d3d12_binding_slot::SAMPLER_TABLE), table);
    }
    return true;
}

// Places a copy of the pixel stage's gathered descriptors in the thread's table ring under `key`;
// a full ring starts again from its beginning and forgets every table.
void cache_pixel_table(RecordingState &state, u32 key, u32 count,
                       const D3D12_CPU_DESCRIPTOR_HANDLE *handles) {
    // The copy is for later binds; the current draw already has its table from the descriptor
    // ring. It holds the gathered handles only, without the views write_resource_table creates for
    // dynamic buffers.
    D3D12DescriptorRing &ring = *thread_table_ring();
    ThreadCacheLists &lists = *state.resources->thread_caches;
    u32 at = ring.allocate_aligned(count, 1);
    if (at == D3D12RingBuffer::FAILED) {
        // Ring and remembered indices have to be cleared together, or an old key would find
        // descriptors since overwritten by another table. If the empty ring still can't fit the
        // table, it simply stays uncached.
        ring.clear();
        clear_descriptor_indices(lists);
        at = ring.allocate_aligned(count, 1);
        if (at == D3D12RingBuffer::FAILED) return;
    }
    const D3D12_CPU_DESCRIPTOR_HANDLE first = ring.cpu_handle(at);
    const UINT n = count;
    state.device->device->CopyDescriptors(1, &first, &n, n, handles, ONES.sizes,
                                          D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    store_descriptor_index(lists, key, at);
}

// Bit masks over ShaderResourceContext kinds, tested by bind_shader_resources; compute accepts one
// kind more than graphics.
const u32 GRAPHICS_TYPES =
    (1u << ShaderResourceContext::RESOURCE) | (1u << ShaderResourceContext::RESOURCE_4);
const u32 COMPUTE_TYPES = GRAPHICS_TYPES | (1u << ShaderResourceContext::LOCAL_SLOT);

} // namespace

// A given root signature is searched slot by slot and the default table is not consulted, so a
// stage and kind it lacks yields NONE.
u32 root_parameter(const d3d12_root_signature *rs, u32 stage, u32 kind) {
    if (!rs) return DEFAULT_PARAMETERS[stage][kind];
    for (const d3d12_binding_slot &s : rs->slots)
        if (s.stage == stage && s.kind == kind) return s.parameter;
    return NONE;
}

// Dynamic views are written after the bulk copy, since the copy fills the whole range and would
// overwrite them. `dynamic` may be null; otherwise it needs `count` entries, matched to `handles`
// by register.
bool write_resource_table(ID3D12GraphicsCommandList *list, RecordingState &state, u32 count,
                          const D3D12_CPU_DESCRIPTOR_HANDLE *handles, const DynamicView *dynamic,
                          u32 root_index, bool compute) {
    D3D12DescriptorRing &ring = *thread_descriptor_ring();
    ring.release_views(state.resources->null_views[d3d12_resource_context::NULL_RAW_BUFFER]);
    // A table longer than MAX_TABLE is treated like a full ring, because ONES has no sizes for it.
    const u32 at = count <= MAX_TABLE ? ring.allocate(count) : u32(D3D12RingBuffer::FAILED);
    if (at == D3D12RingBuffer::FAILED) {
        ring_full(count);
        return false;
    }
    ID3D12Device *device = state.device->device;
    const D3D12_CPU_DESCRIPTOR_HANDLE first = ring.cpu_handle(at);
    const UINT n = count;
    device->CopyDescriptors(1, &first, &n, n, handles, ONES.sizes, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    for (u32 i = 0; dynamic && i < count; ++i) {
        const DynamicView &d = dynamic[i];
        if (d.handle == DynamicView::NONE) continue;
        // A fresh upload creates its view in place and stores it under the handle, so later tables
        // can recreate it without uploading again.
        if (d.buffer) {
            device->CreateShaderResourceView(d.buffer, &d.view, ring.cpu_handle(at + i));
            ring.hold_view(at + i);
            state.root_arguments[d.handle] = {d.view, d.buffer};
            continue;
        }
        const u32 found = state.root_arguments.find(d.handle);
        // With nothing remembered for the handle, the descriptor copied from `handles` stays.
        if (found == HASH_MAP_END) continue;
        const RecordingState::RootArgument &a = state.root_arguments.entries[found].value;
        device->CreateShaderResourceView(a.buffer, &a.view, ring.cpu_handle(at + i));
        ring.hold_view(at + i);
    }
    set_table(list, compute, root_index, ring.gpu_handle(at).ptr);
    return true;
}

bool bind_graphics(ID3D12GraphicsCommandList *list, const D3D12ShaderPass &pass, RecordingState &state,
                   const ShaderResourceContext *variables, const u8 *block, u32 key,
                   const d3d12_root_signature *rs) {
    // Just the pixel table is cached, so the cache applies only when no other graphics stage reads
    // shader resources; otherwise a hit would leave their tables unset.
    const bool pixel_only = stage_count(pass, Stage::PIXEL, 1) && !stage_count(pass, Stage::VERTEX, 1) &&
                            !stage_count(pass, Stage::HULL, 1) && !stage_count(pass, Stage::DOMAIN, 1) &&
                            !stage_count(pass, Stage::GEOMETRY, 1);
    const bool cached = key && pixel_only;
    // A key of 0 turns caching off. A hit skips the gathering, and with it target transitions and
    // dynamic uploads, so a nonzero key suits only resources that need neither.
    const u64 table = cached ? descriptor_from_index(*state.resources->thread_caches, key) : 0;
    if (table) {
        set_table(list, false, root_parameter(rs, Stage::PIXEL, d3d12_binding_slot::SRV_TABLE), table);
    } else {
        StageTables tables;
        if (!bind_shader_resources(list, pass, state, variables, block, rs, Stage::VERTEX, Stage::GEOMETRY,
                                   GRAPHICS_TYPES, nullptr, tables))
            return false;
        if (cached) cache_pixel_table(state, key, tables.counts[Stage::PIXEL], tables.handles[Stage::PIXEL]);
    }
    return bind_constant_buffers(list, pass, state, variables, block, rs, Stage::VERTEX, Stage::GEOMETRY) &&
           bind_samplers(list, pass, state, rs, Stage::VERTEX, Stage::GEOMETRY);
}

bool bind_compute(ID3D12GraphicsCommandList *list, const D3D12ShaderPass &pass, RecordingState &state,
                  const ShaderResourceContext *variables, const u8 *block, bool async,
                  Array<D3D12_RESOURCE_BARRIER> &barriers, const d3d12_root_signature *rs) {
    StageTables tables;
    // Async work passes the barrier list, which makes target_view collect transitions there
    // instead of using the tracker.
    if (!bind_shader_resources(list, pass, state, variables, block, rs, Stage::COMPUTE, Stage::COMPUTE,
                               COMPUTE_TYPES, async ? &barriers : nullptr, tables))
        return false;
    if (!bind_constant_buffers(list, pass, state, variables, block, rs, Stage::COMPUTE, Stage::COMPUTE))
        return false;

    // Unordered accesses: a render target's view after all its shader-resource views.
    d3d12_resource_context &c = *state.resources;
    const u32 count = stage_count(pass, Stage::COMPUTE, 2);
    // Row 0 is free for reuse: the compute stage's shader resources were gathered in its own row,
    // and their table is already written.
    D3D12_CPU_DESCRIPTOR_HANDLE *handles = tables.handles[0];
    for (u32 i = 0; i < count; ++i)
        handles[i] = c.null_views[d3d12_resource_context::NULL_UAV];
    for (const D3D12UnorderedBinding &b : pass.unordered_accesses) {
        if (!(b.stage_mask & (1u << Stage::COMPUTE)) || b.reg >= count) continue;
        const ShaderResourceContext &v = variables[b.variable];
        // A variable of another kind, or a handle without a usable target, leaves the null
        // unordered-access view in its register and does not fail the bind.
        if (v.kind != ShaderResourceContext::RESOURCE_5) continue;
        u32 h;
        memcpy(&h, block + v.offset, 4);
        d3d12_gpu_record *r = h == 0xFFFFFFFFu || h == 0xFFFFFFFEu ? nullptr : state.resolve_target(h);
        // A target made without unordered-access views has nothing after its shader views.
        if (!r || !(r->view_layout & render_target::UNORDERED_ACCESS)) continue;
        const u32 n = r->view_layout & 0xFF, sets = (r->view_layout & render_target::TWO_SETS) ? 2 : 1;
        // Skips every shader view in the layout target_view describes: two sets with n = 8 put the
        // unordered-access view at 2 * 9 = 18.
        handles[b.reg] = offset(r->view_handles[0], sets * (n + 1));
        if (async) {
            if (r->resource->state != 0)
                add_transition(barriers, r->resource->resource, 0, D3D12_RESOURCE_STATE_UNORDERED_ACCESS,
                               nullptr);
        } else {
            state.tracker->transition(r->resource, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
        }
    }
    if (count &&
        !write_resource_table(list, state, count, handles, nullptr,
                              root_parameter(rs, Stage::COMPUTE, d3d12_binding_slot::UAV_TABLE), true))
        return false;
    return bind_samplers(list, pass, state, rs, Stage::COMPUTE, Stage::COMPUTE);
}

} // namespace tarrowen
