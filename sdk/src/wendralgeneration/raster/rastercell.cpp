/*
 * Collects raw spans for the pixels of one cell and merges them into a final list of altitudes and
 * tag indices per pixel. Begin opens the cell for spans, End groups the log by pixel, merges each
 * group and closes the cell again. The final lists point into word buffers that the cell owns. A
 * refused allocation sets the failed flag, which makes the cell ignore further spans.
 */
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
    // Box bounds are inclusive, so 3 to 7 is 5 wide. An inverted box is clamped to 0, since two
    // negative sides would multiply to a positive pixel count.
    if (m_width < 0) m_width = 0;
    if (m_height < 0) m_height = 0;
}

void RasterCell::Begin() {
    ReleaseEvents();
    m_pixelCount = u32(uptr(m_width) * uptr(m_height));
}

bool RasterCell::SizePixelLists(uptr count) {
    if (!m_altitudes.Resize(count) || !m_navTags.Resize(count)) return false;
    // Emptying each list matters because End skips pixels without spans, and old entries may point
    // into buffers already cleared.
    for (uptr i = 0; i < count; ++i) {
        m_altitudes[i] = {};
        m_navTags[i] = {};
    }
    return true;
}

template <typename T>
bool RasterCell::CopyList(PixelList<T> &to, const T *values, u32 count, ChunkedWordBuffer &buffer) {
    // Resetting first leaves an empty list when count is 0 or the allocation fails.
    to = {};
    if (count == 0) return true;
    T *copy = buffer.AllocArray<T>(count);
    if (!copy) return false;
    for (u32 i = 0; i < count; ++i)
        copy[i] = values[i];
    to = {count, copy};
    return true;
}

bool RasterCell::GroupSpans(Array<RasterSpan> &spans, Array<u32> &ends, u32 &largest) {
    // A counting sort on the pixel: counts, running sums, then each span to its pixel's place.
    if (!ends.Resize(m_pixelCount)) return false;
    for (u32 &end : ends)
        end = 0;
    m_spanLog.ForEach([&](const LoggedSpan &logged) { ++ends[logged.m_pixel]; });
    u32 total = 0;
    largest = 0;
    // Counts of 2, 0 and 3 become starts 0, 2 and 2 with a total of 5. Placing the spans advances
    // each start to its pixel's end, leaving 2, 2 and 5.
    for (u32 &end : ends) {
        largest = end > largest ? end : largest;
        const u32 count = end;
        end = total; // the pixel's start until its spans are placed
        total += count;
    }
    if (!spans.Resize(total)) return false;
    m_spanLog.ForEach([&](const LoggedSpan &logged) { spans[ends[logged.m_pixel]++] = logged.m_span; });
    return true;
}

bool RasterCell::End() {
    if (!m_failed && !SizePixelLists(m_pixelCount)) m_failed = true;
    Array<RasterSpan> spans;
    Array<u32> ends;
    u32 largest = 0;
    if (!m_failed && !GroupSpans(spans, ends, largest)) m_failed = true;
    // The spans now live in the grouped array, so the log's memory is given back before merging
    // begins.
    m_spanLog.Release();

    RasterSpanMerger merger(m_entityHeight + 0.01f, m_navTagMergeTolerance);
    if (!m_failed && !merger.Reserve(2 * largest)) m_failed = true;
    // The end of one pixel is the start of the next, which also holds across pixels without spans.
    for (u32 p = 0, start = 0; p < m_pixelCount && !m_failed; start = ends[p++]) {
        const u32 n = ends[p] - start;
        if (n == 0) continue;
        merger.MergeSpans(spans.GetData() + start, n);
        const u32 merged = merger.GetSpanCount();
        // The merger is reused for the next pixel, so its results are copied out here; each merged
        // span has two altitudes but one tag index.
        if (!CopyList(m_altitudes[p], merger.GetAltitudes(), 2 * merged, m_altitudeBuffer) ||
            !CopyList(m_navTags[p], merger.GetNavTags(), merged, m_navTagBuffer))
            m_failed = true;
        if (m_inputs) m_inputMatch = merger.GetMaxDistinctSources() == m_inputs->GetSize() ? 1 : 0;
    }
    // This sets the pixel count to 0, so it must follow the loop; later spans are ignored until
    // the next Begin.
    ReleaseEvents();
    return !m_failed;
}

void RasterCell::ReleaseEvents() {
    m_pixelCount = 0;
    m_spanLog.Release();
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
    // The old lists point into these buffers and must not be read until SizePixelLists has emptied
    // them. The values are then copied one list at a time, so this cell does not depend on the
    // other's buffers.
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
