/*
 * Implements the Direct3D 11 device context interface by recording into Direct3D 12 command lists.
 * Set calls change the bound state in `ContextState` and are tracked as `ContextDirty` bits, and
 * the draw side takes those bits to decide what has to be bound again. A deferred context writes a
 * command stream instead, which the immediate context replays. Submission serials tie the rest
 * together: command allocators, upload memory, descriptors and retired objects each carry the
 * serial that last used them, and can be reused or freed once the fence has reached it. Code that
 * records holds the recording lock before it asks for the open list.
 */
#pragma once

#include "d3d11/child.h"
#include "d3d11/pipeline_cache.h"
#include "d3d11/resource.h"
#include "d3d11/shader_declarations.h"
#include "d3d11/test_hooks.h"
#include "d3d11/upload_ring.h"

#include <cstring>
#include <pthread.h>

namespace tarrowen::d3d11 {

class Device;

// The value is also the index into ContextState::stages. The graphics stages come first, 0 to 4,
// so an array of five pointers can be indexed from STAGE_VS to STAGE_PS; STAGE_CS is 5 and falls
// outside such an array.
enum : u32 {
    STAGE_VS,
    STAGE_HS,
    STAGE_DS,
    STAGE_GS,
    STAGE_PS,
    STAGE_CS,
    STAGE_COUNT,
};

// What changed since the pipeline side last looked (it clears the bits it has applied).
enum ContextDirty : u32 {
    // The enum is unscoped and based on u32, so flags combine straight into a plain u32 mask:
    // DIRTY_VIEWPORTS | DIRTY_SCISSORS is 0x400 | 0x800 = 0xc00.
    DIRTY_SHADERS = 1u << 0,
    DIRTY_CONSTANT_BUFFERS = 1u << 1,
    DIRTY_SHADER_RESOURCES = 1u << 2,
    DIRTY_SAMPLERS = 1u << 3,
    DIRTY_INPUT_LAYOUT = 1u << 4,
    DIRTY_VERTEX_BUFFERS = 1u << 5,
    DIRTY_INDEX_BUFFER = 1u << 6,
    DIRTY_TOPOLOGY = 1u << 7,
    DIRTY_STREAM_OUTPUT = 1u << 8,
    DIRTY_RASTERIZER = 1u << 9,
    DIRTY_VIEWPORTS = 1u << 10,
    DIRTY_SCISSORS = 1u << 11,
    DIRTY_TARGETS = 1u << 12,
    DIRTY_BLEND = 1u << 13,
    DIRTY_DEPTH_STENCIL = 1u << 14,
    DIRTY_UNORDERED_ACCESS = 1u << 15,
    // Covers exactly bits 0 to 15, the flags above. A flag added at 1u << 16 would be 0x10000,
    // outside this mask, so the mask has to grow with it or a new context would start without that
    // bit set.
    DIRTY_ALL = 0xffff,
};

// One stage's slots, indexed by the API slot number. That is 14 + 128 + 16 = 158 pointers, 1264
// bytes in a 64-bit build, and the six stages make up 7584 bytes of every ContextState, which
// matters when one is copied or put on the stack.
struct StageState {
    ID3D11Buffer *constant_buffers[D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT];
    ID3D11ShaderResourceView *resources[D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT];
    ID3D11SamplerState *samplers[D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT];
};

// Everything a context keeps bound. Bound objects hold a binding count (Child::bind).
struct ContextState {
    // These are raw pointers in a struct without constructors or a destructor, so assigning one
    // ContextState to another copies the pointers and leaves the binding counts alone. Whoever
    // makes such a copy has to settle which of the two owns the counts.
    ID3D11VertexShader *vs;
    ID3D11HullShader *hs;
    ID3D11DomainShader *ds;
    ID3D11GeometryShader *gs;
    ID3D11PixelShader *ps;
    ID3D11ComputeShader *cs;
    StageState stages[STAGE_COUNT];
    // Unordered-access slots stand outside StageState because in Direct3D 11 only compute has
    // slots of its own; pixel shaders use the output-merger ones in `om_uavs`.
    ID3D11UnorderedAccessView *cs_uavs[D3D11_PS_CS_UAV_REGISTER_COUNT];

    ID3D11InputLayout *input_layout;
    ID3D11Buffer *vertex_buffers[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT];
    // Strides and offsets run parallel to `vertex_buffers`: entry i of all three describes slot i,
    // so they must be changed together.
    UINT strides[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT];
    UINT offsets[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT];
    ID3D11Buffer *index_buffer;
    DXGI_FORMAT index_format;
    UINT index_offset;
    D3D11_PRIMITIVE_TOPOLOGY topology;

