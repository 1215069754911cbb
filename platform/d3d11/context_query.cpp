/*
 * Records queries into the command list and reads their results back once the GPU has passed them.
 * A query goes from BUILDING in Begin to ENDED in End, which stamps it with the current serial;
 * GetData compares that serial with the completed one. Command list and serial are touched between
 * lock and unlock.
 */
#include "d3d11/context.h"

#include "d3d11/device.h"
#include "d3d11/driver_call.h"
#include "d3d11/query.h"

#include <cstring>

namespace tarrowen::d3d11 {

void Context::Begin(ID3D11Asynchronous *async) {
    count(ContextCall::Begin, reinterpret_cast<uintptr_t>(async), 0, 0, 0, 1);
    if (!async) return;
    Query *q = query_of(async);
    // Events and timestamps have no beginning.
    if (q->desc.Query == D3D11_QUERY_EVENT || q->desc.Query == D3D11_QUERY_TIMESTAMP || deferred_begin(async))
        return;
    lock();
    // A query without a heap records nothing and only changes state. Timestamps have returned
    // above, so the type here is occlusion.
    if (q->heap) {
        RecordCall call;
        list()->BeginQuery(q->heap, D3D12_QUERY_TYPE_OCCLUSION, 0);
    }
    q->state = Query::BUILDING;
    unlock();
}

void Context::End(ID3D11Asynchronous *async) {
    count(ContextCall::End, reinterpret_cast<uintptr_t>(async), 0, 0, 0, 1);
    if (!async) return;
    if (deferred_end(async)) return;
    Query *q = query_of(async);
    const D3D11_QUERY kind = q->desc.Query;
    // Events and timestamps need no Begin. Other kinds must be BUILDING, so a second End in a row
    // does nothing.
    const bool begun =
        kind == D3D11_QUERY_EVENT || kind == D3D11_QUERY_TIMESTAMP || q->state == Query::BUILDING;
    if (!begun) return;
    lock();
    if (q->heap) {
        RecordCall call;
        const D3D12_QUERY_TYPE type =
            kind == D3D11_QUERY_TIMESTAMP ? D3D12_QUERY_TYPE_TIMESTAMP : D3D12_QUERY_TYPE_OCCLUSION;
        list()->EndQuery(q->heap, type, 0);
        // The resolve follows EndQuery in the same list, so the value is in the readback buffer
        // once this serial completes.
        list()->ResolveQueryData(q->heap, type, 0, 1, q->readback, 0);
    }
    q->serial = _serial;
    q->state = Query::ENDED;
    _serial_referenced = true;
    unlock();
}

HRESULT Context::GetData(ID3D11Asynchronous *async, void *data, UINT size, UINT flags) {
    count(ContextCall::GetData, reinterpret_cast<uintptr_t>(async), flags, 0, 0, 2);
    if (!_immediate) return DXGI_ERROR_INVALID_CALL;
    if (!async || (flags & ~UINT(D3D11_ASYNC_GETDATA_DONOTFLUSH))) return E_INVALIDARG;
    HRESULT hr = _device.check_call("GetData");
    if (FAILED(hr)) return hr;
    Query *q = query_of(async);
    // Null data is allowed and only asks whether the query is done. Otherwise the size must match
    // exactly, as the copies below write the full result.
    if (data && size != q->GetDataSize()) return E_INVALIDARG;
    if (q->state != Query::ENDED) return DXGI_ERROR_INVALID_CALL;
    lock();
    // A serial not below _serial belongs to work not yet submitted; without a flush, a caller
    // polling in a loop could wait forever. A query ended at serial 7 is done once _serial is
    // above 7 and completed() is at least 7.
    if (q->serial >= _serial && !(flags & D3D11_ASYNC_GETDATA_DONOTFLUSH)) flush();
    const bool done = q->serial < _serial && completed() >= q->serial;
    unlock();
    if (!done) return S_FALSE;
    if (!data) return S_OK;
    switch (q->desc.Query) {
    case D3D11_QUERY_EVENT: {
        const BOOL signalled = TRUE;
        memcpy(data, &signalled, sizeof signalled);
        break;
    }
    case D3D11_QUERY_TIMESTAMP_DISJOINT: {
        D3D11_QUERY_DATA_TIMESTAMP_DISJOINT result = {0, FALSE};
        _device.queue()->GetTimestampFrequency(&result.Frequency);
        memcpy(data, &result, sizeof result);
        break;
    }
    default: {
        UINT64 value = 0;
        void *mapped = nullptr;
        const D3D12_RANGE range = {0, sizeof(UINT64)};
        if (SUCCEEDED(q->readback->Map(0, &range, &mapped))) {
            memcpy(&value, mapped, sizeof value);
            // An empty written range tells Direct3D 12 that the CPU changed nothing in the buffer.
            const D3D12_RANGE nothing = {0, 0};
            q->readback->Unmap(0, &nothing);
        }
        if (q->desc.Query == D3D11_QUERY_OCCLUSION_PREDICATE) {
            // The predicate reduces the sample count to a BOOL: 37 samples give TRUE, 0 gives
            // FALSE.
            const BOOL visible = value != 0;
            memcpy(data, &visible, sizeof visible);
        } else {
            memcpy(data, &value, sizeof value);
        }
        break;
    }
    }
    return S_OK;
}

} // namespace tarrowen::d3d11
