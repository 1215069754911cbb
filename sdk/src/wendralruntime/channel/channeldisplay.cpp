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

void DrawGate(DisplayListScope &list, const Gate &g, const VisualColor &color, float height) {
    if (height == 0.0f) {
        list.PushLine(g.m_leftPos, g.m_pathPos, color);
        list.PushLine(g.m_pathPos, g.m_rightPos, color);
        return;
    }
    list.PushLine(g.m_leftPos, g.m_rightPos, color);
    list.PushLine(g.m_leftPos, Raised(g.m_leftPos, height), color);
    list.PushLine(g.m_rightPos, Raised(g.m_rightPos, height), color);
    list.PushLine(Raised(g.m_leftPos, height), Raised(g.m_rightPos, height), color);
}

void DrawPolyline(DisplayListScope &list, const Vec2f *points, u32 count, float altitude,
                  const VisualColor &color) {
    for (u32 i = 1; i < count; ++i)
        list.PushLine({points[i - 1].x, points[i - 1].y, altitude}, {points[i].x, points[i].y, altitude},
                      color);
}

} // namespace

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

ChannelDisplayConfig::ChannelDisplayConfig() {
    for (u32 i = 0; i < List_Count; ++i)
        m_show[i] = i == List_ChannelIndex || i == List_ExtremityPolylines || i == List_Borders ||
                    i == List_Gates || i == List_PathEdges;
    for (u32 t = 0; t < GateType_Count; ++t)
        m_gateTypeColors[t] = VisualColor::GetDistinctColor(t);
}

void Channel::Display(DisplayListManager *manager, const char *prefix, const ChannelDisplayConfig &config,
                      u32 channelIndex) const {
    if (!manager) return;
    Ptr<BlobHandler> handler;
    handler.Adopt(new TypedBlobHandler<ChannelBlob>());
    ChannelBlobBuilder builder(*this);
    const ChannelBlob *blob = handler ? builder.Build(*handler) : nullptr;
    if (!blob) return;
    const Gate *gates = blob->m_gates.GetValues();
    const u32 n = blob->m_gates.GetCount();
    for (u32 l = 0; l < ChannelDisplayConfig::List_Count; ++l) {
        DisplayListScope list(manager, config.m_show[l] && n > 0);
        if (!list.IsOpen()) continue;
        char name[DisplayList::NameCapacity];
        if (prefix && prefix[0] && prefix[1])
            snprintf(name, sizeof(name), "%s - %s", prefix, ChannelDisplayConfig::GetListName(l));
        else
            snprintf(name, sizeof(name), "%s", ChannelDisplayConfig::GetListName(l));
        list.SetNameGroupAndElement(name, "Channel", 0xFFFFFFFFu);
        for (u32 g = 0; g < n; ++g) {
            const Gate &gate = gates[g];
            switch (l) {
            case ChannelDisplayConfig::List_Gates:
                DrawGate(list, gate, config.m_gateColor, config.m_gateHeight);
                break;
            case ChannelDisplayConfig::List_GateTypeColor:
                DrawGate(list, gate, config.m_gateTypeColors[gate.m_type < GateType_Count ? gate.m_type : 0],
                         config.m_gateHeight);
                break;
            case ChannelDisplayConfig::List_PathNodes:
                list.PushCircle(gate.m_pathPos, config.m_pathNodeRadius, 12,
                                {VisualColor(), config.m_pathColor});
                break;
            case ChannelDisplayConfig::List_GateIndices:
                list.PushTextFormat(gate.m_pathPos, config.m_textColor, "%u", g);
                break;
            case ChannelDisplayConfig::List_GateTypeLabel:
                list.PushText(gate.m_pathPos, config.m_textColor, GetGateTypeName(gate.m_type));
                break;
            case ChannelDisplayConfig::List_WidthLeft:
                list.PushCircle(gate.m_leftPos, gate.m_leftWidth, 24, {VisualColor(), config.m_gateColor});
                break;
            case ChannelDisplayConfig::List_WidthRight:
                list.PushCircle(gate.m_rightPos, gate.m_rightWidth, 24, {VisualColor(), config.m_gateColor});
                break;
            default:
                break;
            }
            if (g == 0) continue;
            const Gate &prev = gates[g - 1];
            switch (l) {
            case ChannelDisplayConfig::List_Borders:
                list.PushLine(prev.m_leftPos, gate.m_leftPos, config.m_borderColor);
                list.PushLine(prev.m_rightPos, gate.m_rightPos, config.m_borderColor);
                break;
            case ChannelDisplayConfig::List_PathEdges:
                list.PushLine(prev.m_pathPos, gate.m_pathPos, config.m_pathColor);
                break;
            case ChannelDisplayConfig::List_SectionIndices:
                list.PushTextFormat(Middle(prev.m_pathPos, gate.m_pathPos), config.m_textColor, "s%u", g);
                break;
            default:
                break;
            }
        }
        if (l == ChannelDisplayConfig::List_ChannelIndex)
            list.PushTextFormat(gates[0].m_pathPos, config.m_textColor, "Channel #%u", channelIndex);
        if (l == ChannelDisplayConfig::List_ExtremityPolylines) {
            DrawPolyline(list, blob->m_preChannelPolyline.GetValues(), blob->m_preChannelPolyline.GetCount(),
                         gates[0].m_pathPos.z, config.m_borderColor);
            DrawPolyline(list, blob->m_postChannelPolyline.GetValues(),
                         blob->m_postChannelPolyline.GetCount(), gates[n - 1].m_pathPos.z,
                         config.m_borderColor);
        }
    }
}

void ChannelArray::Display(DisplayListManager *manager) const {
    const ChannelDisplayConfig config;
    for (uptr i = 0; i < m_channels.GetSize(); ++i)
        m_channels[i]->Display(manager, "", config, u32(i));
}

} // namespace Ostra
