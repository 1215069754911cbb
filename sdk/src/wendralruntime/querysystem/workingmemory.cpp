/*
 * Lends a fixed set of scratch buffers to queries and draws their bytes from one private heap with
 * a limit. A buffer is taken, grown as needed and given back; its memory and its count of blank
 * leading bytes stay in the slot for the next taker. When the heap refuses a growth, the memory of
 * idle slots is given up before the request fails. The query contexts made here on demand can hold
 * buffers too, so they are deleted while the slots and the heap still exist.
 */
#include "wendralruntime/querysystem/workingmemory.h"

#include "wendralruntime/abstractgraph/abstractgraphcellfilter.h"
#include "wendralruntime/channel/channelarraycomputer.h"
#include "wendralruntime/dynamicnavmesh/dynamicnavmeshcontext.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/queries/utils/astartraversalcontext.h"
#include "wendralruntime/queries/utils/pathclampercontext.h"
#include "wendralruntime/queries/utils/pathrefinercontext.h"
#include "wendralruntime/queries/utils/spatializedpointcollectorcontext.h"
#include "wendralruntime/querysystem/querydynamicoutput.h"

#include <cstring>

namespace Ostra {

WorkingMemory::WorkingMemory(u32 memoryLimit, u32 granularity) : m_granularity(granularity) {
    CreateHeap(memoryLimit);
}

WorkingMemory::~WorkingMemory() {
    ReleaseQueryContexts();
    for (Buffer &buffer : m_buffers) {
        FreeBuffer(buffer);
        buffer.m_inUse = 0;
    }
    if (m_heap) {
        m_heap->Release();
        m_heap = nullptr;
    }
    SetCachedQueryOutput(nullptr);
}

// Without a global heap m_heap stays null, and ResizeBuffer then refuses every request.
void WorkingMemory::CreateHeap(u32 limit) {
    MemoryHeap *global = MemoryHeap::GetGlobalHeap();
    if (!global) return;
    MemoryHeap::HeapDesc desc;
    desc.flags = 0;
    desc.minAlignment = 16;
    desc.granularity = 16384;
    desc.reserve = 16384;
    m_heap = global->CreateHeap("WorkingMemoryHeap", desc);
    SetMemoryLimit(limit);
}

void WorkingMemory::SetMemoryLimit(u32 limit) {
    if (!m_heap) return;
    m_memoryLimit = limit;
    m_heap->SetLimit(limit);
    m_heap->SetLimitHandler(&m_limitHandler);
}

// A new granularity applies to later growths only; buffers keep the size they have. Where the
// constructor found no global heap, this call tries again to make the private one.
void WorkingMemory::Configure(u32 limit, u32 granularity) {
    m_granularity = granularity;
    if (!m_heap)
        CreateHeap(limit);
    else
        SetMemoryLimit(limit);
}

// With slot 0 blank and slot 2 free but not blank, this takes 2. If 0 is the only free slot, the
// fallback takes it and its blank count is lost.
u32 WorkingMemory::TakeFreeBuffer() {
    // A holder that does not read blank bytes leaves the blank buffers to those that do.
    for (u32 i = 0; i < BufferCount; ++i) {
        Buffer &buffer = m_buffers[i];
        if (!buffer.m_inUse && buffer.m_blankBytes == 0) {
            buffer.m_inUse = 1;
            return i;
        }
    }
    u32 blankBytes;
    return TakeFreeBuffer(blankBytes);
}

u32 WorkingMemory::TakeFreeBuffer(u32 &blankBytes) {
    blankBytes = 0;
    u32 taken = InvalidBufferIndex;
    for (u32 i = 0; i < BufferCount; ++i) {
        const Buffer &buffer = m_buffers[i];
        if (buffer.m_inUse) continue;
        if (taken == InvalidBufferIndex) taken = i;
        // The first blank one, else the first free one.
        if (buffer.m_blankBytes != 0) {
            taken = i;
            break;
        }
    }
    if (taken == InvalidBufferIndex) return InvalidBufferIndex;
    Buffer &buffer = m_buffers[taken];
    buffer.m_inUse = 1;
    blankBytes = buffer.m_blankBytes;
    buffer.m_blankBytes = 0; // the new holder may write anywhere
    return taken;
}

void WorkingMemory::GiveBackBuffer(u32 index, u32 blankBytes) {
    if (index >= BufferCount) return;
    Buffer &buffer = m_buffers[index];
    buffer.m_inUse = 0;
    // Clamped so that the next taker is never promised blank bytes beyond the end of the buffer.
    buffer.m_blankBytes = blankBytes < buffer.m_size ? blankBytes : buffer.m_size;
}

void *WorkingMemory::ResizeBuffer(u32 index, u32 minimumSize) {
    if (index >= BufferCount || !m_heap) return nullptr;
    Buffer &buffer = m_buffers[index];
    // Computed in 64 bits so the sum cannot wrap. With steps of 5120, an empty buffer and a
    // minimum of 12000, the first step gives 5120, the missing 6880 round up to two more steps,
    // and the result is 15360.
    u64 size = u64(buffer.m_size) + m_granularity;
    if (size < minimumSize && m_granularity != 0)
        size += (u64(minimumSize) - size + m_granularity - 1) / m_granularity * m_granularity;
    // The second test catches a granularity of 0, with which the size cannot grow to the minimum.
    if (size > 0xFFFFFFFFu || size < minimumSize) return nullptr;
    void *memory = m_heap->Alloc(uptr(size));
    if (!memory) {
        // The buffer being resized must be marked taken: otherwise this frees its old memory too,
        // which GrowBufferKeepingContent still reads afterwards.
        ReleaseUnusedBuffers();
        memory = m_heap->Alloc(uptr(size));
        if (!memory) return nullptr;
    }
    buffer.m_memory = memory;
    buffer.m_size = u32(size);
    buffer.m_blankBytes = 0;
    return memory;
}

void *WorkingMemory::GrowBufferKeepingContent(u32 index, u32 minimumSize, u32 keptBytes) {
    // Read before the resize, which overwrites the slot's pointer. Both blocks exist until the
    // copy is done, so going from 5120 to 10240 bytes needs room for 15360 under the limit.
    // keptBytes must not exceed the old size.
    void *old = index < BufferCount ? m_buffers[index].m_memory : nullptr;
    void *grown = ResizeBuffer(index, minimumSize);
    if (!grown) return nullptr;
    if (old) {
        std::memcpy(grown, old, keptBytes);
        MemoryHeap::GetGlobalHeap()->Free(old);
    }
    return grown;
}

// Each pointer is tested on its own, so a repeated call makes only the contexts still absent.
bool WorkingMemory::CreatePathFinderContexts() {
    if (!m_astarContext) m_astarContext = new AStarTraversalContext();
    if (!m_clamperContext) m_clamperContext = new PathClamperContext();
    if (!m_cellFilter) m_cellFilter = new AbstractGraphCellFilter();
    if (!m_refinerContext) m_refinerContext = new PathRefinerContext();
    return m_astarContext && m_clamperContext && m_cellFilter && m_refinerContext;
}

void WorkingMemory::ReleaseQueryContexts() {
    delete m_dynamicNavMeshContext; // its raw edges hold a buffer
    m_dynamicNavMeshContext = nullptr;
    // First: its channel paths use the clamper.
    delete m_channelContext;
    m_channelContext = nullptr;
    delete m_astarContext;
    m_astarContext = nullptr;
    delete m_clamperContext;
    m_clamperContext = nullptr;
    delete m_refinerContext;
    m_refinerContext = nullptr;
    delete m_cellFilter;
    m_cellFilter = nullptr;
    delete m_spatializedPointCollectorContext;
    m_spatializedPointCollectorContext = nullptr;
}

// Leaves m_inUse to the caller. The next taker finds null memory and size 0 and has to resize
// before writing.
void WorkingMemory::FreeBuffer(Buffer &buffer) {
    if (buffer.m_memory) MemoryHeap::GetGlobalHeap()->Free(buffer.m_memory);
    buffer.m_memory = nullptr;
    buffer.m_size = 0;
    buffer.m_blankBytes = 0;
}

// This also drops the blank counts, so a later holder has to fill its table again.
void WorkingMemory::ReleaseUnusedBuffers() {
    for (Buffer &buffer : m_buffers)
        if (!buffer.m_inUse) FreeBuffer(buffer);
}

void WorkingMemory::ReleaseAllBuffers() {
    for (Buffer &buffer : m_buffers) {
        if (buffer.m_inUse) {
            OSTRA_LOG_ERROR("all the queries must has realeased their working memory");
            continue;
        }
        FreeBuffer(buffer);
    }
}

void WorkingMemory::CheckAllBuffersReleased() const {
    for (const Buffer &buffer : m_buffers)
        if (buffer.m_inUse) {
            OSTRA_LOG_ERROR("all the queries must has realeased their working memory");
            return;
        }
}

u32 WorkingMemory::GetTotalBufferSize() const {
    if (!m_heap) return 0;
    u32 total = 0;
    for (const Buffer &buffer : m_buffers)
        total += buffer.m_size;
    return total;
}

void WorkingMemory::SetCachedQueryOutput(QueryDynamicOutput *output) {
    // Referenced before the old one is released, so that passing the output already cached cannot
    // drop its last reference. Null just empties the cache.
    if (output) output->AddRef();
    QueryDynamicOutput *old = m_cachedQueryOutput;
    m_cachedQueryOutput = output;
    if (old) old->Release();
}

// The pointer stays owned here: ReleaseQueryContexts deletes it, so callers must not. The two
// methods below work the same way.
ChannelArrayComputer *WorkingMemory::CreateChannelContext() {
    if (!m_channelContext) m_channelContext = new ChannelArrayComputer();
    return m_channelContext;
}

DynamicNavMeshContext *WorkingMemory::CreateDynamicNavMeshContext() {
    if (!m_dynamicNavMeshContext) m_dynamicNavMeshContext = new DynamicNavMeshContext();
    return m_dynamicNavMeshContext;
}

SpatializedPointCollectorContext *WorkingMemory::CreateSpatializedPointCollectorContext() {
    if (!m_spatializedPointCollectorContext)
        m_spatializedPointCollectorContext = new SpatializedPointCollectorContext();
    return m_spatializedPointCollectorContext;
}

} // namespace Ostra
