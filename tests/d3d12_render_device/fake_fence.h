/*
 * Gives tests a fence without a GPU: they set the completed value directly or through Signal, and
 * code under test polls it with GetCompletedValue, which counts each read.
 */
#pragma once

#include "d3d12/d3d12.h"

namespace tarrowen::test {

// A fence whose completed value the test sets; Signal from a queue is not needed by the rings.
struct FakeFence final : ID3D12Fence {
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    // Never deletes the object, so a fence may live on the stack.
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, UINT *, void *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, UINT, const void *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown *) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetName(const WCHAR *) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetDevice(REFIID, void **) override { return E_NOTIMPL; }
    UINT64 STDMETHODCALLTYPE GetCompletedValue() override {
        ++reads;
        return completed;
    }
    // Fails without touching the event, so code under test has to poll and can't wait on it.
    HRESULT STDMETHODCALLTYPE SetEventOnCompletion(UINT64, HANDLE) override { return E_NOTIMPL; }
    // Completes at once and stores the value as given, even a lower one.
    HRESULT STDMETHODCALLTYPE Signal(UINT64 value) override {
        completed = value;
        return S_OK;
    }

    UINT64 completed = 0;
    int reads = 0;
};

} // namespace tarrowen::test