    ID3D11Buffer *so_targets[D3D11_SO_BUFFER_SLOT_COUNT];
    UINT so_offsets[D3D11_SO_BUFFER_SLOT_COUNT];

    ID3D11RasterizerState *rasterizer;
    D3D11_VIEWPORT viewports[D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE];
    // How many leading entries of `viewports` are in use, at most the array's 16. `scissor_count`
    // bounds `scissors` in the same way, and the two counts are independent.
    UINT viewport_count;
    D3D11_RECT scissors[D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE];
    UINT scissor_count;

    ID3D11RenderTargetView *render_targets[D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT];
    ID3D11DepthStencilView *depth_stencil;
    // Direct3D 11 numbers these slots in one range with the render targets, so a view's slot here
    // is its register number and not its position in the caller's array.
    ID3D11UnorderedAccessView *om_uavs[D3D11_1_UAV_SLOT_COUNT];
    ID3D11BlendState *blend;
    FLOAT blend_factor[4];
    UINT sample_mask;
    ID3D11DepthStencilState *depth_stencil_state;
    UINT stencil_reference;
};

// A device context over a Direct3D 12 command list. The immediate context records into one list
// of the device's queue, submitted by Flush (and by whatever must wait for the GPU); each
// submission has a serial that the context's fence reaches once the GPU has finished it.
// Recording takes the device's recording lock, so resource creation (whose initial data is
// uploaded through this context) may run on other threads.
class Context final : public ID3D11DeviceContext {
public:
    // A constructor cannot return an HRESULT, so setup that can fail is left to `init` and
    // `init_deferred`, whose result has to be checked before the context is used. The device is
    // kept as a reference, so it must outlive the context.
    Context(Device &device, bool immediate);
    ~Context();
    HRESULT init();
    HRESULT init_deferred();
    void shut_down_deferred();
    // Unbinds everything and waits for the GPU; the device's destruction calls it.
    void shut_down();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // As with every Get call of this interface that hands out an object, the COM rule is that the
    // caller receives a reference of its own and must release it.
    void STDMETHODCALLTYPE GetDevice(ID3D11Device **device) override;

// Declares the eight methods that every shader stage has, with P as the name prefix. The shader
// interface is a second parameter because its type differs per stage, while the buffer, view and
// sampler signatures are the same.
#define ULM_D3D11_STAGE_OVERRIDES(P, Shader)                                                                 \
    void STDMETHODCALLTYPE P##SetShader(Shader *shader, ID3D11ClassInstance *const *instances,               \
                                        UINT instance_count) override;                                       \
    void STDMETHODCALLTYPE P##GetShader(Shader **shader, ID3D11ClassInstance **instances,                    \
                                        UINT *instance_count) override;                                      \
    void STDMETHODCALLTYPE P##SetConstantBuffers(UINT start, UINT count, ID3D11Buffer *const *buffers)       \
        override;                                                                                            \
    void STDMETHODCALLTYPE P##GetConstantBuffers(UINT start, UINT count, ID3D11Buffer **buffers) override;   \
    void STDMETHODCALLTYPE P##SetShaderResources(UINT start, UINT count,                                     \
                                                 ID3D11ShaderResourceView *const *views) override;           \
    void STDMETHODCALLTYPE P##GetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView **views)   \
        override;                                                                                            \
    void STDMETHODCALLTYPE P##SetSamplers(UINT start, UINT count, ID3D11SamplerState *const *samplers)       \
        override;                                                                                            \
    void STDMETHODCALLTYPE P##GetSamplers(UINT start, UINT count, ID3D11SamplerState **samplers) override;
    // Six expansions of eight methods give 48 overrides. Each is marked `override`, so a signature
    // that strays from the SDK's interface fails to compile instead of quietly adding a new
    // method.
    ULM_D3D11_STAGE_OVERRIDES(VS, ID3D11VertexShader)
    ULM_D3D11_STAGE_OVERRIDES(HS, ID3D11HullShader)
    ULM_D3D11_STAGE_OVERRIDES(DS, ID3D11DomainShader)
    ULM_D3D11_STAGE_OVERRIDES(GS, ID3D11GeometryShader)
    ULM_D3D11_STAGE_OVERRIDES(PS, ID3D11PixelShader)
    ULM_D3D11_STAGE_OVERRIDES(CS, ID3D11ComputeShader)
