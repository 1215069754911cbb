/*
 * Stands in for a graphics command list and writes what it is told into public vectors that a test
 * reads afterwards. Many calls append their name to one ordered list, and some also store their
 * arguments in a vector of their own. Root arguments have a separate ordered list and leave no
 * name. State such as viewports and render targets is overwritten by each call, while copies,
 * barriers and draws pile up. Nothing is validated or executed, and no override empties the
 * history.
 */
#pragma once

#include "fake_device_child.h"

#include <string>
#include <utility>
#include <vector>

namespace tarrowen::test {

// A graphics command list that records the barriers, copies, root arguments, the output-merger,
// rasterizer, input-assembler, pipeline and draw calls it is given and ignores the rest, for tests of call
// order without a GPU.
struct FakeCommandList : FakeDeviceChild<ID3D12GraphicsCommandList> {
    // The fields follow the argument order of CopyBufferRegion, so the call can fill them by
    // position. The resource pointers are borrowed: no reference is taken.
    struct BufferCopy {
        ID3D12Resource *destination;
        UINT64 destination_offset;
        ID3D12Resource *source;
        UINT64 source_offset, size;
    };
    // Holds copies of both location structures, so the caller's may go out of scope after the
    // call. The resource pointers inside them are still borrowed.
    struct TextureCopy {
        D3D12_TEXTURE_COPY_LOCATION destination, source;
    };

