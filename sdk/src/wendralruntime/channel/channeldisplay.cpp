/*
 * Turns a channel's gates and polylines into debug lines, circles and text, reading them from a
 * channel blob. The blob entry points resolve the arrays against the byte size and give up before
 * drawing if something does not fit; the drawing code then uses plain pointers and counts without
 * further checks. A live channel takes the same route: it is built into a blob and drawn once per
 * open list, with a single flag set each time.
 */
#include "wendralruntime/channel/channeldisplay.h"

#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/channel/channelarray.h"
#include "wendralruntime/channel/channelblob.h"
#include "wendralruntime/visualsystem/displaylistscope.h"

#include <cstdio>

namespace Ostra {

namespace {

Vec3f Raised(const Vec3f &p, float h) {
    return {p.x, p.y, p.z + h};
}
Vec3f Middle(const Vec3f &a, const Vec3f &b) {
    return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
}

const VisualColor White{255, 255, 255};

// The format must consume exactly one u32, since value is the only argument passed. Text beyond 63
// characters is cut.
void Text(DisplayListScope &list, const Vec3f &at, const VisualColor &color, const char *format, u32 value) {
    char text[64];
    snprintf(text, sizeof(text), format, value);
    list.PushText(at, color, text);
}

// The points are 2D, so the caller supplies one altitude for the whole line. Counting from 1 means
// that zero or one point draws nothing and a null array with count 0 is not read.
void DrawPolyline(DisplayListScope &list, const Vec2f *points, u32 count, float altitude,
                  const VisualColor &color) {
    for (u32 i = 1; i < count; ++i)
        list.PushLine({points[i - 1].x, points[i - 1].y, altitude}, {points[i].x, points[i].y, altitude},
                      color);
}

// Gate 0 is always flat; later gates stand as two posts and a bar when a height is set.
void DrawGate(DisplayListScope &list, const Gate &g, u32 index, const ChannelDisplayConfig &config) {
    // With both flags set the gate is drawn once, in its type colour.
    const bool byType = config.m_show[ChannelDisplayConfig::List_GateTypeColor];
    if (!byType && !config.m_show[ChannelDisplayConfig::List_Gates]) return;
    // The type comes from blob bytes, so a value outside the table falls back to entry 0 instead
    // of reading past the array.
    const VisualColor &color =
        byType ? config.m_gateTypeColors[g.m_type < GateType_Count ? g.m_type : 0] : config.m_gateColor;
    const float h = config.m_gateHeight;
    if (index == 0 || h == 0.0f) {
        list.PushLine(g.m_leftPos, g.m_pathPos, color);
        list.PushLine(g.m_pathPos, g.m_rightPos, color);
        return;
    }
    list.PushLine(g.m_leftPos, Raised(g.m_leftPos, h), color);
    list.PushLine(g.m_rightPos, Raised(g.m_rightPos, h), color);
    list.PushLine(Raised(g.m_leftPos, h), Raised(g.m_rightPos, h), color);
}

// A channel blob's arrays, once found inside the bytes.
struct ChannelView {
    // These point into the blob's own memory, so a view is usable only while the blob is.
    const Gate *gates = nullptr;
    const Vec2f *pre = nullptr;
    const Vec2f *post = nullptr;
    u32 n = 0, preCount = 0, postCount = 0;
};

// The header is checked first, because the array counts and offsets are read from it. The view may
// be overwritten even when the result is false, so use its contents only after true.
bool Resolve(const ChannelBlob &blob, const BlobBounds &bounds, ChannelView &view) {
    if (!bounds.Contains(&blob, sizeof(ChannelBlob))) return false;
    view.gates = bounds.Values(blob.m_gates);
    view.pre = bounds.Values(blob.m_preChannelPolyline);
    view.post = bounds.Values(blob.m_postChannelPolyline);
    view.n = blob.m_gates.m_count;
    view.preCount = blob.m_preChannelPolyline.m_count;
    view.postCount = blob.m_postChannelPolyline.m_count;
    // Null is accepted for an empty array only; a count of 5 with no pointer means that the values
    // do not fit the bytes.
    return (!view.n || view.gates) && (!view.preCount || view.pre) && (!view.postCount || view.post);
}

void DrawChannel(DisplayListScope &list, const ChannelView &view, u32 channelIndex,
                 const ChannelDisplayConfig &config) {
    const Gate *gates = view.gates;
    const u32 n = view.n;
    // A channel without gates gives no altitude for its polylines.
    if (n == 0) return;
    const bool *show = config.m_show;
    const Gate &first = gates[0];
    if (show[ChannelDisplayConfig::List_ChannelIndex])
        Text(list, first.m_pathPos, config.m_channelIndexColor, "Channel #%u", channelIndex);
    for (u32 i = 0; i < n; ++i) {
        const Gate &g = gates[i];
        DrawGate(list, g, i, config);
        // The first gate's label is pushed here because the continue below skips the one at the
        // loop's end.
        if (i == 0 && show[ChannelDisplayConfig::List_GateTypeLabel])
            list.PushText(g.m_pathPos, White, GetGateTypeName(g.m_type));
        if (show[ChannelDisplayConfig::List_PathNodes])
            list.PushCircle(g.m_pathPos, config.m_pathNodeRadius, 12, config.m_pathNodeColor);
        if (show[ChannelDisplayConfig::List_GateIndices])
            Text(list, g.m_pathPos, config.m_gateIndexColor, "%u", i);
        // What follows joins a gate to the one before it. Section i lies between gates i - 1 and
        // i, so 4 gates give the labels s1, s2 and s3.
        if (i == 0) continue;
        const Gate &previous = gates[i - 1];
        if (show[ChannelDisplayConfig::List_SectionIndices])
            Text(list, Middle(previous.m_pathPos, g.m_pathPos), config.m_sectionIndexColor, "s%u", i);
        if (show[ChannelDisplayConfig::List_Borders]) {
            list.PushLine(previous.m_leftPos, g.m_leftPos, config.m_leftBorderColor);
            list.PushLine(previous.m_rightPos, g.m_rightPos, config.m_rightBorderColor);
        }
        if (show[ChannelDisplayConfig::List_PathEdges])
            list.PushLine(previous.m_pathPos, g.m_pathPos, config.m_pathEdgeColor);
        if (show[ChannelDisplayConfig::List_GateTypeLabel])
            list.PushText(g.m_pathPos, White, GetGateTypeName(g.m_type));
    }
    // Each polyline takes the altitude of the gate at its end of the channel. At least one gate
    // exists here, so n - 1 cannot wrap.
    if (show[ChannelDisplayConfig::List_ExtremityPolylines]) {
        DrawPolyline(list, view.pre, view.preCount, first.m_pathPos.z, config.m_startExtremityColor);
        DrawPolyline(list, view.post, view.postCount, gates[n - 1].m_pathPos.z, config.m_endExtremityColor);
    }
    for (u32 i = 0; i < n; ++i) {
        if (show[ChannelDisplayConfig::List_WidthLeft])
            list.PushCircle(gates[i].m_leftPos, gates[i].m_leftWidth, 24, config.m_leftWidthColor);
        if (show[ChannelDisplayConfig::List_WidthRight])
            list.PushCircle(gates[i].m_rightPos, gates[i].m_rightWidth, 24, config.m_rightWidthColor);
    }
}

BlobBounds BoundsOf(const void *blob, u32 byteSize) {
    const u8 *begin = static_cast<const u8 *>(blob);
    return {begin, begin + byteSize};
}

} // namespace

// True means that the blob's arrays fit, not that something was drawn: a channel without gates
// also gives true.
bool DisplayChannelBlob(DisplayListScope &list, const ChannelBlob &blob, u32 byteSize, u32 channelIndex,
                        const ChannelDisplayConfig &config) {
    ChannelView view;
    if (!Resolve(blob, BoundsOf(&blob, byteSize), view)) return false;
    DrawChannel(list, view, channelIndex, config);
    return true;
}

bool DisplayChannelArrayBlob(DisplayListScope &list, const ChannelArrayBlob &blob, u32 byteSize,
                             const ChannelDisplayConfig &config) {
    const BlobBounds bounds = BoundsOf(&blob, byteSize);
    if (!bounds.Contains(&blob, sizeof(ChannelArrayBlob))) return false;
    const ChannelBlob *channels = bounds.Values(blob.m_channels);
    const u32 count = blob.m_channels.m_count;
    if (count && !channels) return false;
    ChannelView view;
    // Every channel is checked before any is drawn, so that a bad blob draws nothing.
    for (u32 i = 0; i < count; ++i)
        if (!Resolve(channels[i], bounds, view)) return false;
    // The check loop reused a single view, which now holds the last channel, so each one is
    // resolved again before drawing. The result needs no test, as the same call has just
    // succeeded.
    for (u32 i = 0; i < count; ++i) {
        Resolve(channels[i], bounds, view);
        DrawChannel(list, view, i, config);
    }
    return true;
}

// The table must keep the order of the List enum, as the value is the index. Anything from
// List_Count up gives an empty string, not null.
const char *ChannelDisplayConfig::GetListName(u32 list) {
    static const char *const names[List_Count] = {"Extremity polylines",
                                                  "Borders",
                                                  "Gates",
                                                  "Path edges",
                                                  "Path nodes",
                                                  "Channel index",
                                                  "Section indices",
                                                  "Gate indices",
                                                  "Gate type - label",
                                                  "Gate type - color",
                                                  "Channel Width - left",
                                                  "Channel Width - right"};
    return list < List_Count ? names[list] : "";
}

// Fills the two arrays that have no initializer in the class. Five of the twelve lists start
// switched on.
ChannelDisplayConfig::ChannelDisplayConfig() {
    for (u32 i = 0; i < List_Count; ++i)
        m_show[i] = i == List_ChannelIndex || i == List_ExtremityPolylines || i == List_Borders ||
                    i == List_Gates || i == List_PathEdges;
    // Indexed by gate type, so the rows must follow that enum's order; row 0 also serves DrawGate
    // for unknown types.
    static const VisualColor byType[GateType_Count] = {
        {255, 0, 0},     {255, 128, 0},   {0, 255, 255},   {255, 192, 192}, {255, 0, 255},
        {128, 0, 128},   {255, 128, 255}, {192, 255, 192}, {0, 255, 0},     {0, 128, 0},
        {128, 255, 128}, {192, 192, 192}, {128, 128, 128}};
    for (u32 t = 0; t < GateType_Count; ++t)
        m_gateTypeColors[t] = byType[t];
}

void Channel::Display(DisplayListManager *manager, const char *prefix, const ChannelDisplayConfig &config,
                      u32 channelIndex) const {
    if (!manager) return;
    Ptr<BlobHandler> handler;
    handler.Adopt(new TypedBlobHandler<ChannelBlob>());
    ChannelBlobBuilder builder(*this);
    // The handler must stay alive through the loop below, which asks it for the blob's size at
    // each draw.
    const ChannelBlob *blob = handler ? builder.Build(*handler) : nullptr;
    if (!blob || blob->m_gates.GetCount() == 0) return;
    for (u32 l = 0; l < ChannelDisplayConfig::List_Count; ++l) {
        DisplayListScope list(manager, config.m_show[l]);
        if (!list.IsOpen()) continue;
        char name[DisplayList::NameCapacity];
        // Testing prefix[0] first keeps an empty prefix from being read past its terminator. For
        // the Borders list, "A" gives "Borders" and "AB" gives "AB - Borders".
        if (prefix && prefix[0] && prefix[1])
            snprintf(name, sizeof(name), "%s - %s", prefix, ChannelDisplayConfig::GetListName(l));
        else
            snprintf(name, sizeof(name), "%s", ChannelDisplayConfig::GetListName(l));
        list.SetNameGroupAndElement(name, "Channel", 0xFFFFFFFFu);
        // With one flag left on, the shared drawing code emits just this list's shapes. It also
        // separates the two gate lists: when both are shown, gates appear in the plain colour in
        // one and by type in the other.
        ChannelDisplayConfig one = config;
        for (u32 k = 0; k < ChannelDisplayConfig::List_Count; ++k)
            one.m_show[k] = k == l;
        DisplayChannelBlob(list, *blob, handler->GetDeepSize(), channelIndex, one);
    }
}

// Uses the default configuration and no prefix; the array position becomes the number in each
// channel's label.
void ChannelArray::Display(DisplayListManager *manager) const {
    const ChannelDisplayConfig config;
    for (uptr i = 0; i < m_channels.GetSize(); ++i)
        m_channels[i]->Display(manager, "", config, u32(i));
}

} // namespace Ostra
