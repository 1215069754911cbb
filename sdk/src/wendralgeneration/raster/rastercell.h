#pragma once

#include "wendralgeneration/generator/chunkedpool.h"
#include "wendralgeneration/generator/chunkedwordbuffer.h"
#include "wendralgeneration/generator/generatorcelldescriptor.h"
#include "wendralgeneration/raster/rasterspanmerger.h"
#include "wendralruntime/navmesh/dynamicnavtag.h"

#include <cfloat>

namespace Ostra {

class GeneratorParameters;
class GeneratorSystem;
struct InputCellBlob;

// The column raster of one cell: for every pixel of its box, the altitude spans that the
// rasterised triangles cover, each with one tag index. Spans come in as raw events between Begin
// and End; End merges each pixel's events into its final spans.
class RasterCell {
public:
    // A pixel's list: count values in the cell's word buffers.
    template <typename T> struct PixelList {
        u32 m_count = 0;
        T *m_values = nullptr;
    };

    // A pixel size of 0 takes the generation's; no column box takes the enlarged pixel box.
    RasterCell(const GeneratorParameters &parameters, const GeneratorCellDescriptor &descriptor,
               const Array<const InputCellBlob *> *inputs = nullptr,
               const Array<DynamicNavTag> *navTags = nullptr, float pixelSize = 0.0f,
               const GeneratorIntBox *columnBox = nullptr);
    ~RasterCell() { Clear(); }
    RasterCell(const RasterCell &) = delete;
    RasterCell &operator=(const RasterCell &) = delete;

    void Begin();
    // pixelIndex is row-major in the column box; indices outside it are ignored.
    void AddSpan(u32 pixelIndex, float low, float high, i32 navTagIndex, i32 sourceValue) {
        if (pixelIndex >= m_pixelCount || m_failed) return;
        m_isEmpty = 0;
        LoggedSpan *logged = m_spanLog.New();
        if (!logged) {
            m_failed = true;
            return;
        }
        *logged = {pixelIndex, {low, high, navTagIndex, sourceValue}};
        m_eventCount += 2;
    }
    // The spans of count pixels of a row from pixelIndex on: pixel i's span is (ranges[i].m_low,
    // ranges[i].m_high), none when its low is FLT_MAX. Pixels past the column box are ignored.
    template <typename Range>
    void AddSpanRun(u32 pixelIndex, const Range *ranges, u32 count, i32 navTagIndex, i32 sourceValue) {
        if (pixelIndex >= m_pixelCount || m_failed) return;
        count = count < m_pixelCount - pixelIndex ? count : m_pixelCount - pixelIndex;
        for (u32 i = 0; i < count;) {
            u32 room = 0, logged = 0;
            LoggedSpan *out = m_spanLog.Take(count - i, room);
            if (!out) {
                m_failed = true;
                return;
            }
            for (const u32 end = i + room; i < end; ++i)
                if (ranges[i].m_low != FLT_MAX)
                    out[logged++] = {pixelIndex + i,
                                     {ranges[i].m_low, ranges[i].m_high, navTagIndex, sourceValue}};
            m_spanLog.GiveBack(room - logged);
            m_eventCount += 2 * logged;
            if (logged) m_isEmpty = 0;
        }
    }
    // False when memory was refused on the way: the cell has failed.
    bool End();
    void Clear();
    // 0 when the two cells are not at the same position (or memory was refused).
    int CopyFrom(const RasterCell &other);
    // Writes the "RasterCell" intermediate file of a run with selected cells. True when written or
    // not wanted.
    bool WriteIntermediate(GeneratorSystem &system) const;

    float GetPixelSize() const { return m_pixelSize; }
    const GeneratorCellDescriptor &GetDescriptor() const { return m_descriptor; }
    const GeneratorIntBox &GetColumnBox() const { return m_box; }
    i32 GetWidth() const { return m_width; }
    i32 GetHeight() const { return m_height; }
    const Array<DynamicNavTag> *GetNavTags() const { return m_navTagList; }
    // Ascending low, high pairs of the pixel's spans, and one tag index per span.
    const PixelList<float> &GetAltitudes(u32 pixelIndex) const { return m_altitudes[pixelIndex]; }
    const PixelList<i32> &GetNavTagIndices(u32 pixelIndex) const { return m_navTags[pixelIndex]; }

    bool IsEmpty() const { return m_isEmpty != 0; }
    bool HasSeveralNavTags() const { return m_hasSeveralNavTags != 0; }
    void SetHasSeveralNavTags(bool value) { m_hasSeveralNavTags = value ? 1 : 0; }
    // Whether some span met every input triangle set.
    bool DoesInputMatch() const { return m_inputMatch != 0; }
    bool HasFailed() const { return m_failed; }
    void MarkFailed() { m_failed = true; }
    u32 GetEventCount() const { return m_eventCount; }

private:
    // A pixel's events are kept as the spans they come in pairs of, logged in the order they come;
    // End groups them by pixel. Writing the log touches no per-pixel state, and End reads each
    // pixel's spans from one place.
    struct LoggedSpan {
        u32 m_pixel;
        RasterSpan m_span;
    };

    // Groups the logged spans by pixel: pixel p's spans are spans[p ? ends[p - 1] : 0, ends[p]).
    bool GroupSpans(Array<RasterSpan> &spans, Array<u32> &ends, u32 &largest);
    bool SizePixelLists(uptr count);
    template <typename T>
    bool CopyList(PixelList<T> &to, const T *values, u32 count, ChunkedWordBuffer &buffer);
    void ReleaseEvents();

    float m_pixelSize;
    float m_entityHeight;
    float m_navTagMergeTolerance;
    GeneratorCellDescriptor m_descriptor;
    GeneratorIntBox m_box;
    i32 m_width;
    i32 m_height;
    const Array<const InputCellBlob *> *m_inputs;
    const Array<DynamicNavTag> *m_navTagList;

    u32 m_pixelCount = 0; // pixels taking spans: the column box's between Begin and End, else 0
    ChunkedPool<LoggedSpan> m_spanLog;
    u32 m_eventCount = 0;

    Array<PixelList<float>> m_altitudes;
    Array<PixelList<i32>> m_navTags;
    ChunkedWordBuffer m_altitudeBuffer;
    ChunkedWordBuffer m_navTagBuffer;

    u8 m_isEmpty = 1;
    u8 m_hasSeveralNavTags = 1;
    u8 m_inputMatch = 1;
    bool m_failed = false;
};

} // namespace Ostra