    // The empty value is zero, which is D3D12_COMMAND_LIST_TYPE_DIRECT.
    D3D12_COMMAND_LIST_TYPE STDMETHODCALLTYPE GetType() override { return {}; }
    // Succeeds however often it is called, and later calls are still recorded; a test finds out
    // about use after Close from the order in the call list.
    HRESULT STDMETHODCALLTYPE Close() override {
        calls.push_back("Close");
        return S_OK;
    }
    // Fails and keeps the records, so a test that wants an empty history needs a new object.
    HRESULT STDMETHODCALLTYPE Reset(ID3D12CommandAllocator *, ID3D12PipelineState *) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ClearState(ID3D12PipelineState *) override { return E_NOTIMPL; }
    // Just the first argument is kept: vertices per instance, not multiplied by the instance
    // count. Both draw methods push to the same vector, so its nth entry belongs to the nth draw
    // name in the call list.
    void STDMETHODCALLTYPE DrawInstanced(UINT vertices, UINT, UINT, UINT) override {
        draws.push_back(vertices);
        calls.push_back("DrawInstanced");
    }
    void STDMETHODCALLTYPE DrawIndexedInstanced(UINT indices, UINT, UINT, INT, UINT) override {
        draws.push_back(indices);
        calls.push_back("DrawIndexedInstanced");
    }
    // Leaves no trace, so a test can't tell from this object whether a dispatch happened.
    void STDMETHODCALLTYPE Dispatch(UINT, UINT, UINT) override {}
    void STDMETHODCALLTYPE CopyBufferRegion(ID3D12Resource *dst_buffer, UINT64 dst_offset,
                                            ID3D12Resource *src_buffer, UINT64 src_offset,
                                            UINT64 byte_count) override {
        buffer_copies.push_back({dst_buffer, dst_offset, src_buffer, src_offset, byte_count});
        calls.push_back("CopyBufferRegion");
    }
    // Both locations are dereferenced and must not be null. The destination offsets and the source
    // box are dropped, so copies that differ in those alone look the same.
    void STDMETHODCALLTYPE CopyTextureRegion(const D3D12_TEXTURE_COPY_LOCATION *dst, UINT dst_x, UINT dst_y,
                                             UINT dst_z, const D3D12_TEXTURE_COPY_LOCATION *src,
                                             const D3D12_BOX *src_box) override {
        texture_copies.push_back({*dst, *src});
        calls.push_back("CopyTextureRegion");
    }
    void STDMETHODCALLTYPE CopyResource(ID3D12Resource *destination, ID3D12Resource *source) override {
        resource_copies.push_back({destination, source});
        calls.push_back("CopyResource");
    }
    void STDMETHODCALLTYPE CopyTiles(ID3D12Resource *, const D3D12_TILED_RESOURCE_COORDINATE *,
                                     const D3D12_TILE_REGION_SIZE *, ID3D12Resource *, UINT64,
                                     D3D12_TILE_COPY_FLAGS) override {}
    void STDMETHODCALLTYPE ResolveSubresource(ID3D12Resource *, UINT, ID3D12Resource *, UINT,
                                              DXGI_FORMAT) override {}
    void STDMETHODCALLTYPE IASetPrimitiveTopology(D3D12_PRIMITIVE_TOPOLOGY) override {
        calls.push_back("IASetPrimitiveTopology");
    }
    // Replaces the earlier viewports instead of adding to them; a count of 0 leaves the vector
    // empty.
    void STDMETHODCALLTYPE RSSetViewports(UINT count, const D3D12_VIEWPORT *v) override {
        viewports.assign(v, v + count);
        calls.push_back("RSSetViewports");
    }
    void STDMETHODCALLTYPE RSSetScissorRects(UINT count, const D3D12_RECT *r) override {
        scissors.assign(r, r + count);
        calls.push_back("RSSetScissorRects");
    }
    void STDMETHODCALLTYPE OMSetBlendFactor(const FLOAT[4]) override { calls.push_back("OMSetBlendFactor"); }
    void STDMETHODCALLTYPE OMSetStencilRef(UINT) override { calls.push_back("OMSetStencilRef"); }
    void STDMETHODCALLTYPE SetPipelineState(ID3D12PipelineState *) override {
        calls.push_back("SetPipelineState");
    }
    // Barriers from separate calls are joined into one flat list, and the batch size is stored
    // beside it. Calls with 2 barriers and then 1 give three recorded barriers and batch sizes {2,
    // 1}, so the second call's barrier is at index 2.
    void STDMETHODCALLTYPE ResourceBarrier(UINT barrier_count,
                                           const D3D12_RESOURCE_BARRIER *barriers) override {
        for (UINT i = 0; i < barrier_count; ++i)
            barriers_recorded.push_back(barriers[i]);
        barrier_calls.push_back(barrier_count);
        calls.push_back("ResourceBarrier");
    }
    void STDMETHODCALLTYPE ExecuteBundle(ID3D12GraphicsCommandList *) override {}
    void STDMETHODCALLTYPE SetDescriptorHeaps(UINT, ID3D12DescriptorHeap *const *) override {}
    // Ignored, unlike the graphics root signature, whose call is logged by name.
    void STDMETHODCALLTYPE SetComputeRootSignature(ID3D12RootSignature *) override {}
    void STDMETHODCALLTYPE SetGraphicsRootSignature(ID3D12RootSignature *) override {
        calls.push_back("SetGraphicsRootSignature");
    }
    // The kind string tells compute from graphics, since both may use the same root index. No name
    // goes into the call list, so the order of a root argument relative to a draw can't be read
    // back.
    void STDMETHODCALLTYPE SetComputeRootDescriptorTable(UINT index, D3D12_GPU_DESCRIPTOR_HANDLE h) override {
        root_arguments.push_back({"compute table", index, h.ptr});
    }
    void STDMETHODCALLTYPE SetGraphicsRootDescriptorTable(UINT index,
                                                          D3D12_GPU_DESCRIPTOR_HANDLE h) override {
        root_arguments.push_back({"table", index, h.ptr});
    }
    void STDMETHODCALLTYPE SetComputeRoot32BitConstant(UINT, UINT, UINT) override {}
    void STDMETHODCALLTYPE SetGraphicsRoot32BitConstant(UINT, UINT, UINT) override {}
    void STDMETHODCALLTYPE SetComputeRoot32BitConstants(UINT, UINT, const void *, UINT) override {}
    void STDMETHODCALLTYPE SetGraphicsRoot32BitConstants(UINT, UINT, const void *, UINT) override {}
    // The GPU address goes into the same value field that holds the descriptor handle for tables;
    // the kind says how to read it.
    void STDMETHODCALLTYPE SetComputeRootConstantBufferView(UINT index,
                                                            D3D12_GPU_VIRTUAL_ADDRESS a) override {
        root_arguments.push_back({"compute cbv", index, a});
    }
    void STDMETHODCALLTYPE SetGraphicsRootConstantBufferView(UINT index,
                                                             D3D12_GPU_VIRTUAL_ADDRESS a) override {
        root_arguments.push_back({"cbv", index, a});
    }
    // Root shader resource and unordered access views are dropped on both the compute and graphics
    // side, so root_arguments lists tables and constant buffer views alone.
    void STDMETHODCALLTYPE SetComputeRootShaderResourceView(UINT, D3D12_GPU_VIRTUAL_ADDRESS) override {}
    void STDMETHODCALLTYPE SetGraphicsRootShaderResourceView(UINT, D3D12_GPU_VIRTUAL_ADDRESS) override {}
    void STDMETHODCALLTYPE SetComputeRootUnorderedAccessView(UINT, D3D12_GPU_VIRTUAL_ADDRESS) override {}
    void STDMETHODCALLTYPE SetGraphicsRootUnorderedAccessView(UINT, D3D12_GPU_VIRTUAL_ADDRESS) override {}
    // The name is logged but the view is not, so a test can check that a buffer was bound and
    // when, not which one.
    void STDMETHODCALLTYPE IASetIndexBuffer(const D3D12_INDEX_BUFFER_VIEW *) override {
        calls.push_back("IASetIndexBuffer");
    }
    void STDMETHODCALLTYPE IASetVertexBuffers(UINT, UINT, const D3D12_VERTEX_BUFFER_VIEW *) override {
        calls.push_back("IASetVertexBuffers");
    }
    void STDMETHODCALLTYPE SOSetTargets(UINT, UINT, const D3D12_STREAM_OUTPUT_BUFFER_VIEW *) override {}
    // Reads count separate handles, which is the layout callers use when the unnamed BOOL, the
    // single-range flag, is FALSE. The handles are copied, so the caller's array need not outlive
    // the call.
    void STDMETHODCALLTYPE OMSetRenderTargets(UINT count, const D3D12_CPU_DESCRIPTOR_HANDLE *handles, BOOL,
                                              const D3D12_CPU_DESCRIPTOR_HANDLE *depth) override {
        render_targets.assign(handles, handles + count);
        // A missing depth target is stored as 0, which is also the value before the first call.
        depth_stencil = depth ? depth->ptr : 0;
        calls.push_back("OMSetRenderTargets");
    }
    // Neither clear method stores its target or clear value; just the position among the other
    // calls can be checked.
    void STDMETHODCALLTYPE ClearDepthStencilView(D3D12_CPU_DESCRIPTOR_HANDLE, D3D12_CLEAR_FLAGS, FLOAT, UINT8,
                                                 UINT, const D3D12_RECT *) override {
        calls.push_back("ClearDepthStencilView");
    }
    void STDMETHODCALLTYPE ClearRenderTargetView(D3D12_CPU_DESCRIPTOR_HANDLE, const FLOAT[4], UINT,
                                                 const D3D12_RECT *) override {
        calls.push_back("ClearRenderTargetView");
    }
    void STDMETHODCALLTYPE ClearUnorderedAccessViewUint(D3D12_GPU_DESCRIPTOR_HANDLE,
                                                        D3D12_CPU_DESCRIPTOR_HANDLE, ID3D12Resource *,
                                                        const UINT[4], UINT, const D3D12_RECT *) override {}
    void STDMETHODCALLTYPE ClearUnorderedAccessViewFloat(D3D12_GPU_DESCRIPTOR_HANDLE,
                                                         D3D12_CPU_DESCRIPTOR_HANDLE, ID3D12Resource *,
                                                         const float[4], UINT, const D3D12_RECT *) override {}
    void STDMETHODCALLTYPE DiscardResource(ID3D12Resource *, const D3D12_DISCARD_REGION *) override {}
    void STDMETHODCALLTYPE BeginQuery(ID3D12QueryHeap *, D3D12_QUERY_TYPE, UINT) override {}
    void STDMETHODCALLTYPE EndQuery(ID3D12QueryHeap *, D3D12_QUERY_TYPE, UINT) override {}
    void STDMETHODCALLTYPE ResolveQueryData(ID3D12QueryHeap *, D3D12_QUERY_TYPE, UINT, UINT, ID3D12Resource *,
                                            UINT64) override {}
    void STDMETHODCALLTYPE SetPredication(ID3D12Resource *, UINT64, D3D12_PREDICATION_OP) override {}
    // Markers are logged while BeginEvent and EndEvent are not, so event scopes don't disturb an
    // expected call sequence.
    void STDMETHODCALLTYPE SetMarker(UINT, const void *, UINT) override { calls.push_back("SetMarker"); }
    void STDMETHODCALLTYPE BeginEvent(UINT, const void *, UINT) override {}
    void STDMETHODCALLTYPE EndEvent() override {}
    void STDMETHODCALLTYPE ExecuteIndirect(ID3D12CommandSignature *, UINT, ID3D12Resource *, UINT64,
                                           ID3D12Resource *, UINT64) override {}

