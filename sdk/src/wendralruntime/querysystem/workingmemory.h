#pragma once

#include "wendralruntime/memory/memoryheap.h"

namespace Ostra {

class AStarTraversalContext;
class AbstractGraphCellFilter;
class ChannelArrayComputer;
struct DynamicNavMeshContext;
class PathClamperContext;
class PathRefinerContext;
class QueryDynamicOutput;
class SpatializedPointCollectorContext;

// Scratch memory of the queries run by one owner (a database's blocking queries, a queue's
// thread): a fixed set of growable byte buffers that queries take, grow and give back, all drawn
// from one private heap whose limit refuses every request beyond it. One thread at a time.
class WorkingMemory {
public:
    static constexpr u32 BufferCount = 13;
    static constexpr u32 InvalidBufferIndex = 0xFFFFFFFF;
    static constexpr u32 DefaultMemoryLimit = 4194304;
    static constexpr u32 DefaultGranularity = 5120;

    struct Buffer {
        void *m_memory = nullptr;
        u32 m_size = 0;
        u8 m_inUse = 0;
        // The leading bytes its last holder left at 0xFF; 0 once anyone takes it.
        u32 m_blankBytes = 0;
    };

    WorkingMemory(u32 memoryLimit = DefaultMemoryLimit, u32 granularity = DefaultGranularity);
    ~WorkingMemory();
    WorkingMemory(const WorkingMemory &) = delete;
    WorkingMemory &operator=(const WorkingMemory &) = delete;

    void SetMemoryLimit(u32 limit);
    void Configure(u32 limit, u32 granularity);

    // The first free buffer, now taken, passing over those left blank while others are free;
    // InvalidBufferIndex when all are taken.
    u32 TakeFreeBuffer();
    // The same, preferring the first buffer left blank, with how many leading bytes the last
    // holder left at 0xFF (0 when unknown): a holder that needs them so need not fill them again.
    u32 TakeFreeBuffer(u32 &blankBytes);
    // Marks a taken buffer free again; its memory stays for the next taker. blankBytes: how many
    // leading bytes the holder leaves at 0xFF, for the next TakeFreeBuffer.
    void GiveBackBuffer(u32 index, u32 blankBytes = 0);
    // Gives the buffer at least minimumSize bytes, growing by whole granularity steps (at least
    // one). The old memory is neither copied nor freed: the holder does both. Null when the heap
    // refuses even after the unused buffers were freed; the buffer is then unchanged.
    void *ResizeBuffer(u32 index, u32 minimumSize);
    // ResizeBuffer for holders that keep their content: the first keptBytes move to the new memory
    // and the old memory is freed. Null, the buffer unchanged, when it cannot grow.
    void *GrowBufferKeepingContent(u32 index, u32 minimumSize, u32 keptBytes);
    void ReleaseUnusedBuffers();
    // Frees every buffer. A buffer still taken is a caller's fault: it is reported and kept, since
    // its holder still writes into it.
    void ReleaseAllBuffers();
    u32 GetTotalBufferSize() const;
    // Reports once when a buffer is still taken; changes nothing.
    void CheckAllBuffersReleased() const;

    MemoryHeap *GetHeap() const { return m_heap; }
    // The heap's byte limit; 0 without a heap.
    u32 GetMemoryLimit() const { return m_heap ? m_memoryLimit : 0; }
    u32 GetGranularity() const { return m_granularity; }
    const Buffer &GetBuffer(u32 index) const { return m_buffers[index]; }
    void *GetBufferMemory(u32 index) const { return m_buffers[index].m_memory; }
    u32 GetBufferSize(u32 index) const { return m_buffers[index].m_size; }

    // An output block kept for its user across queries; released with the working memory.
    void SetCachedQueryOutput(QueryDynamicOutput *output);
    QueryDynamicOutput *GetCachedQueryOutput() const { return m_cachedQueryOutput; }

    // The path finders' contexts, made on first use and kept until the working memory goes. False
    // when one cannot be allocated.
    bool CreatePathFinderContexts();
    AStarTraversalContext *GetAStarTraversalContext() const { return m_astarContext; }
    PathClamperContext *GetPathClamperContext() const { return m_clamperContext; }
    PathRefinerContext *GetPathRefinerContext() const { return m_refinerContext; }
    AbstractGraphCellFilter *GetPathCellFilter() const { return m_cellFilter; }

    // The channel computation's context with the default configuration, made on first use and kept
    // until the working memory goes; null when it cannot be allocated.
    ChannelArrayComputer *CreateChannelContext();
    ChannelArrayComputer *GetChannelContext() const { return m_channelContext; }

    // The collectors' walk state, made on first use and kept until the working memory goes; null
    // when it cannot be allocated.
    SpatializedPointCollectorContext *CreateSpatializedPointCollectorContext();
    SpatializedPointCollectorContext *GetSpatializedPointCollectorContext() const {
        return m_spatializedPointCollectorContext;
    }

    // The floor rebuild's state between its steps, made on first use and kept until the working
    // memory goes; null when it cannot be allocated.
    DynamicNavMeshContext *CreateDynamicNavMeshContext();
    DynamicNavMeshContext *GetDynamicNavMeshContext() const { return m_dynamicNavMeshContext; }

private:
    // Refuses every growth beyond the limit.
    class LimitHandler final : public HeapLimitHandler {
    public:
        bool OnLimitExceeded(MemoryHeap *, uptr) override { return false; }
    };

    void CreateHeap(u32 limit);
    void FreeBuffer(Buffer &buffer);
    // Each context gives its buffers back before the buffers go.
    void ReleaseQueryContexts();

    MemoryHeap *m_heap = nullptr;
    u32 m_memoryLimit = 0;
    LimitHandler m_limitHandler;
    u32 m_granularity;
    Buffer m_buffers[BufferCount];
    QueryDynamicOutput *m_cachedQueryOutput = nullptr;
    AStarTraversalContext *m_astarContext = nullptr;
    PathClamperContext *m_clamperContext = nullptr;
    PathRefinerContext *m_refinerContext = nullptr;
    AbstractGraphCellFilter *m_cellFilter = nullptr;
    SpatializedPointCollectorContext *m_spatializedPointCollectorContext = nullptr;
    ChannelArrayComputer *m_channelContext = nullptr;
    DynamicNavMeshContext *m_dynamicNavMeshContext = nullptr;
};

} // namespace Ostra