#undef ULM_D3D11_STAGE_OVERRIDES

    void STDMETHODCALLTYPE CSSetUnorderedAccessViews(UINT start, UINT count,
                                                     ID3D11UnorderedAccessView *const *views,
                                                     const UINT *initial_counts) override;
    void STDMETHODCALLTYPE CSGetUnorderedAccessViews(UINT start, UINT count,
                                                     ID3D11UnorderedAccessView **views) override;
    void STDMETHODCALLTYPE IASetInputLayout(ID3D11InputLayout *layout) override;
    void STDMETHODCALLTYPE IAGetInputLayout(ID3D11InputLayout **layout) override;
    void STDMETHODCALLTYPE IASetVertexBuffers(UINT start, UINT count, ID3D11Buffer *const *buffers,
                                              const UINT *strides, const UINT *offsets) override;
    void STDMETHODCALLTYPE IAGetVertexBuffers(UINT start, UINT count, ID3D11Buffer **buffers, UINT *strides,
                                              UINT *offsets) override;
    void STDMETHODCALLTYPE IASetIndexBuffer(ID3D11Buffer *buffer, DXGI_FORMAT format, UINT offset) override;
    void STDMETHODCALLTYPE IAGetIndexBuffer(ID3D11Buffer **buffer, DXGI_FORMAT *format,
                                            UINT *offset) override;
    void STDMETHODCALLTYPE IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) override;
    void STDMETHODCALLTYPE IAGetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY *topology) override;
    void STDMETHODCALLTYPE SOSetTargets(UINT count, ID3D11Buffer *const *buffers,
                                        const UINT *offsets) override;
    void STDMETHODCALLTYPE SOGetTargets(UINT count, ID3D11Buffer **buffers) override;
    void STDMETHODCALLTYPE RSSetState(ID3D11RasterizerState *state) override;
    void STDMETHODCALLTYPE RSGetState(ID3D11RasterizerState **state) override;
    void STDMETHODCALLTYPE RSSetViewports(UINT count, const D3D11_VIEWPORT *viewports) override;
    // In this Direct3D 11 call `count` goes both ways: the caller passes the room in its array and
    // gets a count back. A null array asks for the count alone. RSGetScissorRects follows the same
    // pattern.
    void STDMETHODCALLTYPE RSGetViewports(UINT *count, D3D11_VIEWPORT *viewports) override;
    void STDMETHODCALLTYPE RSSetScissorRects(UINT count, const D3D11_RECT *rects) override;
    void STDMETHODCALLTYPE RSGetScissorRects(UINT *count, D3D11_RECT *rects) override;
    void STDMETHODCALLTYPE OMSetRenderTargets(UINT count, ID3D11RenderTargetView *const *views,
                                              ID3D11DepthStencilView *depth) override;
    void STDMETHODCALLTYPE OMGetRenderTargets(UINT count, ID3D11RenderTargetView **views,
                                              ID3D11DepthStencilView **depth) override;
    // Either count may be a Direct3D 11 "keep" value (0xffffffff) that leaves that group bound as
    // it is, so `count` and `uav_count` are not always array lengths. They must be tested for it
    // before being used as a loop bound.
    void STDMETHODCALLTYPE OMSetRenderTargetsAndUnorderedAccessViews(
        UINT count, ID3D11RenderTargetView *const *views, ID3D11DepthStencilView *depth, UINT uav_start,
        UINT uav_count, ID3D11UnorderedAccessView *const *uavs, const UINT *initial_counts) override;
    void STDMETHODCALLTYPE OMGetRenderTargetsAndUnorderedAccessViews(
        UINT count, ID3D11RenderTargetView **views, ID3D11DepthStencilView **depth, UINT uav_start,
        UINT uav_count, ID3D11UnorderedAccessView **uavs) override;
    // Direct3D 11 permits a null `factor`, which stands for 1 in all four channels, so the pointer
    // cannot be copied from unconditionally.
    void STDMETHODCALLTYPE OMSetBlendState(ID3D11BlendState *state, const FLOAT factor[4],
                                           UINT sample_mask) override;
    void STDMETHODCALLTYPE OMGetBlendState(ID3D11BlendState **state, FLOAT factor[4],
                                           UINT *sample_mask) override;
    void STDMETHODCALLTYPE OMSetDepthStencilState(ID3D11DepthStencilState *state, UINT reference) override;
    void STDMETHODCALLTYPE OMGetDepthStencilState(ID3D11DepthStencilState **state, UINT *reference) override;

    void STDMETHODCALLTYPE ClearRenderTargetView(ID3D11RenderTargetView *view,
                                                 const FLOAT colour[4]) override;
    void STDMETHODCALLTYPE ClearDepthStencilView(ID3D11DepthStencilView *view, UINT flags, FLOAT depth,
                                                 UINT8 stencil) override;
    void STDMETHODCALLTYPE ClearUnorderedAccessViewUint(ID3D11UnorderedAccessView *view,
                                                        const UINT values[4]) override;
    void STDMETHODCALLTYPE ClearUnorderedAccessViewFloat(ID3D11UnorderedAccessView *view,
                                                         const FLOAT values[4]) override;

    // D3D11_MAP_FLAG_DO_NOT_WAIT asks for DXGI_ERROR_WAS_STILL_DRAWING in place of a stall, the
    // same answer that `wait_for` gives when its `wait` is false.
    HRESULT STDMETHODCALLTYPE Map(ID3D11Resource *resource, UINT subresource, D3D11_MAP type, UINT flags,
                                  D3D11_MAPPED_SUBRESOURCE *mapped) override;
    void STDMETHODCALLTYPE Unmap(ID3D11Resource *resource, UINT subresource) override;
    void STDMETHODCALLTYPE UpdateSubresource(ID3D11Resource *resource, UINT subresource, const D3D11_BOX *box,
                                             const void *data, UINT row_pitch, UINT depth_pitch) override;
    void STDMETHODCALLTYPE CopyResource(ID3D11Resource *destination, ID3D11Resource *source) override;
    void STDMETHODCALLTYPE CopySubresourceRegion(ID3D11Resource *destination, UINT destination_subresource,
                                                 UINT x, UINT y, UINT z, ID3D11Resource *source,
                                                 UINT source_subresource, const D3D11_BOX *box) override;
    void STDMETHODCALLTYPE GenerateMips(ID3D11ShaderResourceView *view) override;
    void STDMETHODCALLTYPE ResolveSubresource(ID3D11Resource *destination, UINT destination_subresource,
                                              ID3D11Resource *source, UINT source_subresource,
                                              DXGI_FORMAT format) override;

    void STDMETHODCALLTYPE Begin(ID3D11Asynchronous *async) override;
    void STDMETHODCALLTYPE End(ID3D11Asynchronous *async) override;
    // Polling is normal here: Direct3D 11 answers S_FALSE while the result is not ready. A query
    // can end in a submission that holds no commands, which is why `_serial_referenced` exists.
    HRESULT STDMETHODCALLTYPE GetData(ID3D11Asynchronous *async, void *data, UINT size, UINT flags) override;

    void STDMETHODCALLTYPE Draw(UINT vertex_count, UINT start_vertex) override;
    void STDMETHODCALLTYPE DrawIndexed(UINT index_count, UINT start_index, INT base_vertex) override;
    void STDMETHODCALLTYPE DrawInstanced(UINT vertex_count, UINT instance_count, UINT start_vertex,
                                         UINT start_instance) override;
    void STDMETHODCALLTYPE DrawIndexedInstanced(UINT index_count, UINT instance_count, UINT start_index,
                                                INT base_vertex, UINT start_instance) override;
    void STDMETHODCALLTYPE Dispatch(UINT x, UINT y, UINT z) override;
    void STDMETHODCALLTYPE ExecuteCommandList(ID3D11CommandList *list, BOOL restore_state) override;
    HRESULT STDMETHODCALLTYPE FinishCommandList(BOOL restore_state, ID3D11CommandList **list) override;

    void STDMETHODCALLTYPE ClearState() override;
    void STDMETHODCALLTYPE Flush() override;
    D3D11_DEVICE_CONTEXT_TYPE STDMETHODCALLTYPE GetType() override;
    UINT STDMETHODCALLTYPE GetContextFlags() override {
        return 0;
    }

    // For the pipeline side and the swap chains.
    const ContextState &state() const {
        // This is the live state and not a snapshot, so a later Set call shows through a reference
        // that was kept.
        return _state;
    }
    // Reading and clearing are one step, so the caller becomes responsible for every bit it
    // receives; a bit it ignores is lost until that state is set again. After only viewports and
    // scissors changed, the first call returns 0xc00 and the next returns 0.
    u32 take_dirty() {
        const u32 d = _dirty;
        _dirty = 0;
        return d;
    }
    // The open command list (opened on first use); the recording lock must be held.
    ID3D12GraphicsCommandList *list();
    // There is no scope guard, so every path out of a locked section, early returns included, must
    // reach `unlock`. The mutex is reached through a pointer and shared with other users of the
    // device, so holding it also holds up their recording.
    void lock() {
        pthread_mutex_lock(_record_lock);
    }
    void unlock() {
        pthread_mutex_unlock(_record_lock);
    }
    // The caller names only the state it wants. A Direct3D 12 transition barrier also needs the
    // state before, which is not the caller's to supply.
    void transition(ResourceData &resource, D3D12_RESOURCE_STATES state);
    // The serial of the submission being recorded, and the last one the GPU has finished.
    u64 serial() const {
        return _serial;
    }
    u64 completed() const;
    // Upload memory that the open submission reads (UploadRing::allocate).
    bool allocate_upload(u64 size, u64 alignment, UploadAllocation &out) {
        // Tagging the memory with the open serial ties it to this submission: the ring can compare
        // that serial with the fence to tell when the GPU has finished reading. The memory must
        // therefore be used by commands of the open submission and not be kept for a later one.
        return _ring.allocate(size, alignment, _serial, _fence, out);
    }
    // Differs from the public `Flush` by more than case: the Direct3D 11 method returns void and
    // has no way to report a failed submission, so internal callers that need the result use this
    // one.
    HRESULT flush();
    // Waits until the GPU has finished submission `serial` (submitting it first when it is the
    // open one); DXGI_ERROR_WAS_STILL_DRAWING instead of waiting when `wait` is false.
    HRESULT wait_for(u64 serial, bool wait);
    HRESULT wait_idle();
    // Copies data given at creation into a default-heap resource; a buffer without data is
    // zeroed (Vulkan memory starts undefined).
    HRESULT upload_initial(ResourceData &resource, const D3D11_SUBRESOURCE_DATA *data);
    // Copies (or resolves) a swap chain's buffer 0 into one of platform/dxgi's buffers, which is
    // in the present state before and after.
    void copy_to_presented(ResourceData &source, ID3D12Resource *target);
    // Called by a present after its flush: waits until no more than FRAME_LATENCY presented
    // frames are unfinished, as DXGI's default frame latency holds the caller back.
    HRESULT pace_present();
    // Also the length of `_present_serials`, so changing it alters both how far the caller may run
    // ahead and how many presents are remembered.
    enum : u32 { FRAME_LATENCY = 3 };

    // Objects the GPU may still use when their owner goes: freed once submission `last_use` is
    // finished.
    void retire(IUnknown *object, u64 last_use);
    // Descriptors need the same delay as objects but are not COM objects, so they go back to the
    // allocator they came from. That allocator has to live until the entry is collected.
    void retire(class DescriptorAllocator &allocator, D3D12_CPU_DESCRIPTOR_HANDLE handle, u64 last_use);

    // Call counts and the call log (test_hooks.h).
    u32 calls(ContextCall call) const {
        return _counts[u32(call)];
    }
    void reset_calls();
    void set_logging(bool on);
    u32 logged(const CallRecord **records) const;
    u32 pipeline_sets() const {
        return _pipeline_sets;
    }

