#pragma once

#include "fake_device_child.h"

namespace tarrowen::test {

// A fence whose completed value the test sets; Signal from a queue is not needed by the rings.
struct FakeFence final : FakeDeviceChild<ID3D12Fence> {
    UINT64 STDMETHODCALLTYPE GetCompletedValue() override {
        ++reads;
        return completed;
    }
    HRESULT STDMETHODCALLTYPE SetEventOnCompletion(UINT64, HANDLE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Signal(UINT64 value) override {
        completed = value;
        return S_OK;
    }

    UINT64 completed = 0;
    int reads = 0;
};

} // namespace tarrowen::test
