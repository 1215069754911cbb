#include "wendralgeneration/raster/rastercell.h"

#include "wendralgeneration/generator/generatorparameters.h"
#include "wendralgeneration/generator/inputcellblob.h"

namespace Ostra {

RasterCell::RasterCell(const GeneratorParameters &parameters, const GeneratorCellDescriptor &descriptor,
                       const Array<const InputCellBlob *> *inputs, const Array<DynamicNavTag> *navTags,
                       float pixelSize, const GeneratorIntBox *columnBox)
    : m_pixelSize(pixelSize != 0.0f ? pixelSize : parameters.m_pixelSize),
      m_entityHeight(parameters.m_entityHeight),
      m_navTagMergeTolerance(parameters.m_advanced.m_navTagRasterMergeTolerance), m_descriptor(descriptor),
      m_box(columnBox ? *columnBox : descriptor.enlargedPixelBox), m_width(m_box.maxX - m_box.minX + 1),
      m_height(m_box.maxY - m_box.minY + 1), m_inputs(inputs), m_navTagList(navTags) {
    if (m_width < 0) m_width = 0;
    if (m_height < 0) m_height = 0;
}

void RasterCell::Begin() {
    ReleaseEvents();
    if (!m_eventTable.Resize(uptr(m_width) * uptr(m_height))) {
        m_failed = true;
        return;
    }
    for (EventList *&list : m_eventTable)
        list = nullptr;
}

bool RasterCell::Append(EventList &list, const PendingSpan &span) {
    if (!list.m_last || list.m_lastFill == 4) {
        EventChunk *chunk = m_chunkPool.New();
        if (!chunk) return false;
        chunk->m_next = nullptr;
        if (list.m_last)
            list.m_last->m_next = chunk;
        else
            list.m_first = chunk;
        list.m_last = chunk;
        list.m_lastFill = 0;
    }
    list.m_last->m_spans[list.m_lastFill++] = span;
    ++list.m_count;
    m_eventCount += 2;
    return true;
}

void RasterCell::AddSpan(u32 pixelIndex, float low, float high, i32 navTagIndex, i32 sourceValue) {
    if (pixelIndex >= m_eventTable.GetSize() || m_failed) return;
    m_isEmpty = 0;
    EventList *&list = m_eventTable[pixelIndex];
    if (!list) list = m_listPool.New();
    if (!list || !Append(*list, {low, high, navTagIndex, sourceValue})) m_failed = true;
}

bool RasterCell::SizePixelLists(uptr count) {
    if (!m_altitudes.Resize(count) || !m_navTags.Resize(count)) return false;
    for (uptr i = 0; i < count; ++i) {
        m_altitudes[i] = {};
        m_navTags[i] = {};
    }
    return true;
}

template <typename T>
bool RasterCell::CopyList(PixelList<T> &to, const T *values, u32 count, ChunkedWordBuffer &buffer) {
    to = {};
    if (count == 0) return true;
    T *copy = buffer.AllocArray<T>(count);
    if (!copy) return false;
    for (u32 i = 0; i < count; ++i)
        copy[i] = values[i];
    to = {count, copy};
    return true;
}

bool RasterCell::End() {
    if (!m_failed && !SizePixelLists(m_eventTable.GetSize())) m_failed = true;
    u32 largest = 0;
    for (const EventList *list : m_eventTable)
        if (list && 2 * list->m_count > largest) largest = 2 * list->m_count;

    RasterSpanMerger merger(m_entityHeight + 0.01f, m_navTagMergeTolerance);
    Array<RasterSpanEvent> events;
    if (!m_failed && (!merger.Reserve(largest) || !events.Resize(largest))) m_failed = true;
    for (uptr p = 0; p < m_eventTable.GetSize() && !m_failed; ++p) {
        const EventList *list = m_eventTable[p];
        if (!list) continue;
        const u32 n = list->m_count;
        u32 i = 0;
        for (const EventChunk *chunk = list->m_first; chunk; chunk = chunk->m_next) {
            const u32 fill = chunk == list->m_last ? list->m_lastFill : 4;
            for (u32 c = 0; c < fill; ++c, ++i) {
                const PendingSpan &span = chunk->m_spans[c];
                events[i] = {span.m_low, +1, span.m_navTagIndex, span.m_sourceValue};
                events[n + i] = {span.m_high, -1, span.m_navTagIndex, span.m_sourceValue};
            }
        }
        merger.MergeSpans(events.GetData(), n);
        const Array<float> &altitudes = merger.GetAltitudes();
        const Array<i32> &navTags = merger.GetNavTags();
        if (!CopyList(m_altitudes[p], altitudes.GetData(), u32(altitudes.GetSize()), m_altitudeBuffer) ||
            !CopyList(m_navTags[p], navTags.GetData(), u32(navTags.GetSize()), m_navTagBuffer))
            m_failed = true;
        if (m_inputs) m_inputMatch = merger.GetMaxDistinctSources() == m_inputs->GetSize() ? 1 : 0;
    }
    ReleaseEvents();
    return !m_failed;
}

void RasterCell::ReleaseEvents() {
    m_eventTable.ClearAndRelease();
    m_listPool.Release();
    m_chunkPool.Release();
    m_eventCount = 0;
}

void RasterCell::Clear() {
    m_altitudes.ClearAndRelease();
    m_navTags.ClearAndRelease();
    m_altitudeBuffer.Release();
    m_navTagBuffer.Release();
    ReleaseEvents();
}

int RasterCell::CopyFrom(const RasterCell &other) {
    if (other.m_descriptor.cellX != m_descriptor.cellX || other.m_descriptor.cellY != m_descriptor.cellY)
        return 0;
    m_altitudeBuffer.Clear();
    m_navTagBuffer.Clear();
    m_box = other.m_box;
    m_width = other.m_width;
    m_height = other.m_height;
    const uptr count = other.m_altitudes.GetSize();
    bool ok = SizePixelLists(count);
    for (uptr p = 0; p < count && ok; ++p)
        ok = CopyList(m_altitudes[p], other.m_altitudes[p].m_values, other.m_altitudes[p].m_count,
                      m_altitudeBuffer) &&
             CopyList(m_navTags[p], other.m_navTags[p].m_values, other.m_navTags[p].m_count, m_navTagBuffer);
    ReleaseEvents();
    if (!ok) m_failed = true;
    return ok ? 1 : 0;
}

} // namespace Ostra