private:
    void count(ContextCall call) {
        // The enum value is the index, so `_counts` has one entry for each value below
        // ContextCall::COUNT, and COUNT itself must never be passed.
        ++_counts[u32(call)];
    }
    // Overload choice rests on the number of arguments: count(call) picks the one above, which
    // only adds to the counter, and a single extra value, even 0, picks this one.
    void count(ContextCall call, u64 a, u64 b = 0, u64 c = 0, u64 d = 0, u32 n = 4);
    void set_stage_constant_buffers(ContextCall call, u32 stage, UINT start, UINT count,
                                    ID3D11Buffer *const *buffers);
    void get_stage_constant_buffers(ContextCall call, u32 stage, UINT start, UINT count,
                                    ID3D11Buffer **buffers);
    void set_stage_resources(ContextCall call, u32 stage, UINT start, UINT count,
                             ID3D11ShaderResourceView *const *views);
    void get_stage_resources(ContextCall call, u32 stage, UINT start, UINT count,
                             ID3D11ShaderResourceView **views);
    void set_stage_samplers(ContextCall call, u32 stage, UINT start, UINT count,
                            ID3D11SamplerState *const *samplers);
    void get_stage_samplers(ContextCall call, u32 stage, UINT start, UINT count,
                            ID3D11SamplerState **samplers);
    void set_om_uavs(UINT start, UINT count, ID3D11UnorderedAccessView *const *uavs);
    void unbind_all();
    // Deferred contexts (context_deferred.cpp): calls recorded into a command stream that
    // ExecuteCommandList replays on the immediate context. The deferred_* calls answer false on
    // the immediate context, true when they recorded (or dropped) the call.
    struct Discard {
        // The resource pointer is the key that `discard_of` searches by, which lets a later call
        // on the same resource find the memory of its earlier map.
        const ResourceData *resource;
        u8 *cpu;
        D3D11_MAP type;
    };
    void *emit(u32 type, size_t bytes);
    template <typename T> T *emit_args(u32 type, size_t extra = 0);
    void hold(IUnknown *object);
    void record_state();
    void apply_group(u32 group, const ContextState &s);
    // A draw or dispatch, after the state it draws with.
    template <typename T> void record_draw(u32 type, const T &args) {
        // State has to enter the stream before the draw, because replay meets the commands in
        // order and a draw uses what was applied ahead of it.
        record_state();
        // When `emit` returns null the arguments are dropped and nothing is reported, although the
        // state before them may already be in the stream. The bytes are copied with memcpy, so T
        // must be trivially copyable, and `type` is passed apart from T, so the compiler cannot
        // check that the two match.
        if (void *room = emit(type, sizeof(T))) memcpy(room, &args, sizeof(T));
    }
    Discard *discard_of(const ResourceData *r);
    HRESULT map_deferred(ID3D11Resource *resource, UINT subresource, D3D11_MAP type,
                         D3D11_MAPPED_SUBRESOURCE *mapped);
    void unmap_deferred(ID3D11Resource *resource);
    void update_deferred(ID3D11Resource *resource, UINT subresource, const D3D11_BOX *box, const void *data,
                         UINT row_pitch, UINT depth_pitch);
    HRESULT finish_deferred(BOOL restore_state, ID3D11CommandList **list);
    // Naming the type as `struct Recording` inside the class declares it in the enclosing
    // namespace and not as a nested type, so its definition belongs in tarrowen::d3d11.
    void replay(const struct Recording &recording);
    // A public method can try its deferred twin first and touch the Direct3D 12 list only on
    // false. True also covers a dropped call, so it means "handled" and not "succeeded".
    bool deferred_clear_target(ID3D11RenderTargetView *view, const FLOAT colour[4]);
    bool deferred_clear_depth(ID3D11DepthStencilView *view, UINT flags, FLOAT depth, UINT8 stencil);
    // Both kinds of clear value are four 4-byte numbers, and passing them as void * loses which
    // kind they are, so `floats` has to carry it.
    bool deferred_clear_uav(ID3D11UnorderedAccessView *view, const void *values, bool floats);
    bool deferred_copy(ID3D11Resource *destination, ID3D11Resource *source);
    bool deferred_copy_region(ID3D11Resource *destination, UINT destination_subresource, UINT x, UINT y,
                              UINT z, ID3D11Resource *source, UINT source_subresource, const D3D11_BOX *box);
    bool deferred_resolve(ID3D11Resource *destination, UINT destination_subresource, ID3D11Resource *source,
                          UINT source_subresource, DXGI_FORMAT format);
    template <typename T> bool deferred_object_call(u32 type, IUnknown *object, const T &args);
    bool deferred_generate_mips(ID3D11ShaderResourceView *view);
    bool deferred_begin(ID3D11Asynchronous *async);
    bool deferred_end(ID3D11Asynchronous *async);
    void dispatch(UINT x, UINT y, UINT z);
    void keep_state(ContextState &saved);
    void put_back_state(ContextState &saved);
    // GenerateMips (context_mips.cpp).
    bool make_mip_objects();
    void release_mip_objects();
    void generate_mips(ID3D11ShaderResourceView *view);
    // The pipeline side (context_draw.cpp).
    bool make_draw_objects(bool volume, bool cube);
    void release_draw_objects();
    void release_heaps();
    bool make_heaps();
    bool draw_setup();
    bool index_buffer_ready(const char *call) const;
    bool prepare_draw(bool indexed);
    // The length in `stages[5]` is not enforced, since an array parameter is just a pointer.
    // Entries follow STAGE_VS to STAGE_PS.
    bool bind_draw_pipeline(struct ShaderData *const stages[5], const struct ShaderData *stream, bool indexed,
                            ID3D12GraphicsCommandList *l);
    bool bind_draw_tables(struct ShaderData *const stages[5], ID3D12GraphicsCommandList *l);
    void bind_output_targets(bool fresh, ID3D12GraphicsCommandList *l);
    void bind_input_buffers(bool fresh, bool indexed, ID3D12GraphicsCommandList *l);
    bool apply_dynamic_state(bool fresh, ID3D12GraphicsCommandList *l);
    void bind_pipeline_state(ID3D12PipelineState *pipeline, ID3D12GraphicsCommandList *l);
    bool look_up_pipeline(struct ShaderData *const stages[5], const struct ShaderData *stream, bool indexed);
    bool reserve_views(u32 count, u32 &first);
    bool sampler_table(const D3D11_SAMPLER_DESC *descs, u32 count, u32 &first);
    bool resource_is_target(const ResourceData *data) const;
    // `parameter` is taken by reference, so the root parameter index can move on from one stage's
    // tables to the next; `bind_uav_table` takes its index by value and cannot move it.
    bool bind_stage_tables(u32 stage, const ShaderDeclarations &d, bool compute, u32 &parameter,
                           ID3D12GraphicsCommandList *l);
    bool bind_uav_table(const ShaderDeclarations &d, ID3D11UnorderedAccessView *const *uavs, bool compute,
                        u32 parameter, ID3D12GraphicsCommandList *l);
    void bind_heaps(ID3D12GraphicsCommandList *l);
    ID3D12PipelineState *graphics_pipeline(const GraphicsKey &key, ID3D12RootSignature *root,
                                           const struct ShaderData *stream);
    bool bind_stream_output(bool fresh, ID3D12GraphicsCommandList *l);
    void copy_subresource(ResourceData &dst, u32 dst_sub, u32 x, u32 y, u32 z, ResourceData &src, u32 src_sub,
                          const D3D11_BOX *box);
    HRESULT map_locked(ResourceData &resource, UINT subresource, D3D11_MAP type, UINT flags,
                       D3D11_MAPPED_SUBRESOURCE *mapped);
    void unmap_locked(ResourceData &resource, UINT subresource);
    void recycle_allocator();
    // `all`: the GPU is idle, everything goes.
    void collect_retired(bool all = false);
    // A shader-visible copy of a CPU descriptor for this submission (unordered-access clears).
    bool visible_descriptor(D3D12_CPU_DESCRIPTOR_HANDLE source, D3D12_GPU_DESCRIPTOR_HANDLE &out);
    template <typename Value>
    void clear_unordered_access(ID3D11UnorderedAccessView *view, const Value values[4]);

    Device &_device;
    bool _immediate;
    ULONG _references = 1;
    ContextState _state = {};
    // Starts with every bit set, so the first reader treats all state as changed and relies on
    // nothing bound earlier.
    u32 _dirty = DIRTY_ALL;

    pthread_mutex_t *_record_lock;
    ID3D12Fence *_fence = nullptr;
    ID3D12GraphicsCommandList *_list = nullptr;
    bool _open = false;
    // Something in the open submission must be waited for even without commands (an ended query).
    bool _serial_referenced = false;
    // Starting at 1 keeps 0 below every real submission, so the zero-filled serial arrays in this
    // class read as "never used, already finished" without a separate flag.
    u64 _serial = 1;
    // The last presents' submissions, oldest at _present_next.
    u64 _present_serials[FRAME_LATENCY] = {};
    u32 _present_next = 0;
    // Direct3D 12 forbids resetting a command allocator while the GPU may still execute lists
    // recorded from it, so each one is paired with the serial to wait for.
    struct Allocator {
        ID3D12CommandAllocator *allocator;
        u64 serial;
    };
    Allocator *_allocators = nullptr;
    u32 _allocator_count = 0;
    u32 _current_allocator = 0;
    UploadRing _ring;
    // Holds one of two things: an object, or an allocator together with a handle. `serial` applies
    // to both.
    struct Retired {
        IUnknown *object;
        class DescriptorAllocator *allocator;
        D3D12_CPU_DESCRIPTOR_HANDLE handle;
        u64 serial;
    };
    // Kept until the GPU passes its serial: an object to release or a descriptor to free.
    void retire(const Retired &r);
    void release(const Retired &r);
    Retired *_retired = nullptr;
    u32 _retired_count = 0;
    u32 _retired_capacity = 0;

    enum : u32 { VISIBLE_DESCRIPTORS = 256 };
    ID3D12DescriptorHeap *_visible_heap = nullptr;
    // One serial per descriptor, not per segment as in the larger view heap below.
    u64 _visible_serials[VISIBLE_DESCRIPTORS] = {};
    u32 _visible_next = 0;

    // Draw state: shader-visible view descriptors in segments (each with the last serial that used
    // it), samplers reused by content, per-list bindings, the last pipeline looked up.
    enum : u32 { VIEW_HEAP_SIZE = 65536, VIEW_SEGMENT = 1024, SAMPLER_HEAP_SIZE = 2048 };
    ID3D12DescriptorHeap *_view_heap = nullptr;
    ID3D12DescriptorHeap *_sampler_heap = nullptr;
    // Heap starts, kept so that a slot's address is plain arithmetic: slot 40 lies at the start
    // plus 40 times the matching increment. Increments depend on the device and the heap type, so
    // the view and sampler values must not be mixed.
    D3D12_CPU_DESCRIPTOR_HANDLE _view_cpu = {}, _sampler_cpu = {};
    D3D12_GPU_DESCRIPTOR_HANDLE _view_gpu = {}, _sampler_gpu = {};
    u32 _view_increment = 0, _sampler_increment = 0;
    // 65536 / 1024 gives 64 segments, so descriptor 5000 belongs to segment 4 (4096 to 5119). Keep
    // the heap size a multiple of the segment size, or the tail would have no serial.
    u64 _segment_serials[VIEW_HEAP_SIZE / VIEW_SEGMENT] = {};
    u32 _view_next = 0;
    struct SamplerTable {
        // Describes a run of sampler slots: `first` 40 with `count` 3 covers 40, 41 and 42. A
        // 32-bit hash can agree for different contents, so a match on it alone does not prove two
        // tables equal.
        u32 hash, count, first;
    };
    SamplerTable *_sampler_tables = nullptr;
    u32 _sampler_table_count = 0;
    D3D11_SAMPLER_DESC *_sampler_slots = nullptr;
    u32 _sampler_next = 0;
    // A newly reset Direct3D 12 list inherits no bindings, so the `_bound_*` values below hold for
    // one list only and mean nothing on a fresh one.
    bool _list_fresh = true;
    bool _heaps_bound = false;
    ID3D12PipelineState *_bound_pipeline = nullptr;
    // Graphics and compute have separate root signature bindings on a list but share a single
    // pipeline slot, hence two cached roots beside one cached pipeline.
    ID3D12RootSignature *_bound_root = nullptr;
    ID3D12RootSignature *_bound_compute_root = nullptr;
    D3D12_CPU_DESCRIPTOR_HANDLE _bound_targets[8] = {};
    u32 _bound_target_count = 0;
    D3D12_CPU_DESCRIPTOR_HANDLE _bound_depth = {};
    D3D12_VERTEX_BUFFER_VIEW _bound_vertex_views[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT] = {};
    u32 _bound_vertex_count = 0;
    D3D12_INDEX_BUFFER_VIEW _bound_index = {};
    GraphicsKey _last_graphics_key = {};
    RootKey _last_root_key = {};
    ID3D12RootSignature *_last_root = nullptr;
    ID3D12PipelineState *_last_graphics = nullptr;
    // The last draw's root signature and pipeline, which stand until state they are made from
    // changes (PIPELINE_INPUTS) or a draw differs in being indexed (the strip cut).
    enum : u32 {
        // The mask is 0x72d1. Viewports (0x400) fall outside it, so a draw after only a viewport
        // change can keep its pipeline. Vertex buffers are left out because Direct3D 12 takes
        // strides from the buffer view, while the index buffer is in because its format decides
        // the strip cut value.
        PIPELINE_INPUTS = DIRTY_SHADERS | DIRTY_INPUT_LAYOUT | DIRTY_INDEX_BUFFER | DIRTY_TOPOLOGY |
                          DIRTY_RASTERIZER | DIRTY_TARGETS | DIRTY_BLEND | DIRTY_DEPTH_STENCIL,
    };
    ID3D12RootSignature *_draw_root = nullptr;
    ID3D12PipelineState *_draw_pipeline = nullptr;
    bool _draw_indexed = false;
    enum : u32 { ZERO_CONSTANTS_SIZE = 65536 };
    ID3D12Resource *_zero_constants = nullptr;
    ID3D12Resource *_null_volume = nullptr;
    ID3D12Resource *_null_cube = nullptr;
    u32 _pipeline_sets = 0;
    ID3D12Resource *_so_counters = nullptr;
    D3D12_RESOURCE_STATES _so_counter_state = D3D12_RESOURCE_STATE_COMMON;
    bool _so_bound = false;
    ID3D11VertexShader *_mip_vs = nullptr;
    ID3D11PixelShader *_mip_ps = nullptr;
    ID3D11InputLayout *_mip_layout = nullptr;
    ID3D11Buffer *_mip_quad = nullptr;
    ID3D11SamplerState *_mip_sampler = nullptr;

    struct Recording *_recording = nullptr;
    ContextState _recorded = {};
    // Zero-filling is not yet the Direct3D 11 default state: it gives a sample mask of 0 and blend
    // factors of 0, where the API's defaults are 0xffffffff and 1.
    ContextState _default_state = {};
    Discard *_discards = nullptr;
    u32 _discard_count = 0;

    u32 _counts[u32(ContextCall::COUNT)] = {};
    bool _logging = false;
    CallRecord *_log = nullptr;
    u32 _log_count = 0;
    u32 _log_capacity = 0;
};

// Gives code that holds only the COM interface a way to the members outside it, such as `lock`,
// `list` and `state`.
Context *context_of(ID3D11DeviceContext *context);

} // namespace tarrowen::d3d11
