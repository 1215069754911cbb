/*
 * Lets a test see the order in which queues are used: executions, fence signals and waits are
 * written to a log and then forwarded to a real queue. Queues that share one log leave their
 * entries in a single call order, so a wait on one can be compared with a signal on another.
 * Timestamp, clock and description queries are forwarded without an entry, while tile mappings,
 * markers and events end here with empty bodies.
 */
#pragma once

#include "fake_device_child.h"

#include <string>
#include <vector>

namespace tarrowen::test {

// A command queue that passes every call on to a real queue and notes, in one log shared by the
// queues it stands in for, the executions, signals and waits: "<name> execute <n>", "<name> signal",
// "<name> wait".
struct RecordingQueue final : FakeDeviceChild<ID3D12CommandQueue> {
    RecordingQueue(ID3D12CommandQueue *real, const char *name, std::vector<std::string> &log)
        : real(real), name(name), log(&log) {}

    void STDMETHODCALLTYPE UpdateTileMappings(ID3D12Resource *, UINT, const D3D12_TILED_RESOURCE_COORDINATE *,
                                              const D3D12_TILE_REGION_SIZE *, UINT,
                                              const D3D12_TILE_RANGE_FLAGS *, UINT *, UINT *,
                                              D3D12_TILE_MAPPING_FLAGS) override {}
    void STDMETHODCALLTYPE CopyTileMappings(ID3D12Resource *, const D3D12_TILED_RESOURCE_COORDINATE *,
                                            ID3D12Resource *, const D3D12_TILED_RESOURCE_COORDINATE *,
                                            const D3D12_TILE_REGION_SIZE *,
                                            D3D12_TILE_MAPPING_FLAGS) override {}
    void STDMETHODCALLTYPE ExecuteCommandLists(UINT count, ID3D12CommandList *const *lists) override {
        // Logged before the count is checked, so an empty execution still shows up as "<name>
        // execute 0".
        log->push_back(std::string(name) + " execute " + std::to_string(count));
        // The real queue sees a call only when there is at least one list.
        if (count) real->ExecuteCommandLists(count, lists);
    }
    void STDMETHODCALLTYPE SetMarker(UINT, const void *, UINT) override {}
    void STDMETHODCALLTYPE BeginEvent(UINT, const void *, UINT) override {}
    void STDMETHODCALLTYPE EndEvent() override {}
    HRESULT STDMETHODCALLTYPE Signal(ID3D12Fence *fence, UINT64 value) override {
        // The entry is made before the call, so it stands even when the real queue returns a
        // failure, which goes back to the caller unchanged.
        log->push_back(std::string(name) + " signal");
        return real->Signal(fence, value);
    }
    HRESULT STDMETHODCALLTYPE Wait(ID3D12Fence *fence, UINT64 value) override {
        log->push_back(std::string(name) + " wait");
        return real->Wait(fence, value);
    }
    HRESULT STDMETHODCALLTYPE GetTimestampFrequency(UINT64 *frequency) override {
        return real->GetTimestampFrequency(frequency);
    }
    HRESULT STDMETHODCALLTYPE GetClockCalibration(UINT64 *gpu, UINT64 *cpu) override {
        return real->GetClockCalibration(gpu, cpu);
    }
    D3D12_COMMAND_QUEUE_DESC *STDMETHODCALLTYPE GetDesc(D3D12_COMMAND_QUEUE_DESC *out) override {
        return real->GetDesc(out);
    }

    // None of the three pointers is owned: the real queue, the name's characters and the log must
    // outlive this object. Appending to the log takes no lock, so queues sharing it must not be
    // used from two threads at once.
    ID3D12CommandQueue *real;
    const char *name;
    std::vector<std::string> *log;
};

} // namespace tarrowen::test
