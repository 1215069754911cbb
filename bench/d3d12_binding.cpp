// Binding the resources of 10,000 draws of one pass (two inline constant buffers, four textures, one
// sampler set) on vkd3d: through the binder with its table and sampler caches, against creating
// every descriptor and copying it into the shader-visible rings per draw (the constants placed one
// ring call each). Both bind onto a real command list; the rings are emptied per run as a frame's
// end would.

#include "../tests/d3d12_render_device/pass_records.h"
#include "bench_ratio.h"
#include "d3d12_bench_device.h"
#include "d3d12_render_device/device/d3d12_buffer_storage.h"
#include "d3d12_render_device/device/d3d12_command_list_factory.h"
#include "d3d12_render_device/device/d3d12_memory_services.h"
#include "d3d12_render_device/device/d3d12_recording_state.h"
#include "d3d12_render_device/device/d3d12_resource_binder.h"
#include "d3d12_render_device/device/d3d12_resource_context.h"
#include "d3d12_render_device/device/d3d12_state_tracker.h"
#include "d3d12_render_device/shader/d3d12_root_signature.h"
#include "d3d12_render_device/shader/d3d12_shader_pass.h"
#include "engine/renderer/resources/shader_data.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

using namespace tarrowen;

namespace {

// A pass is built by hand from program records, and the resources of its draws are then bound over
// and over onto an open command list that is never executed. Scene holds the pass and the variable
// block, and Recording opens and closes the list around one benchmark. Both benchmarks check for a
// device first, since Scene and Recording use it unchecked. They read the same block, so its
// offsets have to agree between Scene's constructor and the hand-written binding.
constexpr u32 DRAWS = 10000, TEXTURES = 4, CONSTANTS = 2, CONSTANT_BYTES = 64;
using Stage = ShaderPassProgram::Stage;

// The pass, its textures and a variable block naming them, made once.
struct Scene {
    test::PassRecords records;
    RenderResource shader = {RenderResource::SHADER, (10u << 26) | 9000};
    std::vector<TextureDescription> textures;
    std::vector<ShaderResourceContext> variables;
    // Each variable has a 16-byte slot: textures 0 to 3 at bytes 0 to 48, the two constant buffers
    // at 64 and 80. The constants' own bytes start at 512 and 640, clear of the slots.
    std::vector<u8> block = std::vector<u8>(1024);
    const D3D12ShaderPass *pass = nullptr;
    const d3d12_root_signature *root_signature = nullptr;
    D3D12_SAMPLER_DESC sampler = {};

