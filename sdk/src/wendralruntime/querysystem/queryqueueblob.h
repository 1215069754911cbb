#pragma once

#include "wendralruntime/blob/blobbuilder.h"
#include "wendralruntime/blob/blobtypes.h"

namespace Ostra {

class QueryQueue;

// The state of one query queue for the remote viewer.
struct QueryQueueBlob {
    u32 m_arrayElementId = 0;
    u32 m_queueIndex = 0;
    u32 m_threadKind = 0; // 0 main thread, 1 worker thread
    float m_budgetMs = 0.0f;
    u32 m_memoryLimit = 0; // 0 without a heap
    BlobArray<char> m_name;
    u32 m_poppedCount = 0;
    u32 m_queryCount = 0;
    float m_processTimeMs = 0.0f;
    float m_processTimeMaxMs = 0.0f;
    float m_processTimeAverageMs = 0.0f;
    u32 m_totalBufferSize = 0; // 0 without a heap
};
static_assert(sizeof(QueryQueueBlob) == 52);

class QueryQueueBlobBuilder final : public BlobBuilder<QueryQueueBlob> {
public:
    QueryQueueBlobBuilder(QueryQueue &queue, u32 queueIndex, u32 arrayElementId, u32 threadKind)
        : m_queue(queue), m_queueIndex(queueIndex), m_arrayElementId(arrayElementId),
          m_threadKind(threadKind) {}
    void DoBuild() override;

private:
    QueryQueue &m_queue;
    u32 m_queueIndex;
    u32 m_arrayElementId;
    u32 m_threadKind;
};

} // namespace Ostra