    // Flat across calls; add up barrier_calls to find where a given call's barriers start.
    std::vector<D3D12_RESOURCE_BARRIER> barriers_recorded;
    std::vector<UINT> barrier_calls; // barriers per ResourceBarrier call
    std::vector<UINT> draws;         // vertices or indices per draw
    std::vector<BufferCopy> buffer_copies;
    std::vector<TextureCopy> texture_copies;
    std::vector<std::string> calls; // in order
    // Root arguments in order: {"cbv" | "table" | "compute cbv" | "compute table", index, value}.
    struct RootArgument {
        // A std::string, so tests compare the text and not a pointer to a literal.
        std::string kind;
        UINT index;
        // A descriptor handle's ptr for the table kinds, a GPU virtual address for the cbv kinds.
        UINT64 value;
    };
    std::vector<RootArgument> root_arguments;
    std::vector<std::pair<ID3D12Resource *, ID3D12Resource *>> resource_copies; // {destination, source}
    std::vector<D3D12_CPU_DESCRIPTOR_HANDLE> render_targets; // of the last OMSetRenderTargets
    SIZE_T depth_stencil = 0;
    std::vector<D3D12_VIEWPORT> viewports; // of the last RSSetViewports
    // Like the viewports, holds the rectangles of the latest call alone.
    std::vector<D3D12_RECT> scissors;
};

} // namespace tarrowen::test
