#pragma once

// Process-wide test hooks of the Direct3D 11 layer, all off by default: armed failures of named
// calls, a cap on the next device's feature level, device removal, scripted present results, and
// per-context call counts with an optional ordered log of calls and their key arguments.

#include "d3d11/d3d11.h"

namespace tarrowen::d3d11 {

// Every method of ID3D11DeviceContext, in declaration order.
#define ULM_D3D11_STAGE_CALLS(X, P)                                                                          \
    X(P##SetShader)                                                                                          \
    X(P##GetShader)                                                                                          \
    X(P##SetConstantBuffers)                                                                                 \
    X(P##GetConstantBuffers)                                                                                 \
    X(P##SetShaderResources) X(P##GetShaderResources) X(P##SetSamplers) X(P##GetSamplers)
#define ULM_D3D11_CONTEXT_CALLS(X)                                                                           \
    ULM_D3D11_STAGE_CALLS(X, VS)                                                                             \
    ULM_D3D11_STAGE_CALLS(X, HS)                                                                             \
    ULM_D3D11_STAGE_CALLS(X, DS)                                                                             \
    ULM_D3D11_STAGE_CALLS(X, GS)                                                                             \
    ULM_D3D11_STAGE_CALLS(X, PS)                                                                             \
    ULM_D3D11_STAGE_CALLS(X, CS)                                                                             \
    X(CSSetUnorderedAccessViews)                                                                             \
    X(CSGetUnorderedAccessViews)                                                                             \
    X(IASetInputLayout)                                                                                      \
    X(IAGetInputLayout)                                                                                      \
    X(IASetVertexBuffers)                                                                                    \
    X(IAGetVertexBuffers)                                                                                    \
    X(IASetIndexBuffer)                                                                                      \
    X(IAGetIndexBuffer)                                                                                      \
    X(IASetPrimitiveTopology)                                                                                \
    X(IAGetPrimitiveTopology)                                                                                \
    X(SOSetTargets)                                                                                          \
    X(SOGetTargets)                                                                                          \
    X(RSSetState)                                                                                            \
    X(RSGetState)                                                                                            \
    X(RSSetViewports)                                                                                        \
    X(RSGetViewports)                                                                                        \
    X(RSSetScissorRects)                                                                                     \
    X(RSGetScissorRects)                                                                                     \
    X(OMSetRenderTargets)                                                                                    \
    X(OMGetRenderTargets)                                                                                    \
    X(OMSetRenderTargetsAndUnorderedAccessViews)                                                             \
    X(OMGetRenderTargetsAndUnorderedAccessViews)                                                             \
    X(OMSetBlendState)                                                                                       \
    X(OMGetBlendState)                                                                                       \
    X(OMSetDepthStencilState)                                                                                \
    X(OMGetDepthStencilState)                                                                                \
    X(ClearRenderTargetView)                                                                                 \
    X(ClearDepthStencilView)                                                                                 \
    X(ClearUnorderedAccessViewUint)                                                                          \
    X(ClearUnorderedAccessViewFloat)                                                                         \
    X(Map)                                                                                                   \
    X(Unmap)                                                                                                 \
    X(UpdateSubresource)                                                                                     \
    X(CopyResource)                                                                                          \
    X(CopySubresourceRegion)                                                                                 \
    X(GenerateMips)                                                                                          \
    X(ResolveSubresource)                                                                                    \
    X(Begin)                                                                                                 \
    X(End)                                                                                                   \
    X(GetData)                                                                                               \
    X(Draw)                                                                                                  \
    X(DrawIndexed)                                                                                           \
    X(DrawInstanced)                                                                                         \
    X(DrawIndexedInstanced)                                                                                  \
    X(Dispatch)                                                                                              \
    X(ExecuteCommandList)                                                                                    \
    X(FinishCommandList)                                                                                     \
    X(ClearState)                                                                                            \
    X(Flush)

enum class ContextCall : u16 {
#define ULM_D3D11_CALL_ENUM(name) name,
    ULM_D3D11_CONTEXT_CALLS(ULM_D3D11_CALL_ENUM)
#undef ULM_D3D11_CALL_ENUM
        COUNT
};

// "VSSetShader", "Map" ...
const char *context_call_name(ContextCall call);

// One logged call. The key arguments, by method: stage binds and gets (start slot, count, first
// object); IASetVertexBuffers (start, count, first buffer, first offset); IASetIndexBuffer (buffer,
// format, offset); OMSetRenderTargets (count, first view, depth view); clears (view, flags or the
// first value's bits); Map (resource, subresource, map type, flags); Unmap, UpdateSubresource,
// GenerateMips (resource or view, subresource); copies (destination, source, their subresources);
// Begin, End, GetData (query, flags); draws and Dispatch (their counts); state setters (the
// object, the reference or sample mask); other calls none.
struct CallRecord {
    ContextCall call;
    u32 argument_count;
    u64 arguments[4];
};

// How often `context` was called by method since it was made or the counts were reset.
u32 call_count(ID3D11DeviceContext *context, ContextCall call);
void reset_call_counts(ID3D11DeviceContext *context);
// Pipelines the context has set on its Direct3D 12 lists since the counts were reset.
u32 pipeline_set_count(ID3D11DeviceContext *context);
// Starts (and empties) or stops the ordered log of `context`'s calls.
void log_calls(ID3D11DeviceContext *context, bool on);
// The calls logged so far; *records stays valid until the next call on the context.
u32 call_log(ID3D11DeviceContext *context, const CallRecord **records);

// The next calls of the method `name` fail with `result`: `times` of them, after `after` calls
// that still succeed. A failed creation makes no object. Names: "D3D11CreateDevice", the device's
// Create methods ("CreateBuffer", "CreateTexture2D", "CreateShaderResourceView", "CreateQuery" ...),
// "CreateSwapChain", the context's "Map" and "GetData", and the swap chain's "Present",
// "GetBuffer", "ResizeBuffers", "ResizeTarget", "SetFullscreenState", "GetFullscreenState",
// "GetDesc" and "GetContainingOutput".
void fail_calls(const char *name, HRESULT result, u32 times = 1, u32 after = 0);
// The next device made reaches no level above `level`.
void cap_next_feature_level(D3D_FEATURE_LEVEL level);
// From now on `device` is removed: GetDeviceRemovedReason answers `reason`; Present, GetData,
// Map and creations answer DXGI_ERROR_DEVICE_REMOVED.
void remove_device(ID3D11Device *device, HRESULT reason);
// The next `count` Presents of any swap chain return these results in turn, presenting nothing.
void script_present_results(const HRESULT *results, u32 count);
// Everything above back to off (call counts stay with their contexts).
void reset_test_hooks();

// What a debug device's info queue was told.
bool info_queue_denies(ID3D11InfoQueue *queue, D3D11_MESSAGE_ID id);

// The layer's side of the hooks.
HRESULT armed_failure(const char *name);
D3D_FEATURE_LEVEL take_feature_level_cap(); // 0 when none is set
bool next_scripted_present(HRESULT &result);

} // namespace tarrowen::d3d11
