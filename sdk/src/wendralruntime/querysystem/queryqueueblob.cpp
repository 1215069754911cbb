/*
 * Fills the viewer's snapshot of one query queue with its settings, counts, process times and
 * memory use.
 */
#include "wendralruntime/querysystem/queryqueueblob.h"

#include "wendralruntime/querysystem/queryqueue.h"

namespace Ostra {

void QueryQueueBlobBuilder::DoBuild() {
    QueryQueueBlob *root = GetRoot();
    CopyString(BlobField(root, &QueryQueueBlob::m_name), m_queue.GetName().CStr());
    // The name is copied whether or not the builder is writing, the plain fields only when it is.
    // Another variable-size field would belong above this line, with the name.
    if (!IsWriting()) return;
    WorkingMemory &memory = m_queue.GetWorkingMemory();
    const FloatStat &stat = m_queue.GetProcessTimeStat();
    root->m_arrayElementId = m_arrayElementId;
    root->m_queueIndex = m_queueIndex;
    root->m_threadKind = m_threadKind;
    root->m_budgetMs = m_queue.GetBudgetMs();
    root->m_memoryLimit = memory.GetMemoryLimit();
    root->m_poppedCount = m_queue.GetPoppedCount();
    root->m_queryCount = m_queue.GetQueryCount();
    root->m_processTimeMs = stat.m_current;
    root->m_processTimeMaxMs = stat.m_max;
    root->m_processTimeAverageMs = stat.m_average;
    root->m_totalBufferSize = memory.GetHeap() ? memory.GetTotalBufferSize() : 0;
}

} // namespace Ostra
