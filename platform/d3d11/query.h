#pragma once

#include "d3d11/child.h"

namespace tarrowen::d3d11 {

// An asynchronous query. Event queries complete with the submission they were ended in;
// timestamp and occlusion queries also write into a query heap of their own, resolved into a
// readback buffer at End. Timestamp-disjoint queries answer the queue's frequency, never disjoint.
class Query final : public Child<ID3D11Predicate> {
public:
    Query(ID3D11Device *device, const D3D11_QUERY_DESC &desc) : Child(device), desc(desc) {}
    ~Query() override;

    UINT STDMETHODCALLTYPE GetDataSize() override;
    void STDMETHODCALLTYPE GetDesc(D3D11_QUERY_DESC *out) override {
        if (out) *out = desc;
    }

    enum State : u8 { FRESH, BUILDING, ENDED };

    D3D11_QUERY_DESC desc;
    State state = FRESH;
    u64 serial = 0; // the submission that ends it
    ID3D12QueryHeap *heap = nullptr;
    ID3D12Resource *readback = nullptr;

private:
    bool answers(REFIID iid) const override {
        return is(iid, IID_ID3D11Asynchronous) || is(iid, IID_ID3D11Query) ||
               (is(iid, IID_ID3D11Predicate) && desc.Query == D3D11_QUERY_OCCLUSION_PREDICATE);
    }
};

// Every ID3D11Asynchronous the layer hands out is a Query.
inline Query *query_of(ID3D11Asynchronous *async) {
    return static_cast<Query *>(static_cast<ID3D11Predicate *>(static_cast<ID3D11Query *>(async)));
}

} // namespace tarrowen::d3d11