    Scene() {
        d3d12_resource_context &c = *bench_device()->resources;
        ShaderPassProgram &p = records.pass();
        ShaderStageProgram &ps = records.stage(p, Stage::STAGE_PIXEL);
        records.sampler(p, 100, {{0, 0, D3D12_FILTER_MIN_MAG_MIP_POINT, 0}});
        ps.samplers.push_back({{100, 0, 0}});
        for (u32 i = 0; i < TEXTURES; ++i) {
            TextureDescription t(memory_globals::default_allocator());
            t.resource.handle = 9001 + i;
            t.width = t.height = 4;
            t.mip_levels = 1;
            textures.push_back(t);
            c.alloc(textures.back().resource);
            test::PassRecords::resource(ps.resources, 200 + i, i, i);
            variables.push_back({200 + i, ShaderResourceContext::RESOURCE, 16 * i, 0});
            // The handle is copied from the stored description after alloc has run on it, not from
            // the local one.
            memcpy(block.data() + 16 * i, &textures.back().resource.handle, 4);
        }
        for (u32 i = 0; i < CONSTANTS; ++i) {
            // Constant slots follow the texture slots. For i = 1, v is 5: the slot starts at 80,
            // with 0xFFFFFFFF at byte 84 and the offset 640 at byte 88.
            const u32 v = TEXTURES + i, none = 0xFFFFFFFF;
            const u64 at = 512 + 128 * i;
            test::PassRecords::constant_buffer(ps, 300 + i, i, CONSTANT_BYTES, v);
            variables.push_back({300 + i, ShaderResourceContext::CONSTANT_BUFFER, 16 * v, 0});
            memcpy(block.data() + 16 * v + 4, &none, 4);
            memcpy(block.data() + 16 * v + 8, &at, 8);
        }
        // The program must be complete by now: the pass, its root signature and its sampler
        // description are all read back from what this call makes.
        c.alloc_shader(shader, records.list(), 0xbe7c);
        pass = static_cast<D3D12ShaderPass *>(c.shaders.records[c.entry(shader.handle)]->passes[0]);
        root_signature = c.root_signatures[pass->root_signature];
        sampler = pass->sampler_states[0].state.desc;
    }
};
Scene &scene() {
    // Built on the first call and shared by both benchmarks and their repetitions, so its cost
    // stays outside the timed loops.
    static Scene *s = new Scene;
    return *s;
}

// A direct list with the pass's root signature and the thread's heaps set.
struct Recording {
    d3d12_command_list *record;
    d3d12_state_tracker tracker{memory_globals::default_allocator()};
    RecordingState state{memory_globals::default_allocator(), *bench_device()};
    Recording() {
        record = bench_device()->command_list_factory->acquire_graphics();
        // A list takes one heap of each of these two types, and the tables bound later must point
        // into them. Both rings' heaps are therefore set before any binding.
        ID3D12DescriptorHeap *heaps[2] = {thread_descriptor_ring()->heap, thread_sampler_ring()->heap};
        record->list->SetDescriptorHeaps(2, heaps);
        record->list->SetGraphicsRootSignature(root_signature_of(*bench_device()->resources, *scene().pass));
        state.list = record->list;
        state.tracker = &tracker;
    }
    ~Recording() {
        // The list is closed and handed back without going to a queue, so the submitted mark is
        // set by hand.
        record->list->Close();
        record->submitted = 1;
        d3d12_command_list_factory::release(record);
    }
};

// The end of a frame, without a GPU to wait for.
void empty_rings() {
    // The sampler ring is not emptied here. The benchmark that fills it by hand clears it when it
    // runs full.
    thread_descriptor_ring()->clear();
    thread_constant_ring()->clear();
}

void binding_ours(benchmark::State &state) {
    if (!bench_device()) return state.SkipWithError("no Vulkan device");
    Scene &s = scene();
    Recording r;
    for (auto _ : state) {
        empty_rings();
        // Every draw passes the same variables and block, so this measures binding resources that
        // repeat from draw to draw. Commands from all iterations pile up on the one list. If a
        // bind fails, Recording's destructor still closes the list and hands it back.
        for (u32 i = 0; i < DRAWS; ++i)
            if (!bind_graphics(r.record->list, *s.pass, r.state, s.variables.data(), s.block.data(), 0xabc,
                               s.root_signature))
                return state.SkipWithError("bind failed");
    }
}

// Every descriptor made in a CPU heap and copied into the shader-visible rings per draw.
void binding_every_descriptor(benchmark::State &state) {
    if (!bench_device()) return state.SkipWithError("no Vulkan device");
    Scene &s = scene();
    Recording r;
    d3d12_resource_context &c = *bench_device()->resources;
    ID3D12Device *device = bench_device()->device;
    D3D12MemoryServices &m = *memory_services();
    Range views, samplers;
    m.cpu_view_heap->allocate(views, TEXTURES);
    m.cpu_sampler_heap->allocate(samplers, 1);
    // Four separate source ranges of one descriptor each, as CopyDescriptors wants them. The slots
    // are rewritten for every draw, which works because the copy is made during the call.
    D3D12_CPU_DESCRIPTOR_HANDLE sources[TEXTURES];
    UINT ones[TEXTURES];
    for (u32 i = 0; i < TEXTURES; ++i) {
        sources[i] = m.cpu_view_heap->cpu_handle(views, i);
        ones[i] = 1;
    }
    D3D12DescriptorRing &ring = *thread_descriptor_ring(), &sampler_ring = *thread_sampler_ring();
    // The root indices are looked up once, outside the timing. The constant buffers take
    // consecutive parameters from cbv_root on.
    const u32 srv_root = root_parameter(s.root_signature, 1, d3d12_binding_slot::SRV_TABLE);
    const u32 sampler_root = root_parameter(s.root_signature, 1, d3d12_binding_slot::SAMPLER_TABLE);
    const u32 cbv_root = root_parameter(s.root_signature, 1, d3d12_binding_slot::ROOT_CBV);
    ID3D12GraphicsCommandList *list = r.record->list;
    for (auto _ : state) {
        empty_rings();
        for (u32 i = 0; i < DRAWS; ++i) {
            for (u32 k = 0; k < CONSTANTS; ++k) {
                // Offsets 512 and 640, where Scene placed the two blocks.
                const u64 at = buffer_storage::upload_constant_bytes(s.block.data() + 512 + 128 * k,
                                                                     CONSTANT_BYTES, thread_constant_ring());
                list->SetGraphicsRootConstantBufferView(cbv_root + k, at);
            }
            for (u32 k = 0; k < TEXTURES; ++k) {
                const d3d12_gpu_record &t = *c.gpu_record(s.textures[k].resource.handle);
                D3D12_SHADER_RESOURCE_VIEW_DESC v = {};
                v.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
                v.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
                v.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
                v.Texture2D.MipLevels = 1;
                device->CreateShaderResourceView(t.resource->resource, &v, sources[k]);
            }
            // The four views need neighbouring slots, because one table covers them all. A run
            // takes 10,000 * 4 = 40,000 slots between two calls of empty_rings.
            const u32 at = ring.allocate(TEXTURES);
            const D3D12_CPU_DESCRIPTOR_HANDLE first = ring.cpu_handle(at);
            const UINT n = TEXTURES;
            device->CopyDescriptors(1, &first, &n, n, sources, ones, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
            list->SetGraphicsRootDescriptorTable(srv_root, ring.gpu_handle(at));
            // A sampler heap holds 2048: a full one starts over.
            device->CreateSampler(&s.sampler, m.cpu_sampler_heap->cpu_handle(samplers));
            u32 slot = sampler_ring.allocate(1);
            // Starting over reuses slots that earlier draws on the list still point to. That holds
            // only because the list is never executed.
            if (slot == D3D12RingBuffer::FAILED) {
                sampler_ring.clear();
                slot = sampler_ring.allocate(1);
            }
            device->CopyDescriptorsSimple(1, sampler_ring.cpu_handle(slot),
                                          m.cpu_sampler_heap->cpu_handle(samplers),
                                          D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
            list->SetGraphicsRootDescriptorTable(sampler_root, sampler_ring.gpu_handle(slot));
        }
    }
    // Nothing returns between the allocation and this point, so the ranges are given back on every
    // path.
    m.cpu_view_heap->free(views);
    m.cpu_sampler_heap->free(samplers);
}

} // namespace

BENCHMARK(binding_ours)->Name("bind_10k_draws/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(binding_every_descriptor)->Name("bind_10k_draws/every_descriptor")->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    // The last argument makes this thread the render thread before the benchmarks start.
    return run_device_benchmarks(argc, argv, true);
}
