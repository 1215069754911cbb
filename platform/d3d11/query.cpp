/*
 * Creates and destroys query objects and reports their result sizes. Creation accepts five kinds:
 * timestamp and occlusion queries get a one-entry query heap and a readback buffer for a single
 * result, while event and timestamp-disjoint queries need neither. Destruction passes both objects
 * to the immediate context with the serial of the submission that ends the query.
 */
#include "d3d11/query.h"

#include "d3d11/device.h"
#include "d3d11/driver_call.h"

namespace tarrowen::d3d11 {

// Also runs when creation fails halfway, so the heap may exist without the buffer; hence the
// separate null tests. The context is locked around retiring because the immediate context is
// shared.
Query::~Query() {
    Context &context = device_of(_device)->immediate();
    context.lock();
    if (heap) context.retire(heap, serial);
    if (readback) context.retire(readback, serial);
    context.unlock();
}

UINT Query::GetDataSize() {
    switch (desc.Query) {
    case D3D11_QUERY_EVENT:
    case D3D11_QUERY_OCCLUSION_PREDICATE:
        return sizeof(BOOL);
    case D3D11_QUERY_OCCLUSION:
    case D3D11_QUERY_TIMESTAMP:
        return sizeof(UINT64);
    case D3D11_QUERY_TIMESTAMP_DISJOINT:
        return sizeof(D3D11_QUERY_DATA_TIMESTAMP_DISJOINT);
    default:
        return 0;
    }
}

HRESULT Device::CreateQuery(const D3D11_QUERY_DESC *desc, ID3D11Query **query) {
    if (query) *query = nullptr;
    const HRESULT hr = check_call("CreateQuery");
    if (FAILED(hr)) return hr;
    if (!desc || desc->MiscFlags) return E_INVALIDARG;
    const D3D11_QUERY kind = desc->Query;
    if (kind != D3D11_QUERY_EVENT && kind != D3D11_QUERY_OCCLUSION && kind != D3D11_QUERY_TIMESTAMP &&
        kind != D3D11_QUERY_TIMESTAMP_DISJOINT && kind != D3D11_QUERY_OCCLUSION_PREDICATE)
        return E_INVALIDARG;
    Query *made = Query::create<Query>(static_cast<ID3D11Device *>(this), *desc);
    if (!made) return E_OUTOFMEMORY;
    // Both occlusion kinds use the same heap type, as a Direct3D 12 occlusion heap serves counting
    // and binary queries alike; either result takes one UINT64.
    if (kind == D3D11_QUERY_TIMESTAMP || kind == D3D11_QUERY_OCCLUSION ||
        kind == D3D11_QUERY_OCCLUSION_PREDICATE) {
        DriverCall call;
        D3D12_QUERY_HEAP_DESC heap = {};
        heap.Type =
            kind == D3D11_QUERY_TIMESTAMP ? D3D12_QUERY_HEAP_TYPE_TIMESTAMP : D3D12_QUERY_HEAP_TYPE_OCCLUSION;
        heap.Count = 1;
        D3D12_HEAP_PROPERTIES properties = {};
        properties.Type = D3D12_HEAP_TYPE_READBACK;
        D3D12_RESOURCE_DESC buffer = {};
        buffer.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
        buffer.Width = sizeof(UINT64);
        buffer.Height = 1;
        buffer.DepthOrArraySize = 1;
        buffer.MipLevels = 1;
        buffer.SampleDesc = {1, 0};
        buffer.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
        HRESULT made_hr =
            _d3d12->CreateQueryHeap(&heap, IID_ID3D12QueryHeap, reinterpret_cast<void **>(&made->heap));
        if (SUCCEEDED(made_hr))
            made_hr = _d3d12->CreateCommittedResource(
                &properties, D3D12_HEAP_FLAG_NONE, &buffer, D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
                IID_ID3D12Resource, reinterpret_cast<void **>(&made->readback));
        if (FAILED(made_hr)) {
            made->Release();
            return made_hr;
        }
    }
    // A null output pointer asks for a check only, so the finished query is dropped and S_FALSE
    // reports success without an object.
    if (!query) {
        made->Release();
        return S_FALSE;
    }
    *query = made;
    return S_OK;
}

} // namespace tarrowen::d3d11
