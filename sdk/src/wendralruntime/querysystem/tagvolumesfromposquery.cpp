/*
 * Holds one reference count on the query's output: the setter and the destructor both give it up
 * through ReleaseOutput, which destroys the output with its last count.
 */
#include "wendralruntime/querysystem/tagvolumesfromposquery.h"

#include "wendralruntime/memory/memoryheap.h"

namespace Ostra {

namespace {

void ReleaseOutput(QueryDynamicOutput *output) {
    if (output && output->m_refCount-- == 1) {
        output->Clear();
        output->~QueryDynamicOutput();
        MemoryHeap::GetGlobalHeap()->Free(output);
    }
}

} // namespace

TagVolumesFromPosQuery::~TagVolumesFromPosQuery() {
    ReleaseOutput(m_queryDynamicOutput);
}

void TagVolumesFromPosQuery::SetQueryDynamicOutput(QueryDynamicOutput *output) {
    // Counted before the old output is released, so setting the output already held cannot free
    // it.
    if (output) ++output->m_refCount;
    ReleaseOutput(m_queryDynamicOutput);
    m_queryDynamicOutput = output;
}

} // namespace Ostra
